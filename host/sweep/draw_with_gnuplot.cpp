/*
 * Runs gnuplot on one script in the script's folder, with both of its output streams in a side
 * file next to the script. It polls every 5 ms and kills gnuplot once two minutes have passed. On
 * failure, the last line gnuplot wrote becomes the error.
 */
#include "sweep/draw_with_gnuplot.h"

#include "sweep/process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace zelhost {

namespace fs = std::filesystem;

bool draw_with_gnuplot(const fs::path& script, std::string& error) {
    const char* chosen = std::getenv("ZELHOST_GNUPLOT");
    Command command;
    // An empty ZELHOST_GNUPLOT counts as unset.
    command.search = chosen == nullptr || *chosen == '\0';
    command.arguments = {command.search ? "gnuplot" : chosen, script.filename().u8string()};
    command.folder = fs::absolute(script).parent_path().u8string();
    // The side file for "plot.gp" is "plot.gnuplot.txt"; it is read and then removed, whatever the
    // outcome.
    const fs::path said = fs::absolute(script).replace_extension(".gnuplot.txt");
    command.output = said.u8string();
    command.both_streams = true;
    std::unique_ptr<Process> gnuplot = Process::start(command, error);
    if (!gnuplot) {
        error = "gnuplot: " + error + (command.search ? " (ZELHOST_GNUPLOT names another)" : " (ZELHOST_GNUPLOT)");
        return false;
    }
    std::optional<ProcessEnd> end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(end = gnuplot->poll())) {
        // Past the deadline it is killed on each pass until poll() reports its end.
        if (std::chrono::steady_clock::now() > deadline) gnuplot->kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream file(said, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    file.close();
    std::error_code ignored;
    fs::remove(said, ignored);
    if (end->exit_status == 0) return true;
    std::string what = text.str();
    while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.pop_back();
    // As with zelhost's errors, the last line that is not empty is the cause.
    what = what.substr(what.find_last_of('\n') == std::string::npos ? 0 : what.find_last_of('\n') + 1);
    error = "gnuplot " + script.filename().u8string() + " failed" +
            (end->exit_status ? " with " + std::to_string(*end->exit_status) : ": " + end->how) +
            (what.empty() ? "" : ": " + what);
    return false;
}

}  // namespace zelhost
