#include "model/model_input.h"

#include "text/format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace zelhost {

namespace {

namespace fs = std::filesystem;

std::optional<InputProblem> whole_file(std::string message) { return InputProblem{0, 0, std::move(message)}; }

// A scan of the text as TOML reads it, as far as strings, comments and nesting go.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // A non-ASCII byte is checked as the start of a UTF-8 sequence, and inside strings and
    // comments the whole sequence is skipped at once.
    std::optional<InputProblem> run() {
        while (i_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[i_]);
            if (auto problem = byte_problem(c)) return problem;
            if (c >= 0x80) {
                if (mode_ == Mode::plain)
                    return here("a non-ASCII character outside a string or a comment: " +
                                printable(text_.substr(i_, sequence_length())));
                advance(sequence_length());
                continue;
            }
            if (auto problem = step(static_cast<char>(c))) return problem;
        }
        return std::nullopt;
    }

private:
    enum class Mode { plain, comment, basic, literal, multiline_basic, multiline_literal };

    std::optional<InputProblem> here(std::string message) const { return InputProblem{line_, column_, std::move(message)}; }

    bool ahead(std::string_view s) const { return text_.substr(i_, s.size()) == s; }

    // A column counts characters: UTF-8 continuation bytes (10xxxxxx) do not move it. Advancing
    // never goes past the end of the text.
    void advance(std::size_t bytes) {
        for (std::size_t k = 0; k < bytes && i_ < text_.size(); ++k, ++i_) {
            if (text_[i_] == '\n') {
                ++line_;
                column_ = 1;
            } else if ((static_cast<unsigned char>(text_[i_]) & 0xC0u) != 0x80u) {
                ++column_;
            }
        }
    }

    std::size_t sequence_length() const { return utf8_sequence_length(text_, i_); }

    std::optional<InputProblem> byte_problem(unsigned char c) const {
        if (c >= 0x80) {
            // A length of 0 means the bytes here do not form a valid sequence.
            if (sequence_length() == 0)
                return here("the file is not UTF-8 text: byte " + printable(text_.substr(i_, 1)));
            return std::nullopt;
        }
        // A carriage return is allowed only as part of CRLF.
        const bool allowed = c == '\t' || c == '\n' || (c == '\r' && ahead("\r\n"));
        if ((c < 0x20 || c == 0x7F) && !allowed)
            return here("control character " + printable(text_.substr(i_, 1)) + " is not allowed in TOML");
        return std::nullopt;
    }

    std::optional<InputProblem> step(char c) {
        switch (mode_) {
            case Mode::comment:
                if (c == '\n') {
                    mode_ = Mode::plain;
                    // Setting last_ to a line end lets a quote at the start of the next line open
                    // a string.
                    last_ = '\n';
                }
                break;
            case Mode::basic:
                if (c == '\\') {
                    if (auto problem = escape_problem(false)) return problem;
                    // Skips the escaped character so that \" does not close the string; the
                    // advance at the end of step then moves past the backslash.
                    advance(1);
                } else if (c == '"' || c == '\n') {
                    // A line end also closes a single-line string, so an unclosed one cannot
                    // swallow the rest of the file; the parser then reports it.
                    end_string();
                }
                break;
            case Mode::literal:
                if (c == '\'' || c == '\n') end_string();
                break;
            case Mode::multiline_basic:
                if (c == '\\') {
                    if (auto problem = escape_problem(true)) return problem;
                    advance(1);
                } else if (ahead("\"\"\"")) {
                    end_string();
                    // These two bytes plus the final advance in step consume all three closing
                    // quotes.
                    advance(2);
                }
                break;
            case Mode::multiline_literal:
                if (ahead("'''")) {
                    end_string();
                    advance(2);
                }
                break;
            case Mode::plain:
                if (auto problem = plain(c)) return problem;
                break;
        }
        advance(1);
        return std::nullopt;
    }

    // What follows a backslash in a basic string: never a non-ASCII character, not even after
    // the blanks and line ends that a line-ending backslash skips.
    std::optional<InputProblem> escape_problem(bool multiline) const {
        // Called with i_ on the backslash. In a multiline string, the blanks and line ends that a
        // line-ending backslash skips are passed over before the next character is checked.
        std::size_t k = i_ + 1;
        if (multiline)
            while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '\r' || text_[k] == '\n')) ++k;
        if (k < text_.size() && static_cast<unsigned char>(text_[k]) >= 0x80)
            return here("a non-ASCII character after a backslash in a string");
        return std::nullopt;
    }

    void end_string() {
        mode_ = Mode::plain;
        // '"' is not among the characters that allow a quote to open a string, so a quote straight
        // after a string does not open another.
        last_ = '"';
    }

    // A quote opens a string only where a key or a value starts; elsewhere (as in 2"x")
    // the parser reads it as part of a bare value, and so does this scan.
    bool opens_string() const {
        return last_ == '\n' || last_ == '=' || last_ == '[' || last_ == ',' || last_ == '{' || last_ == '.';
    }

    // A bare key or value (1.5, true, a date, a key) runs to a blank, a line end or one of
    // , ] } # =; the parser reads quotes and brackets inside it as part of it, and so does
    // this scan.
    static bool ends_bare(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#' ||
               c == '=';
    }

    std::optional<InputProblem> plain(char c) {
        const bool blank = c == ' ' || c == '\t' || c == '\r';
        // A character that ends a bare token is then handled as plain text.
        if (bare_ && ends_bare(c)) bare_ = false;
        if (bare_) {
            // Inside a bare token, a dot counts toward nesting: a.b.c counts 2.
            if (c == '.') ++dots_;
        } else {
            switch (c) {
                case '#': mode_ = Mode::comment; break;
                case '"':
                    if (!opens_string()) break;
                    mode_ = ahead("\"\"\"") ? Mode::multiline_basic : Mode::basic;
                    // With the advance in step, this consumes all three opening quotes. The early
                    // return skips the nesting check and leaves last_ unchanged.
                    if (mode_ == Mode::multiline_basic) advance(2);
                    return std::nullopt;
                case '\'':
                    if (!opens_string()) break;
                    mode_ = ahead("'''") ? Mode::multiline_literal : Mode::literal;
                    if (mode_ == Mode::multiline_literal) advance(2);
                    return std::nullopt;
                case '[':
                case '{':
                    ++brackets_;
                    // The dotted key of a table header is counted from its bracket, so [a.b] has a
                    // depth of 2 and [[x]] a depth of 2.
                    dots_ = 0;
                    break;
                case ']':
                case '}':
                    // A stray closer never takes the depth below 0.
                    if (brackets_ > 0) --brackets_;
                    break;
                case '.': ++dots_; break;
                case '\n':
                case '=':
                // A new line, key or element starts its dot count afresh.
                case ',': dots_ = 0; break;
                // Any other non-blank character begins a bare token.
                default: bare_ = !blank; break;
            }
        }
        // Blanks leave last_ unchanged, so in key = "x" the quote still follows '=' and opens a
        // string.
        if (!blank) last_ = c;
        if (brackets_ + dots_ > model_nesting_max)
            return here("keys, tables or arrays nested more than " + std::to_string(model_nesting_max) +
                        " levels deep");
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t i_ = 0;
    int line_ = 1, column_ = 1;
    Mode mode_ = Mode::plain;
    int brackets_ = 0, dots_ = 0;
    bool bare_ = false;  // within a bare key or value
    char last_ = '\n';  // the last character outside strings and comments that is not a blank
};

}  // namespace

