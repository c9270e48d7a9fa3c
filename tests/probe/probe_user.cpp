/*
 * Gives a test host access to the module's own routines and to what its entry points last
 * received. USER1 records all 17 arguments. When the tenth argument points at hand_out_routines,
 * USER1 treats the first argument as a probe::Routines and fills it with routine and data
 * addresses. USERF records all 18 of its arguments. Tests read these records through the array
 * pointers in Routines.
 */
#include "probe_protocol.h"
#include "zelopen.h"

extern "C" ZEL_INTERNAL void DUMMY();

namespace {
// Static arrays, so the addresses handed out stay valid; each call overwrites the previous record.
void* user1_arguments[17];
void* userf_arguments[18];

void hand_out(probe::Routines& routines) {
    // The slot's user-callable routine, for every slot (LONGNAME for LONGNAME_DLL).
#include "probe_hand_out.inc"
    routines.dummy = reinterpret_cast<void*>(&DUMMY);
    routines.charreal = reinterpret_cast<void*>(&CHARREAL);
    routines.longname = reinterpret_cast<void*>(&LONGNAME);
    routines.params = PARAMS;
    routines.prtflg = &PRTFLG;
    routines.user1_arguments = user1_arguments;
    routines.userf_arguments = userf_arguments;
}
}  // namespace

extern "C" void USER1(void* a1, zel_double* a2, void* a3, zel_real* a4, void* a5, void* a6,
                      zel_double* a7, void* a8, void* a9, zel_int* iflag, void* a11, void* a12,
                      void* a13, void* a14, void* a15, void* a16, void* a17) {
    void* const received[17] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, iflag, a11, a12, a13, a14, a15, a16, a17};
    for (int i = 0; i < 17; ++i) user1_arguments[i] = received[i];
    // A null flag just skips the hand-out, after the arguments have been recorded.
    if (iflag != nullptr && *iflag == probe::hand_out_routines) {
        hand_out(*static_cast<probe::Routines*>(a1));
    }
}

extern "C" void USERF(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                      void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14,
                      void* a15, void* a16, void* a17, void* a18) {
    void* const received[18] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18};
    for (int i = 0; i < 18; ++i) userf_arguments[i] = received[i];
}
