// `zelhost replay`: reads a module's trace (recording/trace_format.h).
//
//   zelhost replay --dump TRACE   every record as one line of text, for reading and diffing
//
// Exit statuses: 0 the trace was read to its end, 1 it is cut short, damaged or unreadable
// (the records before that are printed), 2 the command line is wrong.
#pragma once

#include <string>
#include <vector>

namespace zelhost {

int replay_command(const std::vector<std::string>& arguments);

// The lines --dump prints for the trace in bytes; the last says what stopped the reading,
// if anything did. For tests and the fuzzer: never more than one record in memory.
int dump_trace(const std::string& bytes, std::string& text);

}  // namespace zelhost
