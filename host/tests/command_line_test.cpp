#include "cli/options.hpp"
#include "plot/gnuplot_script.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zelhost {
namespace {

TEST(CommandLine, ReadsOptionsInEitherForm) {
    const struct {
        std::vector<std::string> arguments;
        std::function<void(const Options&)> check;
    } cases[] = {
        {{"plate.toml"},
         [](const Options& o) {
             EXPECT_EQ(o.model, "plate.toml");
             EXPECT_EQ(o.csv, "plate.csv");
             EXPECT_TRUE(o.module.empty() && o.gnuplot.empty() && !o.quiet && !o.check && !o.trace_services);
             EXPECT_FALSE(o.stop_time || o.output_interval || o.call_timeout);
         }},
        {{"models/a.b.toml"}, [](const Options& o) { EXPECT_EQ(o.csv, "a.b.csv"); }},
        {{"--module", "m.so", "--csv=out/r.csv", "m.toml", "--gnuplot", "r.gp", "--trace-services", "--quiet"},
         [](const Options& o) {
             EXPECT_EQ(o.model, "m.toml");
             EXPECT_EQ(o.module, "m.so");
             EXPECT_EQ(o.csv, "out/r.csv");
             EXPECT_EQ(o.gnuplot, "r.gp");
             EXPECT_EQ(image_path(o), "r.svg");
             EXPECT_TRUE(o.trace_services && o.quiet);
         }},
        {{"m.toml", "--stop-time", "3600", "--output-interval=0.5", "--call-timeout", "2.5e1", "--check"},
         [](const Options& o) {
             EXPECT_EQ(o.stop_time, 3600.0);
             EXPECT_EQ(o.output_interval, 0.5);
             EXPECT_EQ(o.call_timeout, 25.0);
             EXPECT_TRUE(o.check);
         }},
        {{"m.toml", "--csv", "-", "--gnuplot", "p/run.gp", "--image-format", "png"},
         [](const Options& o) {
             EXPECT_EQ(o.csv, "-");
             EXPECT_EQ(image_path(o), "p/run.png");
         }},
        {{"--", "-odd.toml"}, [](const Options& o) { EXPECT_EQ(o.csv, "-odd.csv"); }},
        {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        c.check(*parsed.options);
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
        {{"a.toml", "--gnuplot", "r.png", "--image-format=png"},
         "--gnuplot names the script, not the image: r.png ends in .png"},
        {{"a.toml", "--image-format", "png"}, "--image-format needs --gnuplot"},
        {{"a.toml", "--gnuplot", "r.gp", "--image-format", "pdf"}, "--image-format takes svg or png, not pdf"},
        {{"a.toml", "--stop-time", "0"}, "--stop-time takes a number of seconds > 0, not 0"},
        {{"a.toml", "--output-interval", "1s"}, "--output-interval takes a number of seconds > 0, not 1s"},
        {{"a.toml", "--call-timeout", "inf"}, "--call-timeout takes a number of seconds > 0, not inf"},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_options(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(GnuplotScript, QuotesTextSoThatNothingInItIsCode) {
    EXPECT_EQ(gnuplot_quoted("/tmp/run.csv"), "'/tmp/run.csv'");
    EXPECT_EQ(gnuplot_quoted("it's'; system('rm x')"), "'it''s''; system(''rm x'')'");
    EXPECT_EQ(gnuplot_quoted("C:\\runs\\new"), "'C:\\runs\\new'") << "backslashes are not escapes in single quotes";
    EXPECT_EQ(gnuplot_quoted("a\n!rm -rf x\r\x1b[2J\xff"), "'a?!rm -rf x??[2J?'") << "no line of the script ends early";
    EXPECT_EQ(gnuplot_quoted("Kühler"), "'Kühler'");
}

}  // namespace
}  // namespace zelhost
