/*
 * Passes TUNITS's six arguments on to TUNITSC, writing one record line before the call and one
 * after it.
 */
#include "forwarders.h"
#include "record_output.h"

extern "C" void TUNITS(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
    zel::write_record("TUNITS in ZELSubrInterface before TUNITSC");
    TUNITSC(a1, a2, a3, a4, a5, a6);
    zel::write_record("TUNITS in ZELSubrInterface after TUNITSC");
}
