/*
 * Runs `zelhost replay`: parses its arguments, then either replays the trace through replay_trace
 * and turns the verdict into an exit status, or dumps the trace record by record. The dump loop is
 * one template over an emitter. dump_trace collects its lines into a string, while the command
 * prints them and sends errors to standard error.
 */
#include "replay/replay_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

#include "replay/replay.h"
#include "replay/trace_reader.h"
#include "replay/trace_text.h"
#include "run/outcome.h"
#include "trace_format.h"

namespace zelhost {

namespace {

// Ends with its heading; usage_text appends one line per exit status from
// replay_exit_status_meanings.
const char usage_head[] =
    "Usage: zelhost replay TRACE [--module PATH]\n"
    "       zelhost replay --dump TRACE\n"
    "Plays the run a recording module wrote back through a module (PATH; without it the\n"
    "module the trace names if it is there, else zelhost's own), answering its service\n"
    "calls from the trace, and stops at the first thing the module does otherwise: a\n"
    "service call, a load or temperature, a block, or what it writes to standard output.\n"
    "A trace without its end record is cut short (the recorded run did not end cleanly).\n"
    "zelhost --record FILE writes such a trace of a run in zelhost.\n"
    "--dump prints the trace instead, one line per record: the byte offset of the\n"
    "record, its kind and its fields (then what stopped the reading, if anything did).\n"
    "Exit status:\n";

std::string usage_text() {
    std::string text = usage_head;
    for (const ExitStatusMeaning& exit : replay_exit_status_meanings)
        text += "  " + std::to_string(exit.status) + "  " + exit.meaning + "\n";
    return text;
}

// Writes each line through emit; returns the exit status.
template <typename Emit>
int dump(std::istream& in, std::uint64_t size, Emit emit) {
    TraceReader reader(in, size);
    std::string message;
    if (!reader.open(message)) {
        emit("error: " + message, true);
        return exit_status(Ending::failed);
    }
    emit("zelopen trace, format " + std::to_string(zel::trace::format_version), false);
    TraceRecord record;
    for (;;) {
        const TraceReader::Next next = reader.next(record, message);
        // Only a trace read through its end record ends as done.
        if (next == TraceReader::Next::end) return exit_status(Ending::done);
        if (next != TraceReader::Next::record) {
            emit("error: " + message, true);
            return exit_status(Ending::failed);
        }
        std::string line;
        const bool ok = trace_record_text(record, line);
        // The record's line is emitted even when it does not parse, before the error naming its
        // offset.
        emit(line, false);
        if (!ok) {
            emit("error: byte " + std::to_string(record.offset) + ": the record does not hold what its kind says", true);
            return exit_status(Ending::failed);
        }
    }
}

}  // namespace

// Every line goes into text, errors included with their prefix.
int dump_trace(const std::string& bytes, std::string& text) {
    std::istringstream in(bytes);
    return dump(in, bytes.size(), [&text](const std::string& line, bool) { text += line + "\n"; });
}

int replay_command(const std::vector<std::string>& arguments) {
    // Help is recognised only as the sole argument.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage_text().c_str(), stdout);
        return exit_status(Ending::done);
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
            std::fprintf(stderr, "zelhost replay: unknown option %s\n%s", a.c_str(), usage_text().c_str());
            return exit_status(Ending::usage);
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "zelhost replay: one trace only (%s and %s)\n%s", path.c_str(), a.c_str(), usage_text().c_str());
            return exit_status(Ending::usage);
        }
    }
    if (path.empty() || (dump_only && !module.empty())) {
        std::fprintf(stderr, "zelhost replay: %s\n%s", path.empty() ? "a trace is missing" : "--dump takes no --module", usage_text().c_str());
        return exit_status(Ending::usage);
    }
    if (!dump_only) {
        const ReplayResult result = replay_trace(path, module);
        if (result.verdict == ReplayVerdict::same) {
            std::printf("zelhost replay: %s\n", result.message.c_str());
            std::fflush(stdout);
            return exit_status(Ending::done);
        }
        // Standard output is flushed first, so anything the replay printed there comes before the
        // message on standard error.
        std::fflush(stdout);
        std::fprintf(stderr, "zelhost replay: %s%s\n",
                     result.verdict == ReplayVerdict::different ? "the module did something else: " : "", result.message.c_str());
        // A difference exits with its own status; an unreadable trace or a module that does not
        // load exits as failed.
        return exit_status(result.verdict == ReplayVerdict::different ? Ending::replay_differs : Ending::failed);
    }
    std::error_code failure;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), failure);
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (failure || !in) {
        std::fprintf(stderr, "zelhost replay: %s: the trace cannot be read%s%s\n", path.c_str(),
                     failure ? ": " : "", failure ? failure.message().c_str() : "");
        return exit_status(Ending::failed);
    }
    // Error lines go to standard error after the command's name and path, skipping the 7-character
    // "error: " prefix dump adds.
    return dump(in, size, [&path](const std::string& line, bool error) {
        if (error)
            std::fprintf(stderr, "zelhost replay: %s: %s\n", path.c_str(), line.c_str() + 7);
        else
            std::printf("%s\n", line.c_str());
    });
}

}  // namespace zelhost
