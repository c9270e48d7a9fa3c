#include "replay/replay_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

#include "replay/trace_reader.h"
#include "replay/trace_text.h"
#include "trace_format.h"

namespace zelhost {

namespace {

const char usage[] =
    "Usage: zelhost replay --dump TRACE\n"
    "Prints the trace that a recording module wrote, one line per record:\n"
    "  the byte offset of the record, its kind and its fields.\n"
    "Exit status: 0 the trace was read to its end; 1 it is cut short, damaged or\n"
    "unreadable (the records before that are printed, then what stopped the reading);\n"
    "2 the command line is wrong.\n";

// Writes each line through emit; returns the exit status.
template <typename Emit>
int dump(std::istream& in, std::uint64_t size, Emit emit) {
    TraceReader reader(in, size);
    std::string message;
    if (!reader.open(message)) {
        emit("error: " + message, true);
        return 1;
    }
    emit("zelopen trace, format " + std::to_string(zel::trace::format_version), false);
    TraceRecord record;
    for (;;) {
        const TraceReader::Next next = reader.next(record, message);
        if (next == TraceReader::Next::end) return 0;
        if (next != TraceReader::Next::record) {
            emit("error: " + message, true);
            return 1;
        }
        std::string line;
        const bool ok = trace_record_text(record, line);
        emit(line, false);
        if (!ok) {
            emit("error: byte " + std::to_string(record.offset) + ": the record does not hold what its kind says", true);
            return 1;
        }
    }
}

}  // namespace

int dump_trace(const std::string& bytes, std::string& text) {
    std::istringstream in(bytes);
    return dump(in, bytes.size(), [&text](const std::string& line, bool) { text += line + "\n"; });
}

int replay_command(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.size() != 2 || arguments[0] != "--dump") {
        std::fprintf(stderr, "zelhost replay: %s\n%s", arguments.empty() ? "a trace is missing" : "this zelhost replays with --dump TRACE only", usage);
        return 2;
    }
    const std::string& path = arguments[1];
    std::error_code failure;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), failure);
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (failure || !in) {
        std::fprintf(stderr, "zelhost replay: %s: the trace cannot be read%s%s\n", path.c_str(),
                     failure ? ": " : "", failure ? failure.message().c_str() : "");
        return 1;
    }
    return dump(in, size, [&path](const std::string& line, bool error) {
        if (error)
            std::fprintf(stderr, "zelhost replay: %s: %s\n", path.c_str(), line.c_str() + 7);
        else
            std::printf("%s\n", line.c_str());
    });
}

}  // namespace zelhost
