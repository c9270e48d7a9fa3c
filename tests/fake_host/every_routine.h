// Calls each routine that user code can call, once, with arguments that every host routine
// of the model host may write through: what a user subroutine can make the library do.
#pragma once

#include "probe_protocol.h"

namespace fake_host {

enum class Output {
    written,  // TUNITS and DUMMY too, which write to standard output
    left_out  // the caller's standard output stays its own
};

void call_every_routine(const probe::Routines& routines, Output output);

}  // namespace fake_host
