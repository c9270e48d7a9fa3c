#include "model/model_tables.h"

#include "model/model_input.h"
#include "text/format.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

namespace zelhost {

namespace {

// Longer than any row of a table needs; beyond it the file is no table, and a reader that
// grew its buffer to fit would take memory without bound.
constexpr std::size_t line_max = 1u << 20;

struct TableSpec {
    const char* kind;  // as messages name the table: "node table"
    std::array<const char*, 5> columns;
    std::size_t required;  // the first this many columns must be there
};

// The columns of each kind of table.
const TableSpec node_table{"node", {"name", "temperature", "capacitance", "boundary", nullptr}, 2};
const TableSpec conductor_table{"conductor", {"a", "b", "conductance", nullptr, nullptr}, 3};
const TableSpec radiation_table{"radiation", {"a", "b", "area", "emissivity", "view_factor"}, 4};
const TableSpec load_table{"load", {"node", "power", nullptr, nullptr, nullptr}, 2};

const TableSpec& spec_of(TableKind kind) {
    static const TableSpec specs[] = {
#define ZELHOST_TABLE_SPEC(kind) kind##_table,
        ZELHOST_TABLE_KINDS(ZELHOST_TABLE_SPEC)
#undef ZELHOST_TABLE_SPEC
    };
    return specs[static_cast<int>(kind)];
}

// Lines of a file, without their ends (LF or CR LF), read through one buffer.
class Lines {
public:
    Lines(std::FILE* file, const std::string& path) : file_(file), path_(path), buffer_(line_max) {}

