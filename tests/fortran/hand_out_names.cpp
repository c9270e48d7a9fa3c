// Part of the Fortran probe, which mixes C++ with Fortran as a user's module may: hands the
// host the routines that gfortran's CALLs reach, by the names it gives them, so that a test
// can call every one of them.
#include "fortran_probe.h"

// LONGNAME is the user-callable routine of the table's LONGNAME_DLL: the table's entry
// stands for longname_.
#define longname_dll longname
#define ZEL_FORTRAN_NAME(name) name##_

extern "C" {
#define ZEL_DECLARE(name) void ZEL_FORTRAN_NAME(name)();
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) ZEL_DECLARE(name)
#include "service_table.def"
#undef ZEL_SERVICE

// CALL HAND_OUT_NAMES(IO) in the probe's USER1.
void hand_out_names_(fortran_probe::Names* names) {
#define ZEL_HAND_OUT(slot, name) names->service[slot] = reinterpret_cast<void*>(&ZEL_FORTRAN_NAME(name));
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) ZEL_HAND_OUT(slot, name)
#include "service_table.def"
#undef ZEL_SERVICE
}
}
