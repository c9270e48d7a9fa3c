# The checking builds of the test suite; their options are described in ZelopenOptions.cmake.

if(ZELOPEN_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZELOPEN_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# C and C++ only: gfortran would bring its own compiler's sanitizer run time, and two run
# times in one process do not work. Fortran user subroutines run uninstrumented.
set(zelopen_instrumented "$<COMPILE_LANGUAGE:C,CXX>")
if(ZELOPEN_SANITIZE)
  list(JOIN ZELOPEN_SANITIZE "," zelopen_sanitizers)
  add_compile_options("$<${zelopen_instrumented}:-fsanitize=${zelopen_sanitizers};-fno-sanitize-recover=all;-fno-omit-frame-pointer>")
  add_link_options("$<$<LINK_LANGUAGE:C,CXX>:-fsanitize=${zelopen_sanitizers}>")
  # Host, library and user code call one another in the Fortran convention: a routine
  # reached through a slot, a fake host routine or an argument-word call is declared
  # differently at each end by design, and only the machine-level convention must agree.
  if("undefined" IN_LIST ZELOPEN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("$<${zelopen_instrumented}:-fno-sanitize=function>")
  endif()
endif()
if(ZELOPEN_BUILD_FUZZERS)
  # The module must report coverage to the fuzzer that loads it; the fuzzer's own main comes
  # with -fsanitize=fuzzer on the fuzz programs alone.
  add_compile_options("$<${zelopen_instrumented}:-fsanitize=fuzzer-no-link>")
endif()

if(ZELOPEN_MEMCHECK)
  # CMake before 3.28 runs test programs through the emulator even when not cross compiling;
  # from 3.29 on, the test launcher does it.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/valgrind-run)
  set(CMAKE_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/valgrind-run)
endif()

# AddressSanitizer and memcheck put their own allocator in place of the C library's, so a
# program that counts allocations by taking its place counts nothing there.
if("address" IN_LIST ZELOPEN_SANITIZE OR ZELOPEN_MEMCHECK)
  set(ZELOPEN_ALLOCATOR_REPLACED ON)
else()
  set(ZELOPEN_ALLOCATOR_REPLACED OFF)
endif()
