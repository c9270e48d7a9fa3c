// Progress of a long run on standard error, only when that is a terminal: a pipe or a log
// file gets nothing, so redirected output stays clean.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelhost {

class Progress {
public:
    Progress();
    void update(std::int64_t step, std::int64_t last_step, double time);
    // Clears the line so the summary starts on a clean one.
    void finish();

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace zelhost
