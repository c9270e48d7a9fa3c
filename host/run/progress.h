// Progress of a long run on standard error, with the time left. On a terminal one line is
// redrawn a few times a second; anywhere else (a pipe, a log file) a line is added every
// few seconds, so a log of a long run shows it alive and a short run adds nothing.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelhost {

class Progress {
public:
    explicit Progress(bool quiet);
    void update(std::int64_t step, std::int64_t last_step, double time);
    // Clears a terminal's line so the summary starts on a clean one.
    void finish();

private:
    bool shown_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_, next_;
};

}  // namespace zelhost
