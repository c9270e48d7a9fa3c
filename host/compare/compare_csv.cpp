/*
 * Checks a run's CSV against a reference CSV and reports the first difference in words. The
 * reference is held whole and split by Pieces into lines and cells as views into it. The run's CSV
 * comes one line at a time through a NextLine callback, so only the current line is kept.
 * compare_csv checks the header first, then each row: the time must match exactly, and each value
 * must match within the tolerance its header column picks. compare_with_reference opens the CSV
 * file, runs the comparison, and turns the result into the line to report.
 */
#include "compare/compare_csv.h"

#include "cli/input_file.h"
#include "csv/csv.h"
#include "text/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace zelhost {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The mark is removed only when the first three bytes match it exactly; a shorter or different
// text comes back unchanged.
std::string_view without_byte_order_mark(std::string_view text) {
    return text.substr(0, byte_order_mark.size()) == byte_order_mark ? text.substr(byte_order_mark.size()) : text;
}

std::string_view without_carriage_return(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// The lines of a text held whole ('\n', and a last one opens no further line; a '\r'
// before it is no part of the line) or the cells of a line (','), one by one, without
// copying them.
class Pieces {
public:
    // done_ starts true only for an empty text split into lines, so "" gives no lines, while an
    // empty line split at ',' still gives one empty cell.
    Pieces(std::string_view text, char delimiter)
        : text_(text), delimiter_(delimiter), done_(delimiter == '\n' && text.empty()) {}
    bool next(std::string_view& piece) {
        if (done_) return false;
        const std::size_t end = text_.find(delimiter_, start_);
        // When no delimiter is left, substr with npos takes the rest of the text as the last
        // piece.
        piece = text_.substr(start_, end == std::string_view::npos ? end : end - start_);
        // For lines, a '\n' as the last byte ends the walk, so "a\nb\n" gives "a" and "b" with no
        // empty third line. For cells, "a," gives "a" and then "".
        done_ = end == std::string_view::npos || (delimiter_ == '\n' && end + 1 == text_.size());
        start_ = end + 1;
        if (delimiter_ == '\n') piece = without_carriage_return(piece);
        return true;
    }
    // Counts by consuming what is left from the current position, so next returns false
    // afterwards.
    std::size_t remaining() {
        std::size_t count = 0;
        for (std::string_view piece; next(piece);) ++count;
        return count;
    }

private:
    std::string_view text_;
    char delimiter_;
    std::size_t start_ = 0;
    bool done_;
};

struct Lines : Pieces {
    explicit Lines(std::string_view text) : Pieces(text, '\n') {}
};
struct Cells : Pieces {
    explicit Cells(std::string_view line) : Pieces(line, ',') {}
};

// Text from a file as a message may show it: control characters escaped, cut short, since
// a cell or a header can be megabytes long, and "" for nothing.
std::string shown(std::string_view text) {
    constexpr std::size_t most = 80;
    if (text.empty()) return "\"\"";
    if (text.size() <= most) return printable(text);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a lead byte and
    // excludes it. Example: a two-byte character at 79–80 gives cut = 79, which drops that
    // character whole.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;  // whole UTF-8 sequences
    return printable(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// shown already writes an empty text as "", so that text is not wrapped in quotes a second time.
std::string quoted(std::string_view text) { return text.empty() ? shown(text) : "\"" + shown(text) + "\""; }

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every byte that is not printable ASCII as \xNN.
std::string as_bytes(std::string_view text) {
    std::string out = "\"";
    for (const char c : text.substr(0, 80)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) out += c;
        else out += "\\x" + std::string{"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 0xFu]};
    }
    return out + (text.size() > 80 ? "\"... (" + std::to_string(text.size()) + " bytes)" : "\"");
}

std::optional<double> number(std::string_view cell) {
    double value = 0.0;
    const char* end = cell.data() + cell.size();
    const auto result = std::from_chars(cell.data(), end, value);
    // The whole cell must parse, so "", " 1" or "1.5x" fall back to comparing as text. from_chars
    // also reads "inf" and "nan", which agree handles below.
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

bool agree(std::string_view produced, std::string_view reference, double tolerance) {
    const std::optional<double> a = number(produced), b = number(reference);
    if (!a || !b) return produced == reference;
    // NaN agrees only with NaN, never with a number.
    if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
    // The equality test is needed for infinities: inf - inf is NaN, and the tolerance test fails
    // on NaN.
    return *a == *b || std::fabs(*a - *b) <= tolerance;
}

double tolerance_of(std::string_view column, const Tolerances& tolerances) {
    // The tolerance is chosen by the header name's prefix. Any other column, and the time column,
    // must be exactly equal.
    if (column.substr(0, 2) == "T(") return tolerances.temperature;
    if (column.substr(0, 2) == "Q(") return tolerances.load;
    return 0.0;
}

std::string within(double tolerance, const char* unit) {
    return tolerance > 0.0 ? "within " + csv_number(tolerance) + " " + unit : "exactly";
}

// The first difference between the two headers, or nothing.
std::optional<std::string> header_difference(std::string_view ours, std::string_view theirs) {
    if (ours == theirs) return std::nullopt;
    Cells a(ours), b(theirs);
    std::string_view x, y;
    // Columns are counted from 1, as the messages show them.
    for (std::size_t column = 1;; ++column) {
        const bool more_here = a.next(x), more_there = b.next(y);
        if (more_here && more_there && x == y) continue;
        // "T(a)" and "T(a)" with a zero-width space in it look the same: past ASCII, the bytes tell.
        if (more_here && more_there && !(ascii(x) && ascii(y)))
            return "the columns differ: column " + std::to_string(column) + " is " + as_bytes(x) + " here, " +
                   as_bytes(y) + " in the reference";
        if (more_here && more_there)
            return "the columns differ: column " + std::to_string(column) + " is " + quoted(x) + " here, " + quoted(y) +
                   " in the reference";
        // Each count is the columns already matched, plus the current cell if one was read, plus
        // the ones left. Example: "time,T(a),T(b)" against "time,T(a)" stops at column 3 with here
        // = 2+1+0 = 3 and there = 2+0+0 = 2, giving "ends before "T(b)"".
        const std::size_t here = column - 1 + more_here + a.remaining(), there = column - 1 + more_there + b.remaining();
        return "the columns differ: " + std::to_string(here) + " here, " + std::to_string(there) +
               " in the reference, which " + (more_there ? "goes on with " + quoted(y) : "ends before " + quoted(x));
    }
}

}  // namespace

std::string describe(const Tolerances& tolerances) {
    if (tolerances.temperature == 0.0 && tolerances.load == 0.0) return {};
    return "temperatures " + within(tolerances.temperature, "K") + ", loads " + within(tolerances.load, "W");
}

std::optional<std::string> compare_csv(const NextLine& produced, std::string_view reference,
                                       const Tolerances& tolerances) {
    Lines theirs(without_byte_order_mark(reference));
    std::string line;
    std::string_view header;
    const bool have_ours = produced(line), have_theirs = theirs.next(header);
    // A side without even a header counts as empty. When both are empty, the message names this
    // run's CSV.
    if (!have_ours || !have_theirs) return std::string(have_ours ? "the reference" : "this run's CSV") + " is empty";
    // Lines from NextLine may still carry a '\r' and, on the first line, a byte order mark. Both
    // are stripped here; the reference's mark was removed before splitting.
    if (auto difference = header_difference(without_carriage_return(without_byte_order_mark(line)), header))
        return difference;

    std::size_t line_number = 1;
    std::string_view row;
    for (;;) {
        const bool more_here = produced(line), more_there = theirs.next(row);
        ++line_number;
        std::string_view ours = without_carriage_return(line);
        if (!more_here && !more_there) return std::nullopt;
        // columns walks the header alongside the cells so each value gets its column's name and
        // tolerance.
        Cells a(ours), b(row), columns(header);
        std::string_view time, x, y, column;
        if (!more_here) {
            b.next(time);
            // 1 + remaining counts the reference row just read as well as those after it.
            return "this run has no rows from time " + shown(time) + " on: the reference has " +
                   std::to_string(1 + theirs.remaining()) + " more";
        }
        if (!more_there) {
            a.next(time);
            const std::string first = shown(time);
            std::size_t more = 1;
            while (produced(line)) ++more;
            return "the reference has no rows from time " + first + " on: this run has " + std::to_string(more) + " more";
        }
        const std::string at_line = "(line " + std::to_string(line_number) + ")";
        a.next(time);
        b.next(y);
        columns.next(column);
        // Times are compared as numbers with no tolerance, so "1" and "1.0" agree, but 1 and
        // 1.000001 do not.
        if (!agree(time, y, 0.0))
            return "the row times differ: " + shown(time) + " here, " + shown(y) + " in the reference " + at_line;
        while (true) {
            const bool cell_here = a.next(x), cell_there = b.next(y);
            columns.next(column);
            if (!cell_here || !cell_there) {
                // Both rows ended at the same cell, so this row agrees.
                if (cell_here == cell_there) break;
                // Fresh Cells recount each row from its start, because a and b are already partly
                // used.
                const std::size_t count_here = Cells(ours).remaining(), count_there = Cells(row).remaining();
                return "at time " + shown(time) + " the row has " + std::to_string(count_here) + " values here, " +
                       std::to_string(count_there) + " in the reference " + at_line;
            }
            if (!agree(x, y, tolerance_of(column, tolerances)))
                return "at time " + shown(time) + ", column " + shown(column) + ": " + shown(x) + " here, " + shown(y) +
                       " in the reference " + at_line;
        }
    }
}

std::optional<std::string> compare_csv(std::string_view produced, std::string_view reference,
                                       const Tolerances& tolerances) {
    // Wraps an in-memory text as a NextLine, copying each line into the caller's string.
    Lines lines(produced);
    return compare_csv(
        [&](std::string& line) {
            std::string_view next;
            if (!lines.next(next)) return false;
            line.assign(next);
            return true;
        },
        reference, tolerances);
}

std::optional<Reference> read_reference(const std::string& path, const Tolerances& tolerances, std::string& error) {
    Reference reference{path, {}, tolerances};
    if (!read_regular_file(path, "the reference", reference_size_max, reference.text, error)) return std::nullopt;
    return reference;
}

bool compare_with_reference(const Reference& reference, const std::string& csv_path, std::string& message) {
    const std::string name = printable(reference.path);
    // Binary mode keeps any '\r' for compare_csv to strip, so both line ends are handled the same
    // way.
    std::ifstream in(std::filesystem::u8path(csv_path), std::ios::binary);
    if (!in) {
        message = "cannot read " + printable(csv_path) + " back to compare it with " + name;
        return false;
    }
    const NextLine produced = [&](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
    const std::string tolerance = describe(reference.tolerances);
    const auto difference = compare_csv(produced, reference.text, reference.tolerances);
    // getline treats a read error like the end of the file, so bad() is checked only after the
    // comparison. A read error replaces any difference found.
    if (in.bad()) {
        message = "cannot read " + printable(csv_path) + " back to compare it with " + name;
        return false;
    }
    if (difference) {
        message = "the CSV differs from " + name + (tolerance.empty() ? "" : " (" + tolerance + ")") + ": " + *difference;
        return false;
    }
    message = "compared with " + name + ": the same" + (tolerance.empty() ? " value for value" : ", " + tolerance);
    return true;
}

}  // namespace zelhost
