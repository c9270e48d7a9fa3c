# How a zelopen module is built: the library's core, linked whole, plus user subroutines.
#
#   zelopen_add_module(<target> [RECORD] SOURCES <files...> [CHECKED] [TRY <model.toml>])
#
# The sources, C, C++ or Fortran (fixed or free form), define USER1 and USERF (and whatever
# else the user's code needs). The result is <target>.dll on Windows and <target>.so
# elsewhere, exporting the library's functions and nothing else. Fortran sources may
# USE ZELOPEN, the interfaces of the service routines whose arguments the library knows.
# A missing or misspelt USER1 or USERF, or a Fortran one with another number of arguments
# than the host passes, stops the build with a message that says so.
#
# CHECKED, or the cache option ZELOPEN_CHECKED for every module, builds the user's code with
# run-time checks and debug information: floating-point traps for invalid operations,
# division by zero and overflow while its USER1 and USERF run; data blocks whose ends are
# guarded; gfortran's -fcheck=all; for C and C++, AddressSanitizer and
# UndefinedBehaviorSanitizer on Linux (zelhost loads their run time itself), and on Windows
# the checks MinGW-w64 has without a run time of their own.
#
# RECORD builds the recording module: towards the host it is the plain one (the same
# exports, loads, blocks and standard output), and it writes a trace of the run that
# `zelhost replay` plays back (docs/host-contract.md, "The recording build").
#
# TRY adds the target `try` (and try_<target>), which runs the model through the module in
# zelhost and writes <model>.csv and the gnuplot script <model>.gp in the build folder. A run
# that violates the model's requirements is printed as the try's result and fails nothing;
# any other failure of the run fails the build.
#
#   zelopen_add_model_test(NAME <test> MODULE <target> MODEL <model.toml>
#                          [REFERENCE <model.csv> [TOLERANCE <K or W>]
#                           [TEMPERATURE_TOLERANCE <K>] [LOAD_TOLERANCE <W>]])
#
# adds a CTest test that runs the model through the module in zelhost and compares the CSV
# with the reference, each value within TOLERANCE (default 0: exactly), the temperatures
# within TEMPERATURE_TOLERANCE and the loads within LOAD_TOLERANCE when given. Without a
# REFERENCE it passes when the run completes and meets the model's requirements.
#
#   zelopen_add_sweep_test(NAME <test> MODULE <target> SWEEP <sweep.toml>)
#
# adds a CTest test that runs the sweep with the module (instead of the one the sweep file
# names), into the folder <test> of the build folder; it passes when every case completes
# and meets its requirements.
#
#   zelopen_add_replay_test(NAME <test> MODULE <target> TRACE <file.trace>)
#
# adds a CTest test that replays the trace (written by a RECORD module) through the module
# in zelhost; it passes while the module does what it did in the trace (exit status 3 and
# the first difference otherwise, 1 for a trace that cannot be replayed).
#
# All three enable testing in the project's top folder if the project did not, and refuse,
# saying so, where they cannot.

# Only the source tree builds the core; an installed copy of this file must not point a
# project that uses the package at a source tree that is not there.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../binding/service_table.def)
  get_filename_component(zelopen_tree ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(ZELOPEN_SOURCE_DIR ${zelopen_tree} CACHE INTERNAL "zelopen source tree")
  set(ZELOPEN_FORTRAN_INTERFACE ${ZELOPEN_GENERATED_DIR}/zelopen.f90 CACHE INTERNAL "USE ZELOPEN")
  set(ZELOPEN_DATA_BLOCKS ${zelopen_tree}/interface/zelopen_blocks.def CACHE INTERNAL "the host's data blocks")
  include(${CMAKE_CURRENT_LIST_DIR}/ZelopenExports.cmake)
  set(ZELOPEN_EXPORTS_MAP ${CMAKE_BINARY_DIR}/zelopen-exports/exports.map CACHE INTERNAL "the module's export list")
  zelopen_write_exports_map(${ZELOPEN_EXPORTS_MAP} ${zelopen_tree}/interface/zelopen_blocks.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zelopen_tree}/interface/zelopen_blocks.def)
