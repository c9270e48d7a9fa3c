/*
 * Paces and draws progress lines on standard error: due says whether an interval has passed, show
 * builds the line with an estimate of the time left, and finish erases a terminal's line. The
 * interval is 200 ms on a terminal and 5 s anywhere else.
 */
#include "run/progress.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define ZELHOST_ISATTY(stream) _isatty(_fileno(stream))
#else
#include <unistd.h>
#define ZELHOST_ISATTY(stream) isatty(fileno(stream))
#endif

namespace zelhost {

namespace {
// Often enough to look alive, seldom enough to cost nothing; a log gets a line now and then.
constexpr std::chrono::milliseconds terminal_interval{200};
constexpr std::chrono::seconds log_interval{5};

std::string time_left(double seconds) {
    // Rounds to the nearest second: 3725.4 s gives "1 h 2 min", 59.6 s gives "1 min 0 s".
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s >= 3600) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
    if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s) + " s";
}
}  // namespace

// The first line is due only one interval after construction, so a run shorter than that shows
// nothing.
Progress::Progress(bool quiet, const char* who)
    : shown_(!quiet),
      terminal_(ZELHOST_ISATTY(stderr) != 0),
      who_(who),
      started_(std::chrono::steady_clock::now()),
      next_(started_ + (terminal_ ? std::chrono::steady_clock::duration(terminal_interval)
                                  : std::chrono::steady_clock::duration(log_interval))) {}

bool Progress::due() {
    if (!shown_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    // The next time is counted from now, not from the missed one, so a stall is followed by a
    // single line rather than a burst.
    next_ = now + (terminal_ ? std::chrono::steady_clock::duration(terminal_interval)
                             : std::chrono::steady_clock::duration(log_interval));
    return true;
}

void Progress::show(const std::string& what, double done, double total) {
    std::string line = what;
    if (done > 0.0) {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started_;
        // Assumes the rest goes at the pace so far: 10 s spent on 25 of 100 gives 10 × 75 / 25 =
        // 30 s left.
        line += ", about " + time_left(spent.count() * (total - done) / done) + " left";
    }
    if (terminal_) {
        // The carriage return and the padding to 78 columns overwrite a longer earlier line.
        std::fprintf(stderr, "\r%-78s", line.c_str());
        drawn_ = true;
    } else {
        std::fprintf(stderr, "%s: %s\n", who_, line.c_str());
    }
    std::fflush(stderr);
}

void Progress::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%-78s\r", "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zelhost
