/*
 * Turns a table of OptionText records into the pieces a command line needs. It looks options up by
 * name or alias, suggests a name when one is unknown, and takes a value either after '=' or from
 * the next argument. It also reports an option given without the option it needs, and renders the
 * help both wrapped for a terminal and as a Markdown table. The alias, value and needs fields may
 * be null, and each function checks for that before using them.
 */
#include "cli/option_records.h"

#include "text/nearest.h"

#include <algorithm>

namespace zelhost {

namespace {

// Help text marks code with backquotes for Markdown. The terminal form drops them, while
// markdown_options_table keeps them.
std::string without_backquotes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
}

// For example, name "--out", alias "-o" and value "FILE" give "--out, -o FILE".
std::string synopsis(const OptionText& text) {
    std::string out = text.name;
    if (text.alias != nullptr) out += std::string(", ") + text.alias;
    if (text.value != nullptr) out += std::string(" ") + text.value;
    return out;
}

// The help of an option, after a column of its names, wrapped to the width of a terminal.
std::string usage_entry(const OptionText& record) {
    // The help starts at column 27; a synopsis too long for that puts the help on the next line,
    // indented to the same column.
    constexpr std::size_t column = 27, width = 92;
    std::string help = without_backquotes(record.help);
    if (record.needs != nullptr) help = std::string("with ") + record.needs + ": " + help;
    std::string text = "  " + synopsis(record);
    text += text.size() + 1 < column ? std::string(column - text.size(), ' ') : "\n" + std::string(column, ' ');
    // text.size() - line_start is always the length of the current line: it is 0 after padding, or
    // just past the newline otherwise.
    std::size_t line_start = text.size() - column;
    for (std::size_t at = 0; at < help.size();) {
        std::size_t end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(at, end - at);
        // The first word on a line is never wrapped, so a word wider than the line overflows
        // instead of looping.
        const bool first = text.size() - line_start == column;
        if (!first && text.size() - line_start + 1 + word.size() > width) {
            text += "\n" + std::string(column, ' ');
            line_start = text.size() - column;
        } else if (!first) {
            text += ' ';
        }
        text += word;
        // Skipping end + 1 steps past the single space that ended the word.
        at = end + 1;
    }
    return text + "\n";
}

}  // namespace

// Returns the index of the first record whose name or alias matches, or -1 when none does.
int find_option(const std::vector<OptionText>& texts, const std::string& name) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (name == texts[i].name || (texts[i].alias != nullptr && name == texts[i].alias)) return static_cast<int>(i);
    return -1;
}

// The option a misspelt name most likely meant: the only one it begins, or the nearest.
std::string unknown_option(const std::vector<OptionText>& texts, const std::string& argument,
                           const std::string& name) {
    std::vector<std::string> names;
    std::vector<std::string> begun;
    std::string extended;  // the longest option that name is with a word added: --csv of --csv-file
    for (const OptionText& text : texts) {
        const std::string option = text.name;
        names.push_back(option);
        // Only names of four or more characters count as a start. "--cs" begins both "--csv" and
        // "--csv-file", so it falls back to nearest.
        if (name.size() >= 4 && option.compare(0, name.size(), name) == 0) begun.push_back(option);
        // For "--csv-foo", "--csv" matches: the name is longer, starts with it, and has '-' right
        // after it.
        if (name.size() > option.size() + 1 && name.compare(0, option.size(), option) == 0 &&
            name[option.size()] == '-' && option.size() > extended.size())
            extended = option;
    }
    std::optional<std::string> meant = begun.size() == 1 ? begun[0] : nearest(name, names);
    // The extended option is offered only when neither a unique start nor nearest gives an answer.
    if (!meant && !extended.empty()) meant = extended;
    std::string error = "unknown option " + argument;
    if (meant) error += "; did you mean " + *meant + "?";
    return error;
}

std::optional<std::string> option_value(const OptionText& text, const std::vector<std::string>& arguments,
                                        std::size_t& i, std::string& value) {
    // Returns an error text, or nothing on success. When the value is the next argument, i is
    // advanced so the caller skips it.
    const std::string& argument = arguments[i];
    // The split is at the first '=', so "--out=a=b" gives the value "a=b", and "--out=" gives an
    // empty value.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (text.value == nullptr) {
        if (equals != std::string::npos) return name + " takes no value";
    } else if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
    } else {
        return name + " needs a value";
    }
    return std::nullopt;
}

// given holds primary names, not aliases. The first record in table order that lacks its needed
// option is reported.
std::optional<std::string> missing_need(const std::vector<OptionText>& texts, const std::set<std::string>& given) {
    for (const OptionText& text : texts)
        if (text.needs != nullptr && given.count(text.name) != 0 && given.count(text.needs) == 0)
            return std::string(text.name) + " needs " + text.needs;
    return std::nullopt;
}

std::string usage_entries(const std::vector<OptionText>& texts) {
    std::string out;
    for (const OptionText& text : texts) out += usage_entry(text);
    return out;
}

std::string usage_of(const std::string& head, const std::vector<OptionText>& texts, const ExitStatusMeaning* exits,
                     std::size_t exit_count) {
    // exits points to exit_count entries, which are listed after the option entries.
    std::string text = head + usage_entries(texts) + "\nExit status:\n";
    for (std::size_t i = 0; i < exit_count; ++i)
        text += "  " + std::to_string(exits[i].status) + "  " + exits[i].meaning + "\n";
    return text;
}

std::string markdown_options_table(const std::vector<OptionText>& texts) {
    std::string table = "| option | meaning |\n| --- | --- |\n";
    for (const OptionText& text : texts) {
        std::string help = text.help;
        if (text.needs != nullptr) help = std::string("with `") + text.needs + "`: " + help;
        std::string escaped;
        // An unescaped '|' would end the table cell early.
        for (char c : help) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
        table += "| `" + synopsis(text) + "` | " + escaped + " |\n";
    }
    return table;
}

}  // namespace zelhost
