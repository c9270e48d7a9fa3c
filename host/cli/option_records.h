// Command lines described by one record per option, from which come the parsing, --help
// and the options tables of docs/zelhost.md. zelhost's own options (cli/options.h) and
// those of its sweep subcommand (cli/sweep_options.h) are two such tables.
#pragma once

#include "run/outcome.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelhost {

template <class Target>
struct OptionRecordOf {
    const char* name;   // "--stop-time"
    const char* alias;  // another spelling ("-h"), or null
    const char* value;  // what the value is called ("SECONDS"); null for a switch
    // What it does, for --help and the docs; `code` in backquotes, which --help leaves out.
    const char* help;
    // Sets the option from its value (empty for a switch); the reason it cannot, or nothing.
    std::optional<std::string> (*set)(Target& options, const std::string& value);
    const char* needs;  // an option without which this one means nothing, or null
};

// The options a command line gave, or why it cannot be read.
template <class Target>
struct ParsedOf {
    std::optional<Target> options;
    std::string error;  // when options is empty: one line
};

// What a record says, whatever options it sets.
struct OptionText {
    const char* name;
    const char* alias;
    const char* value;
    const char* help;
    const char* needs;
};

template <class Target>
std::vector<OptionText> option_texts(const std::vector<OptionRecordOf<Target>>& records) {
    std::vector<OptionText> texts;
    for (const auto& r : records) texts.push_back({r.name, r.alias, r.value, r.help, r.needs});
    return texts;
}

// The record named name (or its alias), or -1.
int find_option(const std::vector<OptionText>& texts, const std::string& name);

// "unknown option ARGUMENT", with the option it most likely meant.
std::string unknown_option(const std::vector<OptionText>& texts, const std::string& argument,
                           const std::string& name);

// How an argument names an option and gives its value: the next argument or after '='.
// Takes the value, advancing i; the reason it cannot, or nothing.
std::optional<std::string> option_value(const OptionText& text, const std::vector<std::string>& arguments,
                                        std::size_t& i, std::string& value);

// The first option given without the one it needs, as "--x needs --y", or nothing.
std::optional<std::string> missing_need(const std::vector<OptionText>& texts, const std::set<std::string>& given);

// The options' lines of --help, wrapped to the width of a terminal.
std::string usage_entries(const std::vector<OptionText>& texts);

// The text of --help: head (the usage and what the program does), the options' lines and
// the exit statuses.
std::string usage_of(const std::string& head, const std::vector<OptionText>& texts, const ExitStatusMeaning* exits,
                     std::size_t exit_count);

// The options as a Markdown table.
std::string markdown_options_table(const std::vector<OptionText>& texts);

// Sets options from the arguments by their records, and collects the other arguments;
// "--" ends the options. The names of the options given go to given. The reason the
// arguments cannot be read, or nothing.
template <class Target>
std::optional<std::string> parse_by_records(const std::vector<OptionRecordOf<Target>>& records,
                                            const std::vector<std::string>& arguments, Target& options,
                                            std::vector<std::string>& positional, std::set<std::string>& given) {
    const std::vector<OptionText> texts = option_texts(records);
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        const int found = find_option(texts, name);
        if (found < 0) return unknown_option(texts, argument, name);
        std::string value;
        if (auto problem = option_value(texts[found], arguments, i, value)) return problem;
        if (const auto problem = records[found].set(options, value)) return name + " " + *problem;
        given.insert(records[found].name);
    }
    return std::nullopt;
}

// A command line of options and one file (file_kind: "model file"): the options by their
// records, then the file, unless needs_no_file(options) (--help). The reason the arguments
// cannot be read, or nothing.
template <class Target, class NeedsNoFile>
std::optional<std::string> parse_command_line(const std::vector<OptionRecordOf<Target>>& records,
                                              const std::vector<std::string>& arguments, Target& options,
                                              const std::string& file_kind, NeedsNoFile needs_no_file,
                                              std::string& file) {
    std::vector<std::string> positional;
    std::set<std::string> given;
    if (auto problem = parse_by_records(records, arguments, options, positional, given)) return problem;
    if (needs_no_file(options)) return std::nullopt;
    if (positional.size() != 1) return (positional.empty() ? "no " : "more than one ") + file_kind + " given";
    file = positional[0];
    return missing_need(option_texts(records), given);
}

}  // namespace zelhost
