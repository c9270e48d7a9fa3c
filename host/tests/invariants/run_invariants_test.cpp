// The invariants' checker finds each way a run's end can lie about its CSV.
#include "tests/invariants/run_invariants.h"

#include <gtest/gtest.h>

#include <string>

namespace zelhost {
namespace {

// Output times 0, 1, ..., 5, so a complete CSV holds six rows after the header.
const std::string model = std::string(ZELHOST_TEST_MODELS_DIR) + "/two_nodes.toml";  // 0 to 5 s, every 1 s

// Must match csv_header of that model byte for byte, since the checker compares the CSV's start
// with it.
const std::string header = "time,T(plate),T(heater)\n";
// Rows for t = 0 to last inclusive, each ending in '\n': rows(5) is a complete body, and rows(1) +
// rows(1) puts the third row at 0 s where 2 s is due.
std::string rows(int last) {
    std::string text;
    for (int t = 0; t <= last; ++t) text += std::to_string(t) + ".000000,20.000000,20.000000\n";
    return text;
}
// A report whose relative residual, 2.0e-16, lies within the checker's limit.
const std::string balance = "energy balance from 0 to 5.0 s:\n  residual    1.0e-15 J (2.0e-16 of the largest term)\n";

// Each case names only the first finding. Some cases break more: the cut line also leaves 5 of 6
// rows, and that is reported after it.
TEST(RunInvariants, FindEachBrokenOne) {
    const struct {
        int status;
        std::string csv;
        std::string printed;
        const char* broken;  // null: none
    } cases[] = {
        {0, header + rows(5), balance, nullptr},
        {1, header + rows(2), "", nullptr},
        {1, "an earlier run\n", "", nullptr},
        {0, header + rows(3), balance, "exit status 0, but the CSV holds 4 of the 6 output times up to 5 s"},
        {0, header + rows(4) + "5.000000,20.0", balance, "the CSV's last line is cut: 5.000000,20.0"},
        {1, header + rows(1) + rows(1), "", "row 3 is at t = 0.000000 s, not at output time 2 s"},
        {0, header + rows(4) + "5.000000,nan,20.000000\n", balance,
         "exit status 0, but the CSV holds a value that is not a finite number"},
        {0, header + rows(4) + "5.000000,20.000000\n", balance, "row 6 has 2 columns, the header 3"},
        {0, "time,T(plate)\n" + rows(5), balance, "exit status 0, but the CSV does not start with the model's header"},
        {0, header + rows(5), "  residual    1.0e-03 J (2.0e-04 of the largest term)\n",
         "the energy balance does not close: residual    1.0e-03 J (2.0e-04 of the largest term)"},
        {0, header + rows(5), "energy balance from 0 to 5.0 s: not available, the heat stored is not a finite number\n",
         "exit status 0, but the energy balance is not available"},
    };
    for (const auto& c : cases) {
        // The csv option names r.csv rather than "-", so the rows come from run.csv and the
        // printed text serves only for the balance.
        const FinishedRun run{{"--csv", "r.csv", model}, c.status, c.csv, c.printed};
        const std::vector<std::string> broken = broken_invariants(run);
        if (c.broken == nullptr) {
            // The message, with broken.front(), is built only when the expectation fails, that is
            // when broken is not empty.
            EXPECT_TRUE(broken.empty()) << c.csv << broken.front();
        } else {
            ASSERT_FALSE(broken.empty()) << c.csv;
            EXPECT_EQ(broken.front(), c.broken);
        }
    }
}

}  // namespace
}  // namespace zelhost
