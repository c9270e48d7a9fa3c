// How a test host and the Fortran probe talk: the call flags of its USER1 (probe_user1.f
// tests them by number) and what it hands out.
#pragma once

#include "service_table.h"

namespace fortran_probe {

enum Flag : int {
    generic_and_namar = 1,
    name_function = 2,
    packed_names = 3,
    fixed_lengths = 4,
    functions = 5,
    shared_blocks = 6,
    argument_positions = 7,
    hand_out_names = 8,
    short_variables = 9,
};

// The routine that each slot's CALL reaches from Fortran.
struct Names {
    void* service[zel::service_count];
};

}  // namespace fortran_probe
