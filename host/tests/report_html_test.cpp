// The sweep's report.html as text: what the model and the sweep file say is shown, never
// obeyed (its behaviour in a browser is tested by tests/sweep/report_in_browser.cmake).
#include "sweep/report_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelhost {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ReportHtml, EscapesEveryTextFromOutside) {
    const struct {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"plain 20 °C", "plain 20 °C"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"[\"htr1\", 'sink']", "[&quot;htr1&quot;, &#39;sink&#39;]"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_escaped(c.raw), c.shown);

    // A case whose override, cause and requirement hold markup: one script in the page, its own.
    SweepCase hostile{"h.1", {{"generic.1.text2", "\"</td><script>alert(1)</script>\""}}};
    Verdict result;
    result.status = RunStatus::violated;
    result.cause = "<img src=x onerror=alert(2)>";
    result.checks.push_back({"band<b>", "-3", "10", "n<1>", "-1.5", false, "temperature"});
    SummaryColumns columns{{"generic.1.text2"}, {}};
    columns.add_check("band<b>", Quantity::temperature);
    const std::vector<CaseOutcome> cases_run = {{&hostile, result, ""}};
    const std::string page = report_html("s<1>.toml", columns, cases_run, ReportImages{"<svg/>", {""}, ""});
    EXPECT_EQ(count(page, "<script"), 1u);
    EXPECT_EQ(count(page, "<img"), 1u) << "the margins' image alone";
    EXPECT_NE(page.find("<title>zelhost sweep s&lt;1&gt;.toml</title>"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_NE(page.find("<th title=\"margin, K\">band&lt;b&gt;</th>"), std::string::npos);
    // The violation marked, sorted by its number, its worst value and where told.
    EXPECT_NE(page.find("<td class=\"number bad\" data-v=\"-1.5\" title=\"worst -3 at 10 s (n&lt;1&gt;)\">-1.5</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<p class=\"verdict violated\">1 cases: 0 met their requirements, 1 violated one, 0 failed</p>"),
              std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/svg+xml;base64,PHN2Zy8+\""), std::string::npos);
    EXPECT_NE(page.find("<p>no plot</p>"), std::string::npos) << "the case without one says so";
}

}  // namespace
}  // namespace zelhost
