// The small models of zelhost's tests are files beside them in tests/models/, which a user can
// run as they are. A test reads one whole before it starts; one that is missing ends the test
// program at once, naming it, rather than running its tests on an empty model.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zelhost {

inline std::string test_model(const char* name) {
    const std::string path = std::string(ZELHOST_TEST_MODELS_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file || text.str().empty()) {
        std::fprintf(stderr, "cannot read the test model %s\n", path.c_str());
        std::exit(1);
    }
    return text.str();
}

}  // namespace zelhost
