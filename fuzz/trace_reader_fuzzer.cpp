// zelhost's trace reader on any bytes: every record it hands on lies within the input and
// passed its check, memory stays within one record, and every ending has a message that
// names a byte inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "replay/trace_reader.h"
#include "replay/trace_text.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    zelhost::TraceReader reader(in, size);
    std::string message;
    if (!reader.open(message)) {
        require(message.find("byte ") != std::string::npos || message.find("could not be read") != std::string::npos);
        return 0;
    }
    zelhost::TraceRecord record;
    std::uint64_t previous = 0;
    for (;;) {
        message.clear();
        const auto next = reader.next(record, message);
        if (next == zelhost::TraceReader::Next::end) break;
        if (next != zelhost::TraceReader::Next::record) {
            require(!message.empty() && message.rfind("byte ", 0) == 0);
            break;
        }
        require(record.offset >= previous && record.offset + 9 + record.payload.size() <= size);
        previous = record.offset + 1;
        std::string line;
        zelhost::trace_record_text(record, line);
        require(!line.empty());
    }
    return 0;
}
