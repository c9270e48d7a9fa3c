// toml++ as zelhost uses it, the same in every file that includes it.
//
// It is used header-only and without exceptions so that a malformed file comes back as a
// parse result instead of unwinding through the caller. Windows wide-string support is
// off: paths and texts are UTF-8 on both targets. Its internal assertions are off too: in
// a debug build some malformed input (a table header "[=x]") trips one that the parser
// would otherwise report as a syntax error, and a bad file must be an error, not an
// abort, in every build. Floats go through std::from_chars, which toml++ leaves off for
// GCC from before GCC had it; without it each float costs a string stream, a fifth of the
// time a large model takes to read. libstdc++ 12's is exact, as the stream's strtod is, and
// refuses a number beyond a double's range where the stream read 1e-400 as 0.
#pragma once

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#define TOML_ASSERT(expr) static_cast<void>(0)
#define TOML_FLOAT_CHARCONV 1
#include <toml++/toml.h>
