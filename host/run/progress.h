// Progress of a long run, or of a sweep, on standard error, with the time left. On a
// terminal one line is redrawn a few times a second; anywhere else (a pipe, a log file) a
// line is added every few seconds, so a log of a long run shows it alive and a short run
// adds nothing.
#pragma once

#include <chrono>
#include <string>

namespace zelhost {

class Progress {
public:
    // who: how a log's lines begin ("zelhost", "zelhost sweep").
    Progress(bool quiet, const char* who);
    // Whether a line is due now; then show() should follow.
    bool due();
    // what is under way, and the time left reckoned from done parts of total (none before
    // the first).
    void show(const std::string& what, double done, double total);
    // Clears a terminal's line so what follows starts on a clean one.
    void finish();

private:
    bool shown_;
    bool terminal_;
    bool drawn_ = false;
    const char* who_;
    std::chrono::steady_clock::time_point started_, next_;
};

}  // namespace zelhost
