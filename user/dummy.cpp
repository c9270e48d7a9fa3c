#include "record_output.h"
#include "zelopen.h"

extern "C" {
// A placeholder that nothing calls: if something ever does, the run says so and goes on.
ZEL_INTERNAL void DUMMY();
void DUMMY() { zel::write_record("*** DUMMY FUNCTION SHOULD NOT BE CALLED ***"); }
}
