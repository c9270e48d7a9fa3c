// What the hostile module does, and when: the whole-run fuzzer writes the orders, the module
// reads them from the environment variable ZELOPEN_FUZZ_ORDERS, one order a line:
//
//   <call> <routine> <action> <node> <value>
//
// call: the number of the output time (0 for the first call), routine: 1 for USER1, 2 for
// USERF, node: a node position from 0, value: a number in C's hexadecimal notation (%a), so
// that the module writes exactly the double the fuzzer chose.
#pragma once

// One line per misbehaviour: its name, and what the value means to it.
#define HOSTILE_ACTIONS(X)                                                                     \
    X(load)             /* Q(node) = value, rounded to the REAL the array holds */             \
    X(temperature)      /* T(node) = value */                                                  \
    X(crash)            /* a write through a null pointer */                                   \
    X(abort)            /* abort() */                                                          \
    X(quick_exit)       /* _exit(value) */                                                     \
    X(exit)             /* exit(value), as a Fortran STOP does */                              \
    X(exit_in_thread)   /* a thread of its own calls exit(0) 20 ms later (one a process) */   \
    X(quick_exit_in_thread) /* the same with _exit(0) */                                      \
    X(exit_at_unload)   /* a destructor of the module calls _exit(0) when the process ends */  \
    X(sleep)            /* returns value ms later */                                           \
    X(hang)             /* never returns */                                                    \
    X(fork)             /* forks; both processes return to the host */                         \
    X(chdir)            /* changes the working directory: value 0 "decoy", 1 "/", 2 "gone" */  \
    X(rounding)         /* fesetround: value 0 down, 1 up, 2 toward zero, 3 to nearest */      \
    X(fp_traps)         /* traps invalid operations, division by zero and overflow */          \
    X(flush_subnormals) /* sets MXCSR's flush-to-zero and denormals-are-zero */

enum class HostileAction {
#define HOSTILE_ENUM(name) name,
    HOSTILE_ACTIONS(HOSTILE_ENUM)
#undef HOSTILE_ENUM
};

inline constexpr const char* hostile_action_names[] = {
#define HOSTILE_NAME(name) #name,
    HOSTILE_ACTIONS(HOSTILE_NAME)
#undef HOSTILE_NAME
};

struct HostileOrder {
    long call;
    int routine;
    HostileAction action;
    long node;
    double value;
};

// A double as a REAL, as an IEEE conversion rounds it: beyond the largest REAL, infinite
// (a plain cast would be undefined there).
inline float hostile_real(double value) {
    const double largest = 3.4028234663852886e38;
    if (value > largest * (1.0 + 0x1p-25)) return __builtin_inff();
    if (value < -largest * (1.0 + 0x1p-25)) return -__builtin_inff();
    if (value > largest) return static_cast<float>(largest);
    if (value < -largest) return static_cast<float>(-largest);
    return static_cast<float>(value);
}

inline constexpr int hostile_action_count = sizeof hostile_action_names / sizeof *hostile_action_names;

// The folder of the working directory that holds a CSV of the same name as zelhost's,
// for a module that changes into it.
inline constexpr const char* hostile_decoy_folder = "decoy";