endif()
# The installed package's configuration file sets ZELOPEN_FORTRAN_INTERFACE and
# ZELOPEN_DATA_BLOCKS before it includes this file.
set(ZELOPEN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "zelopen's CMake scripts")

option(ZELOPEN_CHECKED "Build every zelopen module's user code with run-time checks" OFF)

function(zelopen_configure_core core)
  target_include_directories(${core}
    PUBLIC
      $<BUILD_INTERFACE:${ZELOPEN_SOURCE_DIR}/interface>
      $<BUILD_INTERFACE:${ZELOPEN_SOURCE_DIR}/binding>
    PRIVATE
      ${ZELOPEN_SOURCE_DIR}/runtime)
  set_target_properties(${core} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${core} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -Wall -Wextra>)
  if(WIN32)
    target_link_options(${core} INTERFACE
      -static -static-libgcc -static-libstdc++
      -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
      -Wl,--exclude-all-symbols)
  else()
    target_link_options(${core} INTERFACE
      $<BUILD_INTERFACE:-Wl,--version-script=${ZELOPEN_EXPORTS_MAP}>
      -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
    # A sanitized module takes the sanitizer's run time from the program that loads it.
    if(NOT ZELOPEN_SANITIZE)
      target_link_options(${core} INTERFACE -Wl,--no-undefined)
    endif()
    target_link_libraries(${core} INTERFACE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# Fortran is enabled here, in the caller's scope: enable_language() run inside a function
# loses the rule variables it sets when the function returns.
macro(zelopen_add_module target)
  if("${ARGN}" MATCHES "\\.([fF]|[fF]90|[fF]95|[fF]03|[fF]08|for|FOR)(;|$)")
    enable_language(Fortran)
  endif()
  zelopen_add_module_target(${target} ${ARGN})
endmacro()

function(zelopen_add_module_target target)
  cmake_parse_arguments(PARSE_ARGV 1 MODULE "CHECKED;RECORD" "TRY" "SOURCES")
  if(NOT MODULE_SOURCES)
    message(FATAL_ERROR "zelopen_add_module(${target}): SOURCES must list the user subroutines")
  endif()
  if("TRY" IN_LIST MODULE_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "zelopen_add_module(${target}): TRY must name the model to try the module on")
  endif()
  if(MODULE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelopen_add_module(${target}): unexpected arguments ${MODULE_UNPARSED_ARGUMENTS}")
  endif()
  set(fortran FALSE)
  if("${MODULE_SOURCES}" MATCHES "\\.([fF]|[fF]90|[fF]95|[fF]03|[fF]08|for|FOR)(;|$)")
    set(fortran TRUE)
  endif()
  add_library(${target} MODULE ${MODULE_SOURCES})
  if(fortran)
    # USE ZELOPEN: compiled with the module's own compiler, whose module files it alone reads.
    target_sources(${target} PRIVATE ${ZELOPEN_FORTRAN_INTERFACE})
    set_target_properties(${target} PROPERTIES
      Fortran_MODULE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}.fortran-modules)
  endif()
  # Whole, so that the exports, which nothing in the module calls, are linked in. A checked
  # module's core guards the data blocks' ends; a recording module's core records (with
  # CHECKED too, its blocks are then not guarded).
  set(core zelopen::core)
  if(ZELOPEN_CHECKED OR MODULE_CHECKED)
    set(core zelopen::core_checked)
  endif()
  if(MODULE_RECORD)
    if(NOT TARGET zelopen::recording_core)
      message(FATAL_ERROR "zelopen_add_module(${target}): this zelopen has no recording build")
    endif()
    set(core zelopen::recording_core)
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  zelopen_check_user_subroutines(${target} ${fortran})
  if(fortran)
    zelopen_check_fortran_user_subroutines(${target} "${MODULE_SOURCES}")
  endif()
  if(ZELOPEN_CHECKED OR MODULE_CHECKED)
    zelopen_add_run_time_checks(${target} ${fortran})
  endif()
  if(DEFINED MODULE_TRY)
    zelopen_add_try(${target} ${MODULE_TRY})
  endif()
endfunction()

# A module whose USER1 or USERF is missing or misspelt fails to link; the linker first says
# so in the language of the module's sources, rather than only naming the symbol that the
# Fortran entry wanted.
function(zelopen_check_user_subroutines target fortran)
  set(script "")
  # The PE linker works the assignments out twice for a DLL, the second time once it has
  # filled the base relocations: the check is made only the first time, so that the message
  # is printed once.
  set(once "")
  if(WIN32)
    set(once "SIZEOF(.reloc) != 0 || ")
  endif()
  foreach(routine IN ITEMS USER1 USERF)
    string(TOLOWER ${routine} lower)
    if(routine STREQUAL "USER1")
      set(count 17)
    else()
      set(count 18)
    endif()
    set(fortran_form "SUBROUTINE ${routine} with ${count} arguments")
    set(c_form "void ${routine} with the ${count} parameters of zelopen.h, inside extern C in C++")
    if(fortran)
      set(forms "${fortran_form} (or in C or C++: ${c_form})")
    else()
      set(forms "${c_form}")
    endif()
    string(APPEND script "ASSERT(${once}!DEFINED(zel_${lower}_in_fortran) || DEFINED(${lower}_), "
      "\"zelopen: module ${target} defines no ${routine}: check its name and write ${forms}\");\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.user-subroutines.ld)
  file(CONFIGURE OUTPUT ${file} CONTENT "${script}" @ONLY)
  target_link_options(${target} PRIVATE ${file})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
endfunction()

# The argument lists of a Fortran USER1 and USERF, and the sizes of the COMMON blocks that
# are the host's data blocks, checked before the module links, on the sources as the build
# compiles them: the generator's compile database gives each source's own command. What the
# check needs goes through a file: a list on a custom command's line would be split into
# arguments of its own.
function(zelopen_check_fortran_user_subroutines target sources)
  set(fortran_sources "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.([fF]|[fF]90|[fF]95|[fF]03|[fF]08|for|FOR)$")
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND fortran_sources ${source})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES EXPORT_COMPILE_COMMANDS ON)
  set(arguments ${CMAKE_CURRENT_BINARY_DIR}/${target}.fortran-check.cmake)
  file(GENERATE OUTPUT ${arguments} CONTENT
"set(NM [==[${CMAKE_NM}]==])
set(MODULE [==[${target}]==])
set(OBJECT_FOLDER [==[CMakeFiles/${target}.dir/]==])
set(DATABASE [==[${CMAKE_BINARY_DIR}/compile_commands.json]==])
set(SOURCES [==[${fortran_sources}]==])
set(DATA_BLOCKS [==[${ZELOPEN_DATA_BLOCKS}]==])
set(SCRATCH [==[${CMAKE_CURRENT_BINARY_DIR}/${target}.fortran-check]==])
")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DARGUMENTS=${arguments}
      -P ${ZELOPEN_CMAKE_DIR}/check_fortran_user_subroutines.cmake
    VERBATIM)
endfunction()

function(zelopen_add_run_time_checks target fortran)
  # Wine's debug help, which names the line of a trap in a Windows module, reads DWARF 4.
  if(WIN32)
    set(debug -gdwarf-4)
  else()
    set(debug -g)
  endif()
  target_compile_options(${target} PRIVATE
    ${debug} -fno-omit-frame-pointer
    $<$<COMPILE_LANGUAGE:Fortran>:-fcheck=all -fbacktrace>)
  # gfortran's -ffpe-trap takes effect from a Fortran main program only, which a module
  # never has, and C and C++ have no such option: the module's USER1 and USERF are reached
  # through wrappers that trap invalid operations, division by zero and overflow while the
  # module's code runs, report where (and, on Windows, accesses past a data block's end),
  # and give the host its floating-point environment back.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelopen::checked_calls>")
  target_link_options(${target} PRIVATE -Wl,--wrap=USER1 -Wl,--wrap=USERF)
  if(WIN32)
    # No sanitizer run time exists for MinGW-w64: undefined behaviour traps where it happens,
    # and stack smashing and out-of-range C++ library calls stop the run.
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=undefined -fsanitize-undefined-trap-on-error
        -fstack-protector-strong -D_GLIBCXX_ASSERTIONS>)
    target_link_options(${target} PRIVATE -fstack-protector-strong)
  else()
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${sanitizers}>)
    # The module takes the sanitizers' shared run time, which zelhost loads before it.
    target_link_options(${target} PRIVATE ${sanitizers}
      $<$<OR:$<CXX_COMPILER_ID:Clang>,$<C_COMPILER_ID:Clang>>:-shared-libsan>)
  endif()
