#include "cli/options.hpp"
#include "plot/gnuplot_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelhost {
namespace {

struct GoodLine {
    std::vector<std::string> arguments;
    Options expected;
};

TEST(CommandLine, ReadsOptionsInEitherForm) {
    const GoodLine cases[] = {
        {{"plate.toml"}, {"plate.toml", "", "plate.csv", "", false, false}},
        {{"models/a.b.toml"}, {"models/a.b.toml", "", "a.b.csv", "", false, false}},
        {{"--module", "m.so", "--csv=out/r.csv", "m.toml", "--gnuplot", "r.gp", "--trace-services"},
         {"m.toml", "m.so", "out/r.csv", "r.gp", true, false}},
        {{"--", "-odd.toml"}, {"-odd.toml", "", "-odd.csv", "", false, false}},
        {{"--help"}, {"", "", "", "", false, true}},
        {{"m.toml", "--compare", "ref.csv", "--tolerance=0.25"}, {"m.toml", "", "m.csv", "", false, false, "ref.csv", 0.25}},
    };
    for (const GoodLine& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        const Options& o = *parsed.options;
        EXPECT_EQ(o.model, c.expected.model);
        EXPECT_EQ(o.module, c.expected.module);
        EXPECT_EQ(o.csv, c.expected.csv);
        EXPECT_EQ(o.gnuplot, c.expected.gnuplot);
        EXPECT_EQ(o.trace_services, c.expected.trace_services);
        EXPECT_EQ(o.help, c.expected.help);
        EXPECT_EQ(o.compare, c.expected.compare);
        EXPECT_EQ(o.tolerance, c.expected.tolerance);
    }
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{}, "no model file given"},
        {{"a.toml", "b.toml"}, "more than one model file given"},
        {{"a.toml", "--module"}, "--module needs a value"},
        {{"a.toml", "--csv="}, "--csv needs a value"},
        {{"a.toml", "--plot", "x"}, "unknown option --plot"},
        {{"a.toml", "--trace-services=yes"}, "unknown option --trace-services=yes"},
        {{"a.toml", "--gnuplot", "run.svg"}, "--gnuplot names the script, not the image: run.svg ends in .svg"},
        {{"a.toml", "--tolerance", "0.1"}, "--tolerance needs --compare"},
        {{"a.toml", "--compare", "r.csv", "--tolerance", "-1"}, "--tolerance needs a number of 0 or more, not -1"},
        {{"a.toml", "--compare", "r.csv", "--tolerance", "0.1K"}, "--tolerance needs a number of 0 or more, not 0.1K"},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(GnuplotScript, QuotesPathsSoThatNothingInThemIsCode) {
    EXPECT_EQ(gnuplot_quoted("/tmp/run.csv"), "'/tmp/run.csv'");
    EXPECT_EQ(gnuplot_quoted("it's'; system('rm x')"), "'it''s''; system(''rm x'')'");
    EXPECT_EQ(gnuplot_quoted("C:\\runs\\new"), "'C:\\runs\\new'") << "backslashes are not escapes in single quotes";
}

}  // namespace
}  // namespace zelhost
