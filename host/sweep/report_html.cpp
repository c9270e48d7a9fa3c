/*
 * Builds the sweep's HTML report as one string. report_html puts the style in the head, then the
 * verdict, the sortable summary table, the margins figure and one section per case, and ends with
 * the sorting script. Every SVG is embedded as a base64 data: URI, so the page needs no other
 * file. Text from cases, overrides and checks goes through html_escaped; cell escapes only its
 * value and title, so callers escape the text they pass. The table's links to case-N match the ids
 * of the case sections, both counted from 1.
 */
#include "sweep/report_html.h"

#include "text/format.h"

#include <cstddef>
#include <string>

namespace zelhost {

namespace {

// Standard base64 with '=' padding: each 3 bytes become 4 digits, and a short last group still
// gives 4. For the 2 bytes "ab" the loop runs once and writes three digits and one '='; the
// reserve is (2 + 2) / 3 * 4 = 4.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[value >> 18 & 63];
        out += digits[value >> 12 & 63];
        // A third digit needs a second byte and a fourth digit a third byte; otherwise '=' fills
        // the group out to 4 characters.
        out += i + 1 < bytes.size() ? digits[value >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[value & 63] : '=';
    }
    return out;
}

// The whole SVG is base64-encoded, so its quotes and angle brackets cannot end the src attribute;
// only the alt text needs escaping.
std::string image(const std::string& svg, const std::string& alt) {
    return "<img src=\"data:image/svg+xml;base64," + base64(svg) + "\" alt=\"" + html_escaped(alt) + "\">";
}

// A case without a result counts as failed, and its cause is the one the sweep recorded for the
// missing result.
std::string status_of(const CaseOutcome& c) { return c.result ? status_name(c.result->status) : "failed"; }
std::string cause_of(const CaseOutcome& c) { return c.result ? c.result->cause : c.missing_cause; }

const CheckRecord* find_check(const CaseOutcome& c, const std::string& label) {
    if (!c.result) return nullptr;
    for (const CheckRecord& check : c.result->checks)
        if (check.label == label) return &check;
    return nullptr;
}

const Override* find_set(const SweepCase& c, const std::string& key) {
    for (const Override& o : c.set)
        if (o.key == key) return &o;
    return nullptr;
}

// A cell; value, when given, is what the table sorts it by.
std::string cell(const std::string& text, const std::string& cls = {}, const std::string& value = {},
                 const std::string& title = {}) {
    // text and cls go in as they are, so callers pass text that is already escaped, or markup of
    // their own such as the link to a case.
    std::string out = "<td";
    if (!cls.empty()) out += " class=\"" + cls + "\"";
    if (!value.empty()) out += " data-v=\"" + html_escaped(value) + "\"";
    if (!title.empty()) out += " title=\"" + html_escaped(title) + "\"";
    return out + ">" + text + "</td>";
}

const char style[] = R"(<style>
body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
.verdict { font-size: 1.2em; font-weight: bold; padding: 0.4em 0.7em; border-radius: 4px; display: inline-block; }
.verdict.met { background: #e3f4e3; color: #1b5e20; }
.verdict.violated, .verdict.failed { background: #fde4e4; color: #8b0000; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #f2f2f2; cursor: pointer; user-select: none; white-space: nowrap; }
td:nth-child(2) { white-space: nowrap; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.bad, td.violated, td.failed { background: #fde4e4; color: #8b0000; font-weight: bold; }
td.met { color: #1b5e20; }
img { max-width: 100%; height: auto; border: 1px solid #eee; }
section.case { margin-top: 2em; }
section.case h3 { margin-bottom: 0.2em; }
.set { font-family: monospace; }
@media print {
  body { margin: 0; font-size: 10pt; }
  th { cursor: auto; }
  th::after { content: none !important; }
  section.case, figure { break-inside: avoid; page-break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
</style>
)";

// Sorts the summary by the column whose head is clicked, numbers as numbers, blanks last;
// a second click reverses.
const char script[] = R"(<script>
(function () {
  var table = document.getElementById('cases');
  var heads = table.tHead.rows[0].cells;
  function key(cell) {
    var v = cell.getAttribute('data-v');
    return v === null ? cell.textContent : v;
  }
  function compare(x, y) {
    if (x !== '' && y !== '' && isFinite(x) && isFinite(y)) return Number(x) - Number(y);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  function sortBy(i) {
    var up = heads[i].getAttribute('aria-sort') !== 'ascending';
    for (var j = 0; j < heads.length; j++) heads[j].removeAttribute('aria-sort');
    heads[i].setAttribute('aria-sort', up ? 'ascending' : 'descending');
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a.cells[i]), y = key(b.cells[i]);
      if (x === '' || y === '') return (x === '') - (y === '');
      return up ? compare(x, y) : compare(y, x);
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }
  for (var i = 0; i < heads.length; i++) heads[i].addEventListener('click', sortBy.bind(null, i));
})();
</script>
)";

// Counts by status text, so anything other than met or violated, including a missing result,
// counts as failed. The box takes the worst class present: one failed case makes the verdict
// failed, and no cases at all reads as met.
std::string verdict(const std::vector<CaseOutcome>& cases) {
    std::size_t met = 0, violated = 0, failed = 0;
    for (const CaseOutcome& c : cases) {
        const std::string s = status_of(c);
        (s == "met" ? met : s == "violated" ? violated : failed)++;
    }
    const std::string cls = failed ? "failed" : violated ? "violated" : "met";
    return "<p class=\"verdict " + cls + "\">" + std::to_string(cases.size()) + " cases: " + std::to_string(met) +
           " met their requirements, " + std::to_string(violated) + " violated one, " + std::to_string(failed) +
           " failed</p>\n";
}

std::string summary_table(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases) {
    // Column order is #, case, status, one column per key, one per check, then cause. Each row
    // below writes its cells in that same order, or the script would sort by the wrong column.
    std::string out = "<table id=\"cases\">\n<thead><tr><th>#</th><th>case</th><th>status</th>";
    for (const std::string& key : columns.keys) out += "<th>" + html_escaped(key) + "</th>";
    for (const CheckColumn& check : columns.checks)
        out += "<th title=\"margin, " + html_escaped(facts(check.quantity).margin_unit) + "\">" +
               html_escaped(check.label) + "</th>";
    out += "<th>cause</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CaseOutcome& c = cases[i];
        const std::string status = status_of(c);
        // The name cell links to the case's section but sorts by the raw name, not the link
        // markup; the status cell takes its status as its class, so the style colours met,
        // violated and failed.
        out += "<tr>" + cell(std::to_string(i + 1), "number") +
               cell("<a href=\"#case-" + std::to_string(i + 1) + "\">" + html_escaped(c.sweep_case->name) + "</a>", {},
                    c.sweep_case->name) +
               cell(status, status);
        for (const std::string& key : columns.keys) {
            const Override* o = find_set(*c.sweep_case, key);
            out += o ? cell(html_escaped(o->value), "set", o->value) : cell("");
        }
        for (const CheckColumn& column : columns.checks) {
            const CheckRecord* check = find_check(c, column.label);
            // A check this case lacks, or one without a margin, leaves a blank cell rather than a
            // number, and the script sorts blanks last.
            if (!check || check->margin.empty()) {
                out += cell("");
                continue;
            }
            const std::string where = check->where.empty() ? "" : " (" + check->where + ")";
            // A violated check adds the bad class and shows red. The hover title gives the worst
            // value, then the time in seconds and the place when each is known.
            out += cell(html_escaped(check->margin), check->met ? "number" : "number bad", check->margin,
                        "worst " + check->worst + (check->at.empty() ? "" : " at " + check->at + " s") + where);
        }
        out += cell(html_escaped(cause_of(c))) + "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

// The section's id matches its summary row's link. Overrides are joined with commas, and a case
// with none reads as the model as it is. A cause appears only when there is one, and an empty SVG
// gives a "no plot" line instead of a figure.
std::string case_section(std::size_t i, const CaseOutcome& c, const std::string& svg) {
    const std::string n = std::to_string(i + 1), name = html_escaped(c.sweep_case->name);
    std::string out = "<section class=\"case\" id=\"case-" + n + "\">\n<h3>" + n + ". " + name + ": " +
                      status_of(c) + "</h3>\n";
    std::string set;
    for (const Override& o : c.sweep_case->set) set += (set.empty() ? "" : ", ") + html_escaped(o.text());
    out += "<p>" + (set.empty() ? std::string("the model as it is") : "<span class=\"set\">" + set + "</span>") + "</p>\n";
    if (!cause_of(c).empty()) out += "<p>" + html_escaped(cause_of(c)) + "</p>\n";
    out += svg.empty() ? "<p>no plot</p>\n" : "<figure>" + image(svg, "the run of case " + c.sweep_case->name) + "</figure>\n";
    return out + "</section>\n";
}

}  // namespace

// Replaces the five characters that can end an element's text or a quoted attribute; every other
// byte, UTF-8 included, passes through unchanged.
std::string html_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string report_html(const std::string& sweep_name, const SummaryColumns& columns,
                        const std::vector<CaseOutcome>& cases, const ReportImages& images) {
    const std::string title = "zelhost sweep " + html_escaped(printable(sweep_name));
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                      "</title>\n" + style + "</head>\n<body>\n<h1>" + title + "</h1>\n" + verdict(cases);
    if (!images.missing.empty()) out += "<p>Some plots are missing: " + html_escaped(images.missing) + "</p>\n";
    out += "<h2>Cases</h2>\n<p>Margins: above zero a requirement is met, in red it is violated. A click on a "
           "column's head sorts by it.</p>\n" +
           summary_table(columns, cases);
    out += "<h2>Margins</h2>\n" +
           (images.margins.empty() ? std::string("<p>no plot</p>\n")
                                   : "<figure>" + image(images.margins, "margins of the requirements") + "</figure>\n");
    out += "<h2>Each case</h2>\n";
    // images.cases may be shorter than cases: a case past its end gets an empty SVG, and so a "no
    // plot" line.
    for (std::size_t i = 0; i < cases.size(); ++i)
        out += case_section(i, cases[i], i < images.cases.size() ? images.cases[i] : std::string());
    // The script goes last, after the table: it looks the table up by its id as soon as it runs.
    return out + script + "</body>\n</html>\n";
}

}  // namespace zelhost
