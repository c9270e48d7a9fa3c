#include "run/progress.h"

#include "text/format.h"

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
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s >= 3600) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
    if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s) + " s";
}
}  // namespace

Progress::Progress(bool quiet)
    : shown_(!quiet),
      terminal_(ZELHOST_ISATTY(stderr) != 0),
      started_(std::chrono::steady_clock::now()),
      next_(started_ + (terminal_ ? std::chrono::steady_clock::duration(terminal_interval)
                                  : std::chrono::steady_clock::duration(log_interval))) {}

void Progress::update(std::int64_t step, std::int64_t last_step, double time) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_ || step <= 0) return;
    next_ = now + (terminal_ ? std::chrono::steady_clock::duration(terminal_interval)
                             : std::chrono::steady_clock::duration(log_interval));
    const std::chrono::duration<double> spent = now - started_;
    const double left = spent.count() * static_cast<double>(last_step - step) / static_cast<double>(step);
    const std::string line = "step " + std::to_string(step) + " of " + std::to_string(last_step) + ", t = " +
                             fixed(time, 1) + " s, about " + time_left(left) + " left";
    if (terminal_) {
        std::fprintf(stderr, "\r%-72s", line.c_str());
        drawn_ = true;
    } else {
        std::fprintf(stderr, "zelhost: %s\n", line.c_str());
    }
    std::fflush(stderr);
}

void Progress::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%-72s\r", "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zelhost
