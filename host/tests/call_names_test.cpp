// What a report of a module that crashes, hangs or ends the process says the host was
// doing: the user's routine, or the copying of the data blocks in the words of a user who
// never wrote a function of that name.
#include "model/read_model.h"
#include "run/module.h"
#include "run/outcome.h"
#include "run/run.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

namespace zelhost {
namespace {

std::vector<std::string> seen;
void note() { seen.push_back(call_under_way()); }

Module loaded_module;
void get_data_noting(void* area) {
    note();
    loaded_module.get_data[0](area);
}
void init_image_noting(const void* image) {
    note();
    loaded_module.init_image[0](image);
}
void init_bits_noting(std::uint32_t bits) {
    note();
    loaded_module.init_bits[0](bits);
}
void user1_noting(void* a, void* b, void* c, void* d, void* e, void* f, void* g, void* h, void* i, void* j, void* k,
                  void* l, void* m, void* n, void* o, void* p, void* q) {
    note();
    loaded_module.user1(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
}

TEST(CallNames, EachCallIntoTheModuleIsNamedInAUsersWords) {
    const ReadResult read = parse_model(test_model("two_nodes.toml"), "two.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    const LoadResult loaded = load_module(default_module_path());
    ASSERT_TRUE(loaded.module.has_value()) << loaded.error;
    loaded_module = *loaded.module;
    Module module = loaded_module;
    module.user1 = user1_noting;
    module.get_data[0] = get_data_noting;
    if (module.init_image[0] != nullptr) module.init_image[0] = init_image_noting;
    if (module.init_bits[0] != nullptr) module.init_bits[0] = init_bits_noting;
    DataBlocks blocks = initial_blocks(*read.model);
    seen.clear();
    ASSERT_FALSE(run_model(*read.model, module, blocks, [](const State&, std::int64_t, std::int64_t) {}));
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
              (std::vector<std::string>{"while copying the data blocks into the module before USER1 at t = 0 s",
                                        "in USER1 at t = 0 s", "while copying the data blocks back after USERF at t = 0 s",
                                        "while copying the data blocks into the module before USER1 at t = 1 s",
                                        "in USER1 at t = 1 s",
                                        "while copying the data blocks back after USERF at t = 1 s"}));
    EXPECT_EQ(call_under_way(), "");
}

}  // namespace
}  // namespace zelhost
