// The lower-level forwarders, declared from the service routine table (the generated
// service_forwarders.h): the library's own C++ routines call them with a fixed form.
#pragma once

#include "service_forwarders.h"

// Placed after a call to the host so that the call is not compiled as a tail transfer: a
// forwarder that hands on a fixed number of arguments must not leave its caller's further
// stack arguments where the host routine would find them.
#define ZEL_NOT_A_TAIL_CALL() __asm__ __volatile__("" ::: "memory")
