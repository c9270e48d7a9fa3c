// How a zelhost run ended, kept in one record, and all that follows from it: the exit
// status, the closing line on standard error and what the CSV is said to hold.
//
// Every way out of zelhost goes through here: main's steps conclude with an Outcome, the
// crash and interruption handlers and the watchdog with conclude_abnormally, which neither
// allocates nor formats. The record lives in memory that the supervising process reads
// (run/supervisor.h), so that a run process that ends without concluding is reported by it,
// never as a success.
#pragma once

#include <optional>
#include <string>

namespace zelhost {

// ZELHOST_ENDING(name, exit status, what the closing line says, whether it says what the CSV holds)
// An empty saying: the closing line is the outcome's detail alone (none for done).
#define ZELHOST_ENDINGS(X)                                                                 \
    X(done, 0, "", false)                                                                  \
    X(usage, 2, "", false)                                                                 \
    X(unusable, 1, "", false)                                                              \
    X(differs, 1, "", false)                                                               \
    X(violated, 3, "the run violated its requirements", false)                             \
    X(replay_differs, 3, "the module did something else than in the trace", false)         \
    X(failed, 1, "the run failed", true)                                                   \
    X(module_crashed, 1, "the module crashed", true)                                       \
    X(zelhost_crashed, 1, "zelhost crashed", true)                                         \
    X(module_ended_process, 1, "the module ended the process", true)                       \
    X(killed, 1, "the run was killed", true)                                               \
    X(failed_after_done, 1, "the run was done, but its process failed after it", false)   \
    X(timed_out, 1, "the module did not return in time", true)                             \
    X(sanitizer_stopped, 1, "the sanitizer stopped the run", true)                         \
    X(interrupted, 130, "interrupted", true)                                               \
    X(terminated, 143, "terminated", true)

enum class Ending {
#define ZELHOST_ENDING_NAME(name, status, says, holds) name,
    ZELHOST_ENDINGS(ZELHOST_ENDING_NAME)
#undef ZELHOST_ENDING_NAME
};

constexpr int exit_status(Ending ending) {
    constexpr int statuses[] = {
#define ZELHOST_ENDING_STATUS(name, status, says, holds) status,
        ZELHOST_ENDINGS(ZELHOST_ENDING_STATUS)
#undef ZELHOST_ENDING_STATUS
    };
    return statuses[static_cast<int>(ending)];
}

// The exit statuses as --help and docs/zelhost.md state them, zelhost's and its sweep's.
struct ExitStatusMeaning {
    int status;
    const char* meaning;
};
inline constexpr ExitStatusMeaning exit_status_meanings[] = {
    {exit_status(Ending::done), "the run (or the check) is done"},
    {exit_status(Ending::failed), "the run failed, or an input or an output could not be used"},
    {exit_status(Ending::usage), "the command line is wrong, or a --set names no value of the model or one it cannot hold"},
    {exit_status(Ending::violated), "the run completed, but violated a requirement"},
};
inline constexpr ExitStatusMeaning sweep_exit_status_meanings[] = {
    {exit_status(Ending::done), "every case completed and met its requirements"},
    {exit_status(Ending::failed), "a case failed, or the sweep could not run (the message says why)"},
    {exit_status(Ending::usage), "the command line is wrong"},
    {exit_status(Ending::violated), "every case completed, but some violated a requirement"},
    {exit_status(Ending::interrupted), "interrupted; the cases that finished keep their results"},
};

inline constexpr ExitStatusMeaning replay_exit_status_meanings[] = {
    {exit_status(Ending::done), "the module did what it did in the trace (--dump: the trace was read to its end)"},
    {exit_status(Ending::replay_differs), "the module did something else: the first difference is named"},
    {exit_status(Ending::failed), "the replay failed: the trace is cut short (it has no end record), damaged or unreadable, or the module cannot be loaded"},
    {exit_status(Ending::usage), "the command line is wrong"},
};

struct Outcome {
    Ending ending = Ending::done;
    // done: nothing; usage, unusable, differs: the whole message; failed: what failed where.
    std::string detail;
};

// Prints the outcome's closing line (if it has one), records the conclusion for the
// supervising process and returns the exit status.
int conclude(const Outcome& outcome);

// For a handler: the closing line of ending, with the call under way and what the CSV
// holds, then the end of the process with the ending's status. subject replaces the
// ending's saying and cause goes in parentheses; either may be null. Allocates nothing.
[[noreturn]] void conclude_abnormally(Ending ending, const char* subject, const char* cause);
// The same without the end, for a handler that ends the process its own way.
void record_abnormal_end(Ending ending, const char* subject, const char* cause);

// Writes text to standard error at once, as a handler may.
void write_standard_error(const char* text);

// Whether the process concluded already; a way out after that is the run's own.
bool concluded();
// The exit status it concluded with, once it has.
std::optional<int> own_concluded_status();

// What the outputs hold, e.g. "run.csv holds the rows up to t = 20.000 s"; kept up to date
// as the run goes.
void note_outputs(const std::string& note);

// What the host is doing in the module under way, in a user's words ("in USER1 at
// t = 20 s", "while copying the data blocks back after USERF at t = 20 s"), or nothing.
void note_call(const char* doing, double time);
void note_call_ended();
bool in_call();
// The call under way as note_call named it, or empty between calls.
std::string call_under_way();

// The process that runs the model. A process the module forks runs zelhost's code too,
// but must never write its outputs nor speak for the run.
bool in_run_process();

// The record of a run, in memory that the supervising process reads. It starts in this
// process's own memory; the supervisor moves it into shared memory before the run.
struct RunRecord;
std::size_t run_record_size();
RunRecord* place_run_record(void* memory);  // a new record in memory of run_record_size() bytes
// This process runs the model and keeps the record at shared; false when what is there
// is no record.
bool run_with_record(RunRecord* shared);

// The supervisor's view of a run process that ended: whether it concluded, with what
// status, and otherwise the closing line it owes, with cause in parentheses.
std::optional<int> concluded_status(const RunRecord& record);
int conclude_for(const RunRecord& record, Ending ending, const char* cause);

}  // namespace zelhost
