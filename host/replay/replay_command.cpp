#include "replay/replay_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

#include "replay/replay.h"
#include "replay/trace_reader.h"
#include "replay/trace_text.h"
#include "trace_format.h"

namespace zelhost {

namespace {

const char usage[] =
    "Usage: zelhost replay TRACE [--module PATH]\n"
    "       zelhost replay --dump TRACE\n"
    "Plays the run a recording module wrote back through a module (PATH; without it the\n"
    "module the trace names if it is there, else zelhost's own), answering its service\n"
    "calls from the trace, and stops at the first thing the module does otherwise.\n"
    "--dump prints the trace instead, one line per record: the byte offset of the\n"
    "record, its kind and its fields.\n"
    "Exit status: 0 the module did what it did (--dump: the trace was read to its end);\n"
    "3 it did something else (the message names the call, the time and both values);\n"
    "1 the replay failed: the trace is cut short, damaged or unreadable, or the module\n"
    "cannot be loaded (--dump prints the records before the cut); 2 the command line is wrong.\n";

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
    std::string path, module;
    bool dump_only = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--dump") {
            dump_only = true;
        } else if (a == "--module" && i + 1 < arguments.size()) {
            module = arguments[++i];
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "zelhost replay: unknown option %s\n%s", a.c_str(), usage);
            return 2;
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "zelhost replay: one trace only (%s and %s)\n%s", path.c_str(), a.c_str(), usage);
            return 2;
        }
    }
    if (path.empty() || (dump_only && !module.empty())) {
        std::fprintf(stderr, "zelhost replay: %s\n%s", path.empty() ? "a trace is missing" : "--dump takes no --module", usage);
        return 2;
    }
    if (!dump_only) {
        const ReplayResult result = replay_trace(path, module);
        if (result.verdict == ReplayVerdict::same) {
            std::printf("zelhost replay: %s\n", result.message.c_str());
            std::fflush(stdout);
            return 0;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "zelhost replay: %s%s\n",
                     result.verdict == ReplayVerdict::different ? "the module did something else: " : "", result.message.c_str());
        return result.verdict == ReplayVerdict::different ? 3 : 1;
    }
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
