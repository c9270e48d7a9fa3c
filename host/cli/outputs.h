// The files zelhost writes, checked before a run starts: none may be one of its inputs
// (the model, its CSV tables, the module, zelhost itself), another output, or a file in a
// folder that is missing; and each is written so that a failure is seen at once.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct NamedFile {
    std::string path;  // UTF-8
    std::string what;  // "the model", "--csv"
};

// Why the outputs cannot be written as named, or nothing. Reads the file system, changes
// nothing in it.
std::optional<std::string> output_problem(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// The standard streams that are closed, opened on the null device: a file opened later
// must never take their place and receive what is meant for them.
void open_closed_standard_streams();

// A file written a line at a time, each line handed to the system before the next: what a
// crash or an interruption leaves behind is every line written so far.
class OutputFile {
public:
    // The file at path, created or emptied; "-" is standard output as it was at the call,
    // and standard output goes to standard error from then on, so that nothing the module
    // prints lands in the file.
    static std::optional<OutputFile> open(const std::string& path, std::string& error);
    OutputFile(OutputFile&& other) noexcept;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    // False, with the reason in error, when the system did not take all of the text.
    bool write(const std::string& text, std::string& error);
    bool close(std::string& error);

private:
    explicit OutputFile(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

// Writes a whole file; false with the reason in error when that failed.
bool write_whole_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace zelhost
