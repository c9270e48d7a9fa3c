/*
 * Keeps one run record and turns an Ending, together with that record's notes, into the closing
 * line and the exit status. The record starts in this process's own memory, and under a supervisor
 * it moves to shared memory that the supervisor reads. conclude, used for normal ends, may
 * allocate. The handler paths, record_abnormal_end and conclude_abnormally, compose into a fixed
 * stack buffer and write straight to descriptor 2. note_call, note_call_ended and note_outputs
 * keep the record's texts current as the run goes, so a line composed at any moment names the call
 * under way and what the CSV holds.
 */
#include "run/outcome.h"

#include "text/format.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zelhost {

namespace {

// Texts a handler may read: written before they can be needed, two of each switched
// atomically, so that a reader (a handler, or the supervisor after a sudden end) never
// sees one half written.
struct Announced {
    char texts[2][512] = {};
    std::atomic<int> current{0};

    void set(const std::string& text) {
        // The text goes into the slot not being read, and only then is current switched, so a
        // reader sees either the old text or the new one whole.
        const int next = 1 - current.load();
        const std::size_t n = text.size() < sizeof texts[next] - 1 ? text.size() : sizeof texts[next] - 1;
        std::memcpy(texts[next], text.data(), n);
        texts[next][n] = '\0';
        current.store(next);
    }
    const char* get() const { return texts[current.load()]; }
};

struct EndingRow {
    const char* says;
    bool holds;
};
// Built from the same ZELHOST_ENDINGS list as the Ending enum, so an ending's numeric value
// indexes its own row.
constexpr EndingRow ending_rows[] = {
#define ZELHOST_ENDING_ROW(name, status, says, holds) {says, holds},
    ZELHOST_ENDINGS(ZELHOST_ENDING_ROW)
#undef ZELHOST_ENDING_ROW
};
const EndingRow& row(Ending ending) { return ending_rows[static_cast<int>(ending)]; }

long long current_process() {
#if defined(_WIN32)
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

// Appends as much of text as fits, always keeping the terminator; buffer must already hold a
// terminated string. With size 12 and "zelhost: " in it, appending "the run failed" adds only
// "th".
void append(char* buffer, std::size_t size, const char* text) {
    std::size_t used = std::strlen(buffer);
    for (; *text != '\0' && used + 1 < size; ++text) buffer[used++] = *text;
    buffer[used] = '\0';
}

}  // namespace

struct RunRecord {
    // Marks memory that holds a record, for a process handed one by a supervisor.
    static constexpr unsigned long long mark = 0x7a656c686f7374ULL;  // "zelhost"
    unsigned long long marked = mark;
    std::atomic<int> concluded{0};
    std::atomic<int> status{0};
    std::atomic<bool> in_call{false};
    std::atomic<long long> run_process{0};  // 0: not supervised, every process is the run's
    Announced where;                        // "in USER1 at t = 20 s"
    Announced outputs;                      // "run.csv holds ..."
};

namespace {

RunRecord own_record;
// Every function here goes through this pointer; run_with_record points it at the shared record.
RunRecord* record = &own_record;

// "zelhost: <subject>[ in <where>][ (<cause>)][: <detail>][; <what the CSV holds>]\n"
void compose(const RunRecord& from, Ending ending, const char* subject, const char* cause, const char* detail,
             char* line, std::size_t size) {
    line[0] = '\0';
    append(line, size, "zelhost: ");
    append(line, size, subject != nullptr ? subject : row(ending).says);
    // For failed in USER1 at t = 20 s with detail x this gives "zelhost: the run failed in USER1
    // at t = 20 s: x", then "; " and the outputs note if one was set.
    const bool holds = row(ending).holds;
    if (holds && from.in_call.load()) {
        append(line, size, " ");
        append(line, size, from.where.get());
    }
    if (cause != nullptr) {
        append(line, size, " (");
        append(line, size, cause);
        append(line, size, ")");
    }
    if (detail != nullptr && detail[0] != '\0') {
        // For an ending with an empty saying and no subject, such as usage, the detail follows
        // "zelhost: " directly, without a colon.
        if (row(ending).says[0] != '\0' || subject != nullptr) append(line, size, ": ");
        append(line, size, detail);
    }
    if (holds && from.outputs.get()[0] != '\0') {
        append(line, size, "; ");
        append(line, size, from.outputs.get());
    }
    append(line, size, "\n");
}

// The status is stored before the flag, so a supervisor that sees concluded set reads the status
// that goes with it.
void mark_concluded(int status) {
    record->status = status;
    record->concluded = 1;
}

}  // namespace

void write_standard_error(const char* text) {
#if defined(_WIN32)
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
#else
    [[maybe_unused]] const ssize_t written = write(2, text, std::strlen(text));
#endif
}

int conclude(const Outcome& given) {
    Outcome outcome = given;
    // What was said on standard output must have arrived; a full disk or a closed pipe is
    // a failure of the run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno is saved at once; when the stream error left it at 0, EIO is named instead.
        const int error = errno;
        outcome = {Ending::unusable,
                   std::string("writing standard output failed: ") + std::strerror(error != 0 ? error : EIO)};
    }
    if (outcome.ending != Ending::done) {
        // Long enough for any message; the handlers' lines are shorter.
        std::string line(outcome.detail.size() + 2048, '\0');
        compose(*record, outcome.ending, nullptr, nullptr, outcome.detail.c_str(), line.data(), line.size());
        if (outcome.ending == Ending::usage) append(line.data(), line.size(), "Try 'zelhost --help' for more information.\n");
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    const int status = exit_status(outcome.ending);
    mark_concluded(status);
    return status;
}

void record_abnormal_end(Ending ending, const char* subject, const char* cause) {
    char line[1400];
    compose(*record, ending, subject, cause, nullptr, line, sizeof line);
    write_standard_error(line);
    mark_concluded(exit_status(ending));
}

void conclude_abnormally(Ending ending, const char* subject, const char* cause) {
    record_abnormal_end(ending, subject, cause);
    // _Exit ends at once, running no atexit handlers and flushing no stdio buffers.
    std::_Exit(exit_status(ending));
}

bool concluded() { return record->concluded.load() != 0; }
std::optional<int> own_concluded_status() { return concluded_status(*record); }

void note_outputs(const std::string& note) {
    if (in_run_process()) record->outputs.set(note);
}

void note_call(const char* doing, double time) {
    record->where.set(std::string(doing) + " at t = " + shortest(time) + " s");
    record->in_call = true;
}
void note_call_ended() { record->in_call = false; }
bool in_call() { return record->in_call.load(); }
std::string call_under_way() { return in_call() ? record->where.get() : ""; }

bool in_run_process() {
    const long long owner = record->run_process.load();
    // 0 means no supervisor moved the record, so every process counts; otherwise only the process
    // that called run_with_record does, and a child it forks has another id.
    return owner == 0 || owner == current_process();
}

std::size_t run_record_size() { return sizeof(RunRecord); }

RunRecord* place_run_record(void* memory) { return new (memory) RunRecord; }

bool run_with_record(RunRecord* shared) {
    if (shared->marked != RunRecord::mark) return false;
    record = shared;
    record->run_process = current_process();
    return true;
}

std::optional<int> concluded_status(const RunRecord& from) {
    if (from.concluded.load() == 0) return std::nullopt;
    return from.status.load();
}

// Writes the closing line a run process owed, from its record as it stood, without marking the
// record concluded.
int conclude_for(const RunRecord& from, Ending ending, const char* cause) {
    char line[1400];
    compose(from, ending, nullptr, cause, nullptr, line, sizeof line);
    write_standard_error(line);
    return exit_status(ending);
}

}  // namespace zelhost
