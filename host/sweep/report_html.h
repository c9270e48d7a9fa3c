// DIR/report.html of a sweep: one file that a reviewer opens in a browser, offline, or
// prints: the verdict, the summary table (sorted by any column by a click on its head,
// violations marked, each case's overrides), the margins plot and each case's plot. It
// loads nothing: its style and its script are in it, its images are data: URIs of the SVGs
// that gnuplot drew. Every text from the model or the sweep file is escaped.
#pragma once

#include "sweep/summary_files.h"

#include <string>
#include <vector>

namespace zelhost {

struct ReportImages {
    std::string margins;                 // margins.svg's bytes, or empty
    std::vector<std::string> cases;      // each case's NAME.svg, or empty
    std::string missing;                 // why an image is missing, when one is
};

std::string report_html(const std::string& sweep_name, const SummaryColumns& columns,
                        const std::vector<CaseOutcome>& cases, const ReportImages& images);

// Text as HTML shows it: & < > " ' escaped.
std::string html_escaped(const std::string& text);

}  // namespace zelhost