InputFile open_model_input(const std::string& path) {
#if defined(_WIN32)
    // On Windows the UTF-8 path is widened so that non-ASCII names open.
    return InputFile(_wfopen(fs::u8path(path).c_str(), L"rb"));
#else
    return InputFile(std::fopen(path.c_str(), "rb"));
#endif
}

std::optional<InputProblem> read_model_file(const std::string& path, std::string& text, std::string_view too_large_why) {
    std::error_code failure;
    // A failure is ignored here: a missing path falls through to the open, which reports errno.
    const fs::file_status status = fs::status(fs::u8path(path), failure);
    if (fs::is_directory(status)) return whole_file("is a folder, not a model file");
    if (fs::exists(status) && !fs::is_regular_file(status)) return whole_file("is not a regular file");
    const auto too_large = [too_large_why] {
        return whole_file("the file is larger than " + std::to_string(model_file_max >> 20) + " MiB, " +
                          std::string(too_large_why));
    };
    // Size 0 means it is unknown, which happens when the status could not be read.
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(fs::u8path(path), failure) : 0;
    // When the size cannot be read, the early check is skipped, but the read loop still enforces
    // the cap.
    if (size > model_file_max && !failure) return too_large();
    // The text made to size at once: grown as it is read, it would be copied each time.
    if (!failure) text.reserve(static_cast<std::size_t>(size));
    const InputFile file = open_model_input(path);
    if (!file) return whole_file(std::string("cannot open the file: ") + std::strerror(errno));
    char buffer[1 << 16];
    std::size_t got;
    // The text is appended in 64 KiB chunks, and the cap counts what text already holds. The cap
    // is checked again during the read because the file may grow after its size was read.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (text.size() + got > model_file_max) return too_large();
        text.append(buffer, got);
    }
    // fread returning 0 means either end of file or an error, and only ferror tells the two apart.
    if (std::ferror(file.get())) return whole_file(std::string("cannot read the file: ") + std::strerror(errno));
    return std::nullopt;
}

// Each call scans from the start with fresh state.
std::optional<InputProblem> model_text_problem(std::string_view text) { return Scanner(text).run(); }

}  // namespace zelhost
