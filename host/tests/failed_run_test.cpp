// A module that leaves a heat load the solver cannot take stops the run there: the
// observer has seen every output time before it, and the failure names the node, the
// time and the user subroutine that wrote it.
#include "model/read_model.h"
#include "run/module.h"
#include "run/run.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zelhost {
namespace {

const std::string two_nodes = test_model("two_nodes.toml");

// From t = 2 s on, the heater's load (node position 2) is not a number.
void poison(void* q, void* time) {
    if (*static_cast<double*>(time) >= 2.0) static_cast<float*>(q)[1] = std::numeric_limits<float>::quiet_NaN();
}
void user1_writing_nan(void*, void*, void*, void* q, void*, void*, void* time, void*, void*, void*, void*, void*,
                       void*, void*, void*, void*, void*) {
    poison(q, time);
}
// USERF is given nothing of the host's; this one reaches the loads the way a module
// would, through what USER1 was handed.
void* last_q = nullptr;
void* last_time = nullptr;
void user1_remembering(void*, void*, void*, void* q, void*, void*, void* time, void*, void*, void*, void*, void*,
                       void*, void*, void*, void*, void*) {
    last_q = q;
    last_time = time;
}
void userf_writing_nan(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                       void*, void*, void*, void*, void*) {
    poison(last_q, last_time);
}

TEST(FailedRun, ALoadThatIsNotANumberStopsTheRunAndNamesItsWriter) {
    const ReadResult read = parse_model(two_nodes, "two.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    const LoadResult loaded = load_module(default_module_path());
    ASSERT_TRUE(loaded.module.has_value()) << loaded.error;
    const struct {
        User1 user1;
        Userf userf;
        const char* message;
    } cases[] = {
        {user1_writing_nan, loaded.module->userf,
         "node 'heater' at t = 2 s: the module wrote a heat load of NaN W in USER1"},
        {user1_remembering, userf_writing_nan,
         "node 'heater' at t = 2 s: the module wrote a heat load of NaN W in USERF"},
    };
    for (const auto& c : cases) {
        Module module = *loaded.module;
        module.user1 = c.user1;
        module.userf = c.userf;
        DataBlocks blocks = initial_blocks(*read.model);
        std::vector<double> times;
        const std::optional<RunFailure> failure =
            run_model(*read.model, module, blocks, [&](const State& state, std::int64_t, std::int64_t) {
                times.push_back(state.time);
            });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(*read.model), c.message);
        EXPECT_EQ(times, (std::vector<double>{0.0, 1.0}));
    }
}

}  // namespace
}  // namespace zelhost
