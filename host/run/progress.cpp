#include "run/progress.hpp"

#include "csv/csv.hpp"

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
// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds interval{200};
}  // namespace

Progress::Progress() : shown_(ZELHOST_ISATTY(stderr) != 0), next_(std::chrono::steady_clock::now() + interval) {}

void Progress::update(std::int64_t step, std::int64_t last_step, double time) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + interval;
    const std::string line = "step " + std::to_string(step) + " of " + std::to_string(last_step) + ", t = " +
                             fixed(time, 1) + " s";
    std::fprintf(stderr, "\r%-60s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%-60s\r", "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zelhost
