/*
 * Tests the command line and the text built from its records. parse_options is checked in two
 * ways: accepted argument lists, each with a check on the fields of Options it is about, and
 * refused lists, each with the exact error text. The docs file must hold the options tables and
 * exit-status rows generated from the same records that usage_text prints. The file also tests
 * gnuplot_quoted and gnuplot_script, so that outside text cannot add a script line, and printable,
 * which escapes what a terminal would act on.
 */
#include "cli/options.h"
#include "cli/sweep_options.h"
#include "plot/gnuplot_script.h"
#include "run/outcome.h"
#include "sweep/sweep_file.h"
#include "text/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zelhost {
namespace {

TEST(CommandLine, ReadsOptionsInEitherForm) {
    // Each case pairs an argument list with a check that looks only at the fields that list is
    // meant to set.
    const struct {
        std::vector<std::string> arguments;
        std::function<void(const Options&)> check;
    } cases[] = {
        {{"plate.toml"},
         [](const Options& o) {
             EXPECT_EQ(o.model, "plate.toml");
             // The CSV name comes from the model's: "plate.toml" gives "plate.csv", and the next
             // case shows the directory is dropped and only the last extension is replaced
             // ("models/a.b.toml" gives "a.b.csv").
             EXPECT_EQ(o.csv, "plate.csv");
             EXPECT_TRUE(o.module.empty() && o.gnuplot.empty() && !o.quiet && !o.check && !o.trace_services);
             // Neither tests true unless it is given on the command line.
             EXPECT_FALSE(o.stop_time || o.output_interval);
             EXPECT_EQ(o.call_timeout, 60.0) << "a hang ends by default";
         }},
        {{"models/a.b.toml"}, [](const Options& o) { EXPECT_EQ(o.csv, "a.b.csv"); }},
        {{"--module", "m.so", "--csv=out/r.csv", "m.toml", "--gnuplot", "r.gp", "--trace-services", "--quiet"},
         [](const Options& o) {
             // Valued options take their value as the next argument or after '=', and the model
             // file may come before, between or after them.
             EXPECT_EQ(o.model, "m.toml");
             EXPECT_EQ(o.module, "m.so");
             EXPECT_EQ(o.csv, "out/r.csv");
             EXPECT_EQ(o.gnuplot, "r.gp");
             // The image sits beside the script with the image format's extension, svg unless
             // --image-format says otherwise.
             EXPECT_EQ(image_path(o), "r.svg");
             EXPECT_TRUE(o.trace_services && o.quiet);
         }},
        {{"m.toml", "--stop-time", "3600", "--output-interval=0.5", "--call-timeout", "2.5e1", "--check"},
         [](const Options& o) {
             EXPECT_EQ(o.stop_time, 3600.0);
             EXPECT_EQ(o.output_interval, 0.5);
             // "2.5e1" reads as 25, so exponents are accepted.
             EXPECT_EQ(o.call_timeout, 25.0);
             EXPECT_TRUE(o.check);
         }},
        {{"m.toml", "--csv", "-", "--gnuplot", "p/run.gp", "--image-format", "png"},
         [](const Options& o) {
             // A "-" that follows --csv is taken as its value, not as an option. In the next case
             // "--" ends the options, so "-odd.toml" is the model file.
             EXPECT_EQ(o.csv, "-");
             EXPECT_EQ(image_path(o), "p/run.png");
         }},
        {{"--", "-odd.toml"}, [](const Options& o) { EXPECT_EQ(o.csv, "-odd.csv"); }},
        {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
        {{"m.toml", "--compare", "ref.csv", "--tolerance=0.25"},
         [](const Options& o) {
             EXPECT_EQ(o.compare, "ref.csv");
             EXPECT_EQ(o.tolerance, 0.25);
         }},
        {{"m.toml", "--compare", "ref.csv", "--load-tolerance", "0.5", "--temperature-tolerance=1e-3"},
         [](const Options& o) {
             // The per-kind tolerances set their own fields; the common tolerance stays 0 when
             // only they are given.
             EXPECT_EQ(o.tolerance, 0.0);
             EXPECT_EQ(o.temperature_tolerance, 1e-3);
             EXPECT_EQ(o.load_tolerance, 0.5);
         }},
    };
    // ASSERT stops at the first list that fails to parse and shows the parser's own error.
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        c.check(*parsed.options);
    }
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::string> arguments;
        // The exact message. Near misses get a suggestion: a misspelling ("--outptu-interval"),
        // one dash ("-quiet"), a prefix ("--comp") or a longer name ("--module-path") each point
        // at the option they resemble.
        const char* error;
    } cases[] = {
        {{}, "no model file given"},
        {{"a.toml", "b.toml"}, "more than one model file given"},
        {{"a.toml", "--module"}, "--module needs a value"},
        {{"a.toml", "--csv="}, "--csv needs a value"},
        {{"a.toml", "--plot", "x"}, "unknown option --plot"},
        {{"a.toml", "--outptu-interval=5"}, "unknown option --outptu-interval=5; did you mean --output-interval?"},
        {{"a.toml", "--modul", "m.so"}, "unknown option --modul; did you mean --module?"},
        {{"a.toml", "-quiet"}, "unknown option -quiet; did you mean --quiet?"},
        {{"a.toml", "--comp", "r.csv"}, "unknown option --comp; did you mean --compare?"},
        {{"a.toml", "--csv-file", "r.csv"}, "unknown option --csv-file; did you mean --csv?"},
        {{"a.toml", "--module-path=m.so"}, "unknown option --module-path=m.so; did you mean --module?"},
        {{"a.toml", "--trace-services=yes"}, "--trace-services takes no value"},
        {{"a.toml", "--gnuplot", "run.svg"}, "--gnuplot names the script, not the image: run.svg ends in .svg"},
        {{"a.toml", "--gnuplot", "r.png", "--image-format=png"},
         "--gnuplot names the script, not the image: r.png ends in .png"},
        {{"a.toml", "--image-format", "png"}, "--image-format needs --gnuplot"},
        {{"a.toml", "--gnuplot", "r.gp", "--image-format", "pdf"}, "--image-format takes svg or png, not pdf"},
        {{"a.toml", "--stop-time", "0"}, "--stop-time takes a number of seconds > 0, not 0"},
        {{"a.toml", "--output-interval", "1s"}, "--output-interval takes a number of seconds > 0, not 1s"},
        {{"a.toml", "--call-timeout", "inf"}, "--call-timeout takes a number of seconds > 0, not inf"},
        {{"a.toml", "--tolerance", "0.1"}, "--tolerance needs --compare"},
        {{"a.toml", "--compare", "r.csv", "--tolerance", "-1"}, "--tolerance needs a number of 0 or more, not -1"},
        {{"a.toml", "--compare", "r.csv", "--tolerance", "0.1K"}, "--tolerance needs a number of 0 or more, not 0.1K"},
        {{"a.toml", "--load-tolerance", "0.1"}, "--load-tolerance needs --compare"},
        {{"a.toml", "--compare", "r.csv", "--temperature-tolerance", "nan"},
         "--temperature-tolerance needs a number of 0 or more, not nan"},
    };
    // A refused list yields no options, and the error must match character for character.
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The options table of docs/zelhost.md is the option records, as --help is.
TEST(CommandLine, TheDocsListEveryOptionAndExitStatusAsTheRecordsDo) {
    // Binary mode keeps the file's line ends as written, so the finds below see its bytes on every
    // target.
    std::ifstream in(ZELHOST_DOCS_DIR "/zelhost.md", std::ios::binary);
    const std::string docs{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty string means the file was missing or unreadable, and every find below would then
    // prove nothing.
    ASSERT_FALSE(docs.empty());
    // The whole generated table must appear verbatim, so any change to an option record needs the
    // docs changed to match.
    EXPECT_NE(docs.find(options_table()), std::string::npos) << "docs/zelhost.md's options table should be:\n"
                                                             << options_table();
    for (const ExitStatusMeaning& exit : exit_status_meanings) {
        // A status of 2 with meaning m must appear as the row "| 2 | m |".
        const std::string row = "| " + std::to_string(exit.status) + " | " + exit.meaning + " |";
        EXPECT_NE(docs.find(row), std::string::npos) << "docs/zelhost.md lacks the exit status row " << row;
    }
    const std::string usage = usage_text();
    // Each record's name must appear in --help indented by two spaces.
    for (const OptionRecord& record : option_records)
        EXPECT_NE(usage.find(std::string("  ") + record.name), std::string::npos) << record.name;
    EXPECT_NE(docs.find(sweep_options_table()), std::string::npos) << "docs/zelhost.md's sweep options table should be:\n"
                                                                   << sweep_options_table();
    for (const ExitStatusMeaning& exit : sweep_exit_status_meanings) {
        const std::string row = "| " + std::to_string(exit.status) + " | " + exit.meaning + " |";
        EXPECT_NE(docs.find(row), std::string::npos) << "docs/zelhost.md lacks the sweep's exit status row " << row;
    }
    // The replay's statuses are checked the same way as the run's and the sweep's.
    for (const ExitStatusMeaning& exit : replay_exit_status_meanings) {
        const std::string row = "| " + std::to_string(exit.status) + " | " + exit.meaning + " |";
        EXPECT_NE(docs.find(row), std::string::npos) << "docs/zelhost.md lacks the replay's exit status row " << row;
    }
}

// A hang ends by default; --help says after how long, and which option changes that.
TEST(CommandLine, HelpGivesTheDefaultLimitsOfACallAndOfACase) {
    // As one line: --help wraps its text.
    const auto flat = [](const std::string& text) {
        // Newlines become spaces, and a space or newline at the start or after a space is dropped.
        // For example "a\n  b" becomes "a b", so a phrase split by wrapping can be found whole.
        std::string one;
        for (char c : text)
            if (!(c == ' ' || c == '\n') || (!one.empty() && one.back() != ' ')) one += c == '\n' ? ' ' : c;
        return one;
    };
    // The default of 60 s and the option that changes it must be stated together.
    EXPECT_NE(flat(usage_text()).find("--call-timeout SECONDS end the run when one call of the module takes longer "
                                      "(default: 60;"),
              std::string::npos)
        << usage_text();
    EXPECT_NE(flat(sweep_usage_text()).find("case_timeout (default 3600 s) is ended"), std::string::npos)
        << sweep_usage_text();
    EXPECT_NE(flat(sweep_usage_text()).find("call_timeout (default 60 s, zelhost's --call-timeout)"), std::string::npos)
        << sweep_usage_text();
    // The constant must match the 3600 s that the sweep's help states.
    EXPECT_EQ(default_case_timeout, 3600.0);
}

TEST(GnuplotScript, QuotesTextSoThatNothingInItIsCode) {
    // The text is put in single quotes, and each quote inside is doubled, so "it's" becomes
    // 'it''s' and nothing in it can close the string.
    EXPECT_EQ(gnuplot_quoted("/tmp/run.csv"), "'/tmp/run.csv'");
    EXPECT_EQ(gnuplot_quoted("it's'; system('rm x')"), "'it''s''; system(''rm x'')'");
    EXPECT_EQ(gnuplot_quoted("C:\\runs\\new"), "'C:\\runs\\new'") << "backslashes are not escapes in single quotes";
    // The newline, carriage return, ESC and the byte that is not UTF-8 each become '?', so quoted
    // text can never end a line and start another, such as one beginning with gnuplot's shell
    // escape '!'.
    EXPECT_EQ(gnuplot_quoted("a\n!rm -rf x\r\x1b[2J\xff"), "'a?!rm -rf x??[2J?'") << "no line of the script ends early";
    // Valid UTF-8 passes through unchanged.
    EXPECT_EQ(gnuplot_quoted("Kühler"), "'Kühler'");
}

// One node "a", its temperature in the CSV and, with a load column, its load.
Model one_node(double end_time, bool load_column) {
    Model model;
    model.nodes.emplace_back();
    model.nodes[0].name = "a";
    model.run.end_time = end_time;
    // The same output step serves every script built in the tests below.
    model.run.output_step = 60.0;
    model.run.csv_temperatures = {0};
    if (load_column) model.run.csv_loads = {0};
    return model;
}

TEST(GnuplotScript, NoTextFromOutsideAddsALine) {
    const Model model = one_node(7200.0, true);
    const auto lines = [&](const std::string& name, const std::string& csv) {
        const std::string script = gnuplot_script(model, name, csv, "p.svg", ImageFormat::svg);
        // No line of the script may begin with '!', which gnuplot runs as a shell command.
        EXPECT_EQ(script.find("\n!"), std::string::npos);
        return std::count(script.begin(), script.end(), '\n');
    };
    // The line count must be the same as with plain names, so newlines in the model or CSV name
    // add no line.
    EXPECT_EQ(lines("m\n!touch pwned\n.toml", "r\r\n!rm x.csv"), lines("plain.toml", "r.csv"));
}

TEST(GnuplotScript, DrawsTheImageFormatAsked) {
    const Model model = one_node(3.0 * 3600.0, false);
    const std::string script = gnuplot_script(model, "m.toml", "r.csv", "p.png", ImageFormat::png);
    // Asking for png picks the pngcairo terminal, and the output path is quoted like any other
    // text.
    EXPECT_NE(script.find("set terminal pngcairo"), std::string::npos);
    EXPECT_NE(script.find("set output 'p.png'"), std::string::npos);
}

TEST(PrintableText, EscapesWhatATerminalWouldObey) {
    const struct {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"plain Kühler 20 °C", "plain Kühler 20 °C"},
        {"a\nb\tc\r", "a\\nb\\tc\\r"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"\xc2\x9b" "31m", "\\u009b31m"},          // C1 control, as UTF-8
        {"\xff\xc3(", "\\xff\\xc3("},             // not UTF-8
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},   // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.raw), c.shown) << c.raw;
}

}  // namespace
}  // namespace zelhost
