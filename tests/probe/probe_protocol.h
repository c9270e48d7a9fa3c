// How a test host and the probe module talk. The probe is a module built like any user's,
// whose USER1 hands the host the addresses of the user-callable routines it links to by
// name, so that tests call them exactly as user code does.
#pragma once

#include "service_table.h"

namespace probe {

// The call flag with which User1Function asks the probe for its routines.
constexpr int hand_out_routines = 4242;

struct Routines {
    void* service[zel::service_count];  // the user-callable routine of each slot
    void* dummy;
    void* charreal;
    void* longname;
    unsigned char* params;  // the module's own copy of a shared data block
    float* prtflg;
    void* const* user1_arguments;  // what USER1 received last, all 17
    void* const* userf_arguments;  // what USERF received last, all 18
};

}  // namespace probe
