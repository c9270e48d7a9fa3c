#include <cstdio>

#include "forwarders.h"
#include "service_table.h"

// Traces every call on stdout, without a line end or a flush, and hands the host six
// arguments.
extern "C" void TUNITSC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
    std::printf("tunitsc");
    using Host = void (*)(void*, void*, void*, void*, void*, void*);
    const auto host = reinterpret_cast<Host>(gtunitssym);
    if (host == nullptr) return;
    std::printf("in if( gtunitssym != 0 )");
    host(a1, a2, a3, a4, a5, a6);
    ZEL_NOT_A_TAIL_CALL();
}
