# Every option of the zelopen build. A project that adds zelopen as a subdirectory (a module
# built against the source tree) gets the library alone unless it asks for more.
#
# The tests follow CTest's BUILD_TESTING, but only where zelopen is the top-level project: a
# user's project of its own decides its own tests.
option(ZELOPEN_BUILD_HOST "Build the stand-in host, zelhost" ${PROJECT_IS_TOP_LEVEL})
# Without it, the zelhost that the try targets and model tests of a project built against
# the source tree run: empty, the tree's preset build's (build/linux/bin or build/windows/bin)
# if there is one.
set(ZELOPEN_ZELHOST "" CACHE FILEPATH "A zelhost built already, for modules built against the source tree")
option(ZELOPEN_BUILD_BENCHMARKS "Build zelopen's benchmarks (with the tests)" ${PROJECT_IS_TOP_LEVEL})
option(ZELOPEN_INSTALL "Install zelopen's headers, core, CMake package and zelhost" ${PROJECT_IS_TOP_LEVEL})
# ZELOPEN_CHECKED, run-time checks in every module's user code, belongs to the projects of
# user subroutines as much as to this one: it is defined with zelopen_add_module, in
# cmake/ZelopenModule.cmake, which the installed package holds too.

# The checking builds of the test suite (cmake/Sanitizers.cmake).
#
# ZELOPEN_SANITIZE builds everything, the module, the test hosts and the tests alike, with
# the sanitizers it names (for example "address;undefined"). A report ends the process with
# a failure: nothing is allowed to recover and go on.
#
# ZELOPEN_BUILD_FUZZERS adds coverage instrumentation for libFuzzer (clang only) and the
# fuzz targets under fuzz/.
#
# ZELOPEN_MEMCHECK runs every test program under valgrind's memcheck (cmake/valgrind-run).
set(ZELOPEN_SANITIZE "" CACHE STRING "Sanitizers to build everything with, e.g. address;undefined")
option(ZELOPEN_BUILD_FUZZERS "Build the libFuzzer targets (clang, with ZELOPEN_SANITIZE and the tests)" OFF)
option(ZELOPEN_MEMCHECK "Run every test program under valgrind's memcheck" OFF)
