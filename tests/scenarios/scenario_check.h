// How a scenario program reports what it finds wrong: on standard error, so that its
// standard output stays exactly what the host's user would see.
#pragma once

#include <cstdio>

namespace scenario {

inline int failures = 0;

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

inline int exit_status() { return failures == 0 ? 0 : 1; }

}  // namespace scenario
