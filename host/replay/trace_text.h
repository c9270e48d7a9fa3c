// A trace record as one line of text, for `zelhost replay --dump` and for the messages that
// name a recorded event.
#pragma once

#include <string>

#include "replay/trace_reader.h"

namespace zelhost {

// The line of text for record; false (with the line saying so) when its payload does not
// hold what its kind says.
bool trace_record_text(const TraceRecord& record, std::string& line);

// Bytes as a quoted C-like string: printable ASCII as it is, everything else escaped (\x0A).
std::string trace_quoted(const unsigned char* bytes, std::size_t size);

// The arguments or the answer of a recorded service call (slot), as name=value pairs.
std::string service_part_text(int slot, const unsigned char* data, std::size_t size, bool answer);

}  // namespace zelhost
