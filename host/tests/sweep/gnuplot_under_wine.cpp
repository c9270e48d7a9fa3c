// gnuplot for zelhost.exe under Wine, in the tests: Wine starts the Linux gnuplot but hands
// back no process that can be waited for, so this Windows program runs it through sh, which
// leaves gnuplot's exit status in a file once gnuplot has ended, and waits for that file.
//   gnuplot_under_wine SCRIPT   (in the script's folder, as zelhost runs gnuplot)
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string script = argv[1], ended = script + ".ended";
    DeleteFileA(ended.c_str());
    std::string line = "/bin/sh -c \"'" UNIX_GNUPLOT "' '" + script + "'; echo $? > '" + ended + ".partial' && mv '" +
                       ended + ".partial' '" + ended + "'\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) return 2;
    for (;;) {
        if (std::FILE* file = std::fopen(ended.c_str(), "rb")) {
            int status = 1;
            const int read = std::fscanf(file, "%d", &status);
            std::fclose(file);
            DeleteFileA(ended.c_str());
            return read == 1 ? status : 1;
        }
        Sleep(10);
    }
}
