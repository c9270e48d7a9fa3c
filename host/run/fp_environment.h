// Two floating-point environments share the process: zelhost's, which its results are
// computed in, and the module's, which its own code set up (a rounding mode, subnormals
// flushed to zero) when it was loaded or in a call. Each call of the module runs in the
// module's, and zelhost gets its own back when the call returns, whatever the module did.
#pragma once

#include <cfenv>

namespace zelhost {

struct FpEnvironment {
    std::fenv_t environment;
    // MinGW's fesetenv does not give back the SSE unit's rounding and flush bits, which
    // double arithmetic uses: its control register is kept beside.
    unsigned sse_control = 0;

    static FpEnvironment current();
    void install() const;
};

// The module's environment: as its loading left it, then as its last call left it.
void keep_module_environment(const FpEnvironment& environment);
// Installs the module's (zelhost's own until a module is loaded).
void install_module_environment();

}  // namespace zelhost