endfunction()

# zelhost as the project has it: from the package, or built along from the source tree.
function(zelopen_find_zelhost result)
  if(TARGET zelopen::zelhost)
    set(${result} zelopen::zelhost PARENT_SCOPE)
  elseif(TARGET zelhost)
    set(${result} zelhost PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

# The target `try` (and try_<module>, one for each module given TRY): runs the model through
# the module in zelhost, writing <model>.csv and the gnuplot script <model>.gp in the
# module's build folder.
function(zelopen_add_try target model)
  get_filename_component(model ${model} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${model} NAME_WE)
  zelopen_find_zelhost(zelhost)
  if(zelhost)
    # Named through its file, the program runs under the emulator of a cross build only as
    # told here. A violated requirement is the try's result, not a build error.
    set(command ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DZELHOST=$<TARGET_FILE:${zelhost}>
      -DMODULE=$<TARGET_FILE:${target}> -DCSV=${CMAKE_CURRENT_BINARY_DIR}/${stem}.csv
      -DGNUPLOT=${CMAKE_CURRENT_BINARY_DIR}/${stem}.gp -DMODEL=${model} -DTARGET=try_${target}
      -P ${ZELOPEN_CMAKE_DIR}/zelopen_try.cmake)
  else()
    set(command ${CMAKE_COMMAND} -E echo "try_${target}: this zelopen has no zelhost to run ${model} in: build against the zelopen package, or name a zelhost built already with -DZELOPEN_ZELHOST=<zelhost>, or configure with -DZELOPEN_BUILD_HOST=ON"
      COMMAND ${CMAKE_COMMAND} -E false)
  endif()
  add_custom_target(try_${target} COMMAND ${command} DEPENDS ${target} USES_TERMINAL VERBATIM)
  if(NOT TARGET try)
    add_custom_target(try)
  endif()
  add_dependencies(try try_${target})
endfunction()

# What both test functions check first: their arguments, the module, zelhost (in zelhost),
# and that ctest will find the test. A macro, so that it returns from its caller when the
# project turned testing off and enables testing in the caller's folder.
macro(zelopen_test_prelude caller)
  # Compared as text: a test may be called "off" or "0".
  foreach(required IN ITEMS ${ARGN})
    if("${TEST_${required}}" STREQUAL "")
      message(FATAL_ERROR "${caller}: ${required} is missing")
    endif()
  endforeach()
  if(TEST_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}(${TEST_NAME}): unexpected arguments ${TEST_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${TEST_MODULE})
    message(FATAL_ERROR "${caller}(${TEST_NAME}): ${TEST_MODULE} is not a target")
  endif()
  zelopen_find_zelhost(zelhost)
  if(NOT zelhost)
    message(FATAL_ERROR "${caller}(${TEST_NAME}): this zelopen has no zelhost")
  endif()
  # A test that ctest never finds would pass unseen: testing must be on for the build's top
  # folder, where ctest looks. The project's own choice, BUILD_TESTING off, stands.
  if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
    return()
  endif()
  if(NOT CMAKE_TESTING_ENABLED)
    if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
      # The folder's tests are written where this variable, which enable_testing() sets in
      # the scope it runs in, holds at the folder's end.
      enable_testing()
      set(CMAKE_TESTING_ENABLED 1 PARENT_SCOPE)
    else()
      message(FATAL_ERROR "${caller}(${TEST_NAME}): testing is not enabled, so ctest "
        "would not find the test: call enable_testing() (or include(CTest)) in the top-level "
        "${CMAKE_SOURCE_DIR}/CMakeLists.txt, before the add_subdirectory() that leads here")
    endif()
  endif()
endmacro()

# Runs a model through a module in zelhost and compares the CSV with a reference, or
# requires the model's requirements met.
function(zelopen_add_model_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME;MODULE;MODEL;REFERENCE;TOLERANCE;TEMPERATURE_TOLERANCE;LOAD_TOLERANCE" "")
  zelopen_test_prelude(zelopen_add_model_test NAME MODULE MODEL)
  foreach(tolerance IN ITEMS TOLERANCE TEMPERATURE_TOLERANCE LOAD_TOLERANCE)
    if(DEFINED TEST_${tolerance} AND "${TEST_REFERENCE}" STREQUAL "")
      message(FATAL_ERROR "zelopen_add_model_test(${TEST_NAME}): ${tolerance} needs a REFERENCE")
    endif()
  endforeach()
  if(NOT DEFINED TEST_TOLERANCE)
    set(TEST_TOLERANCE 0)
  endif()
  set(compare)
  if(NOT "${TEST_REFERENCE}" STREQUAL "")
    get_filename_component(TEST_REFERENCE ${TEST_REFERENCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(compare --compare ${TEST_REFERENCE} --tolerance ${TEST_TOLERANCE})
    foreach(kind IN ITEMS TEMPERATURE LOAD)
      if(DEFINED TEST_${kind}_TOLERANCE)
        string(TOLOWER ${kind} option)
        list(APPEND compare --${option}-tolerance ${TEST_${kind}_TOLERANCE})
      endif()
    endforeach()
  endif()
  get_filename_component(TEST_MODEL ${TEST_MODEL} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # Named through its file, the program runs under the emulator of a cross build only as
  # told here.
  add_test(NAME ${TEST_NAME}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${zelhost}> --module $<TARGET_FILE:${TEST_MODULE}>
      --csv ${CMAKE_CURRENT_BINARY_DIR}/${TEST_NAME}.csv ${compare}
      ${TEST_MODEL})
endfunction()

# Runs a sweep through a module in zelhost; every case must complete and meet its requirements.
function(zelopen_add_sweep_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME;MODULE;SWEEP" "")
  zelopen_test_prelude(zelopen_add_sweep_test NAME MODULE SWEEP)
  get_filename_component(TEST_SWEEP ${TEST_SWEEP} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${TEST_NAME}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${zelhost}> sweep --module $<TARGET_FILE:${TEST_MODULE}>
      --out ${CMAKE_CURRENT_BINARY_DIR}/${TEST_NAME} ${TEST_SWEEP})
endfunction()

# Replays a recorded trace through a module in zelhost; the module must do what it did.
function(zelopen_add_replay_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME;MODULE;TRACE" "")
  zelopen_test_prelude(zelopen_add_replay_test NAME MODULE TRACE)
  get_filename_component(TEST_TRACE ${TEST_TRACE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${TEST_NAME}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${zelhost}> replay ${TEST_TRACE}
      --module $<TARGET_FILE:${TEST_MODULE}>)
endfunction()