    bool next(std::string_view& line) {
        for (;;) {
            const char* start = buffer_.data() + begin_;
            if (const void* end = std::memchr(start, '\n', end_ - begin_)) {
                const std::size_t length = static_cast<const char*>(end) - start;
                take(line, length, length + 1);
                return true;
            }
            if (at_end_) {
                if (begin_ == end_) return false;
                take(line, end_ - begin_, end_ - begin_);
                return true;
            }
            std::memmove(buffer_.data(), start, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            if (end_ == buffer_.size())
                throw ModelError{path_, number_ + 1, 1,
                                  "a line longer than " + std::to_string(line_max >> 20) + " MiB: this is no table"};
            const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            end_ += got;
            if (got == 0) {
                if (std::ferror(file_))
                    throw ModelError{path_, 0, 0, std::string("cannot read the file: ") + std::strerror(errno)};
                at_end_ = true;
            }
        }
    }

    int number() const { return number_; }

    // About how many lines a file of this many bytes holds, from what the buffer holds of it:
    // exact when that is the whole file. Rows later in a table are no shorter than the first
    // (their names count higher), so this errs high; an eighth more covers the rest.
    std::size_t lines_in(std::uintmax_t file_bytes) const {
        std::size_t lines = 0;
        for (const char* p = buffer_.data(); (p = static_cast<const char*>(std::memchr(p, '\n', buffer_.data() + end_ - p)));
             ++p)
            ++lines;
        if (at_end_ || end_ == 0 || file_bytes <= end_) return lines + 1;
        const double estimate = static_cast<double>(file_bytes) / static_cast<double>(end_) * lines * 1.125 + 16;
        // A file that claims more (a sparse one) grows its lists as it is read instead.
        return static_cast<std::size_t>(std::min(estimate, 16e6));
    }

private:
    void take(std::string_view& line, std::size_t length, std::size_t used) {
        line = std::string_view(buffer_.data() + begin_, length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        begin_ += used;
        ++number_;
    }

    std::FILE* file_;
    const std::string& path_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
    int number_ = 0;
};

struct Field {
    std::string_view text;  // blanks around it removed, quotes undone
    std::size_t offset;     // where it starts in the line
};

bool blank(char c) { return c == ' ' || c == '\t'; }

class TableReader {
public:
    TableReader(TableKind kind, const std::string& path, TableTarget& target)
        : kind_(kind), spec_(spec_of(kind)), path_(path), target_(target), model_(target.model()) {
        for (std::size_t c = 0; c < spec_.columns.size(); ++c)
            if (spec_.columns[c]) labels_[c] = in_quotes(spec_.columns[c]);
    }

    void read(std::FILE* file, std::uintmax_t file_bytes) {
        Lines lines(file, path_);
        bool header = true;
        while (lines.next(line_)) {
            line_number_ = lines.number();
            // The byte order mark spreadsheets write; columns count from after it, as editors show them.
            if (line_number_ == 1 && line_.substr(0, 3) == "\xEF\xBB\xBF") line_.remove_prefix(3);
            row_is_named_ = false;
            if (line_.find_first_not_of(" \t") == std::string_view::npos) continue;
            split();
            if (header) {
                read_header();
                header = false;
                // The model's lists made to size at once: growing them would copy each, and
                // hold the old and the new one together at the end.
                reserve(lines.lines_in(file_bytes));
            } else {
                read_row();
            }
        }
        if (header) fail_at(0, 0, table() + ": the file is empty; its first line must name the columns");
    }

private:
    // Splits line_ at commas into fields_; a field in double quotes may hold commas, and
    // "" stands for one quote in it.
    void split() {
        fields_.clear();
        if (!unquoted_.empty()) unquoted_.clear();  // a deque's clear costs even when empty
        std::size_t i = 0;
        for (;;) {
            while (i < line_.size() && blank(line_[i])) ++i;
            const std::size_t start = i;
            if (i < line_.size() && line_[i] == '"') {
                std::string text;
                for (++i;; ++i) {
                    if (i >= line_.size()) fail_at_offset(start, "a quoted field must end on its line");
                    if (line_[i] == '"') {
                        if (i + 1 < line_.size() && line_[i + 1] == '"') {
                            text += '"';
                            ++i;
                        } else {
                            break;
                        }
                    } else {
                        text += line_[i];
                    }
                }
                for (++i; i < line_.size() && blank(line_[i]);) ++i;
                if (i < line_.size() && line_[i] != ',') fail_at_offset(i, "text after a quoted field's closing quote");
                unquoted_.push_back(std::move(text));
                fields_.push_back({unquoted_.back(), start});
            } else {
                const std::size_t comma = std::min(line_.find(',', i), line_.size());
                std::size_t end = comma;
                while (end > start && blank(line_[end - 1])) --end;
                fields_.push_back({line_.substr(start, end - start), start});
                i = comma;
            }
            if (i >= line_.size()) return;
            ++i;  // past the comma
        }
    }

    void read_header() {
        column_of_.fill(none);
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            std::size_t c = 0;
            while (c < spec_.columns.size() && spec_.columns[c] && fields_[f].text != spec_.columns[c]) ++c;
            if (c == spec_.columns.size() || !spec_.columns[c])
                fail_at(fields_[f], "unknown column " + in_quotes(printable(fields_[f].text)));
            if (column_of_[c] != none) fail_at(fields_[f], "column " + in_quotes(spec_.columns[c]) + " given twice");
            column_of_[c] = f;
        }
        header_fields_ = fields_.size();
        for (std::size_t c = 0; c < spec_.required; ++c)
            if (column_of_[c] == none)
                fail_at_offset(0, "the first line names no " + in_quotes(spec_.columns[c]) +
                                      " column; it must name the columns");
    }

    // Memory that cannot be had now is no fault: the lists then grow as the rows come.
    void reserve(std::size_t rows) try {
        const auto more = [rows](auto& list) { list.reserve(list.size() + rows); };
        switch (kind_) {
            case TableKind::node: return target_.reserve_nodes(rows);
#define ZELHOST_RESERVE(kind) \
    case TableKind::kind: return more(model_.ZELHOST_COUPLING_LIST(kind));
            ZELHOST_COUPLING_KINDS(ZELHOST_RESERVE)
#undef ZELHOST_RESERVE
            case TableKind::load: return more(model_.loads);
        }
    } catch (const std::bad_alloc&) {
    }

    void read_row() {
        if (fields_.size() != header_fields_) {
            const std::size_t at = fields_.size() > header_fields_ ? fields_[header_fields_].offset : line_.size();
            fail_at_offset(at, "the row has " + std::to_string(fields_.size()) + " fields, the first line " +
                                   std::to_string(header_fields_) + " columns");
        }
        switch (kind_) {
#define ZELHOST_READ_ROW(kind) \
    case TableKind::kind: return read_##kind();
            ZELHOST_TABLE_KINDS(ZELHOST_READ_ROW)
#undef ZELHOST_READ_ROW
        }
    }

    void read_node() {
        Node node;
        const Field& name = required(0);
        if (name_problem(name.text, "node", std::numeric_limits<std::size_t>::max()))
            fail_at(name, *name_problem(printable(name.text), "node", std::numeric_limits<std::size_t>::max()));
        node.name = std::string(name.text);
        row_is_named_ = true;
        node.boundary = flag(3);
        node.initial_temperature = number(required(1), 1);
        if (const auto problem = temperature_problem("'temperature'", node.initial_temperature))
            fail_at(required(1), *problem);
        node.boundary_temperature = Profile::constant(node.initial_temperature);
        const Field* capacitance = present(2);
        if (node.boundary) {
            if (capacitance) node.capacitance = number(*capacitance, 2);
        } else {
            node.capacitance = number(required(2), 2);
            if (const auto problem = capacitance_problem(node.capacitance)) fail_at(*capacitance, *problem);
        }
        target_.add_node(std::move(node), place(name), place(capacitance ? *capacitance : name));
    }

    // Columns 0 and 1 name the two nodes; the messages then name the coupling.
    std::pair<std::size_t, std::size_t> pair() {
        const std::size_t a = node_reference(0), b = node_reference(1);
        if (a == b) fail_at(required(0), self_coupling_message(model_.nodes[a].name));
        row_is_named_ = true;
        return {a, b};
    }

    void read_conductor() {
        LinearConductor c;
        std::tie(c.a, c.b) = pair();
        c.conductance = checked(2, positive_problem);
        model_.conductors.push_back(std::move(c));
    }

    void read_radiation() {
        RadiativeConductor r;
        std::tie(r.a, r.b) = pair();
        r.area = checked(2, positive_problem);
        r.emissivity = checked(3, fraction_problem);
        if (present(4)) r.view_factor = checked(4, fraction_problem);
        model_.radiation.push_back(r);
    }

    void read_load() {
        HeatLoad load;
        load.node = node_reference(0);
        if (model_.nodes[load.node].boundary) fail_at(required(0), boundary_load_message(model_.nodes[load.node].name));
        load.power = Profile::constant(number(required(1), 1));
        model_.loads.push_back(std::move(load));
    }

    std::size_t node_reference(std::size_t column) {
        const Field& name = required(column);
        const auto node = target_.node_named(name.text);
        if (!node) fail_at(name, "unknown node " + in_quotes(printable(name.text)));
        return *node;
    }

    const Field* present(std::size_t column) const {
        const std::size_t f = column_of_[column];
        return f == none || fields_[f].text.empty() ? nullptr : &fields_[f];
    }

    const Field& required(std::size_t column) const {
        if (const Field* field = present(column)) return *field;
        const std::size_t f = column_of_[column];
        fail_at_offset(f == none ? 0 : fields_[f].offset, "missing " + label(column));
    }

    const std::string& label(std::size_t column) const { return labels_[column]; }

    double number(const Field& field, std::size_t column) const {
        std::string_view text = field.text;
        if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
        double v = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // A row holds numbers only: a table of points would need a syntax of its own in a
        // field, and the entries that take one are few enough for the model file.
        if (!text.empty() && text[0] == '[')
            fail_at(field, label(column) + " must be a number: a table of points is given in a [[" + spec_.kind +
                               "]] entry of the model file, not in a CSV table");
        if (error != std::errc() || end != text.data() + text.size())
            fail_at(field, label(column) + " must be a number, got " + in_quotes(printable(field.text)));
        if (!std::isfinite(v)) fail_at(field, label(column) + " must be a finite number");
        return v;
    }

    double checked(std::size_t column, Problem (*check)(std::string_view, double)) const {
        const Field& field = required(column);
        const double v = number(field, column);
        if (const auto problem = check(label(column), v)) fail_at(field, *problem);
        return v;
    }

    bool flag(std::size_t column) const {
        const Field* field = present(column);
        if (!field) return false;
        if (field->text == "true") return true;
        if (field->text == "false") return false;
        fail_at(*field, label(column) + " must be true or false, got " + in_quotes(printable(field->text)));
    }

    std::string table() const { return std::string(spec_.kind) + " table"; }

    // Columns count characters, as the model file's do.
    int column_at(std::size_t offset) const {
        int column = 1;
        for (std::size_t i = 0; i < offset && i < line_.size(); ++i)
            column += (static_cast<unsigned char>(line_[i]) & 0xC0u) != 0x80u;
        return column;
    }

    Place place(const Field& field) const { return Place{&path_, line_number_, column_at(field.offset)}; }

    [[noreturn]] void fail_at(int line, int column, const std::string& message) const {
        throw ModelError{path_, line, column, message};
    }
    // Messages start with what the row is: "node table" until its name is read, then
    // "node 'p12'" or "conductor 'a'-'b'".
    std::string what() const {
        if (!row_is_named_) return table();
        const Field& a = fields_[column_of_[0]];
        if (kind_ == TableKind::node) return "node " + in_quotes(a.text);
        return std::string(spec_.kind) + " " + in_quotes(a.text) + "-" + in_quotes(fields_[column_of_[1]].text);
    }

    [[noreturn]] void fail_at_offset(std::size_t offset, const std::string& problem) const {
        fail_at(line_number_, column_at(offset), what() + ": " + problem);
    }
    [[noreturn]] void fail_at(const Field& field, const std::string& problem) const {
        fail_at_offset(field.offset, problem);
    }

    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    TableKind kind_;
    const TableSpec& spec_;
    const std::string& path_;
    TableTarget& target_;
    Model& model_;
    std::string_view line_;
    int line_number_ = 0;
    std::vector<Field> fields_;
    std::deque<std::string> unquoted_;
    std::array<std::string, 5> labels_;  // the columns' names as messages quote them
    std::array<std::size_t, 5> column_of_{};
    std::size_t header_fields_ = 0;
    bool row_is_named_ = false;  // its name, or the two nodes it couples, are read and good
};

}  // namespace

void read_table(TableKind kind, const std::string& path, TableTarget& target) {
    const InputFile file = open_model_input(path);
    if (!file) throw ModelError{path, 0, 0, std::string("cannot open the table: ") + std::strerror(errno)};
    std::error_code failure;
    const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::u8path(path), failure);
    TableReader(kind, path, target).read(file.get(), failure ? 0 : bytes);
}

}  // namespace zelhost
