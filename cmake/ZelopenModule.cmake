# How a zelopen module is built: the library's core, linked whole, plus user subroutines.
#
#   zelopen_add_module(<target> SOURCES <files...> [CHECKED])
#
# The sources, C, C++ or Fortran (fixed or free form), define USER1 and USERF (and whatever
# else the user's code needs). The result is <target>.dll on Windows and <target>.so
# elsewhere, exporting the library's functions and nothing else. Fortran sources may
# USE ZELOPEN, the interfaces of the service routines whose arguments the library knows.
# A missing or misspelt USER1 or USERF, or a Fortran one with another number of arguments
# than the host passes, stops the build with a message that says so.
#
# CHECKED, or the cache option ZELOPEN_CHECKED for every module, builds the user's code with
# run-time checks and debug information: gfortran's -fcheck=all and floating-point traps
# for invalid operations, division by zero and overflow; for C and C++, AddressSanitizer
# and UndefinedBehaviorSanitizer on Linux (zelhost loads their run time itself), and on
# Windows the checks MinGW-w64 has without a run time of their own.
#
#   zelopen_add_model_test(NAME <test> MODULE <target> MODEL <model.toml>
#                          [REFERENCE <model.csv> [TOLERANCE <K>]])
#
# adds a CTest test that runs the model through the module in zelhost and compares the CSV
# with the reference, each value within TOLERANCE (default 0: exactly). Without a
# REFERENCE it passes when the run completes and meets the model's requirements.
#
#   zelopen_add_sweep_test(NAME <test> MODULE <target> SWEEP <sweep.toml>)
#
# adds a CTest test that runs the sweep with the module (instead of the one the sweep file
# names), into the folder <test> of the build folder; it passes when every case completes
# and meets its requirements.

# Only the source tree builds the core; an installed copy of this file must not point a
# project that uses the package at a source tree that is not there.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../binding/service_table.def)
  get_filename_component(zelopen_tree ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(ZELOPEN_SOURCE_DIR ${zelopen_tree} CACHE INTERNAL "zelopen source tree")
  set(ZELOPEN_FORTRAN_INTERFACE ${zelopen_tree}/interface/zelopen.f90 CACHE INTERNAL "USE ZELOPEN")
  include(${CMAKE_CURRENT_LIST_DIR}/ZelopenExports.cmake)
  set(ZELOPEN_EXPORTS_MAP ${CMAKE_BINARY_DIR}/zelopen-exports/exports.map CACHE INTERNAL "the module's export list")
  zelopen_write_exports_map(${ZELOPEN_EXPORTS_MAP} ${zelopen_tree}/interface/zelopen_blocks.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zelopen_tree}/interface/zelopen_blocks.def)
endif()
# The installed package's configuration file sets ZELOPEN_FORTRAN_INTERFACE before it
# includes this file.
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
  cmake_parse_arguments(PARSE_ARGV 1 MODULE "CHECKED" "" "SOURCES")
  if(NOT MODULE_SOURCES)
    message(FATAL_ERROR "zelopen_add_module(${target}): SOURCES must list the user subroutines")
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
  # Whole, so that the exports, which nothing in the module calls, are linked in.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelopen::core>")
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
    zelopen_add_run_time_checks(${target})
  endif()
endfunction()

# A module whose USER1 or USERF is missing or misspelt fails to link; the linker first says
# so in the language of the module's sources, rather than only naming the symbol that the
# Fortran entry wanted.
function(zelopen_check_user_subroutines target fortran)
  set(script "")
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
    string(APPEND script "ASSERT(!DEFINED(zel_${lower}_in_fortran) || DEFINED(${lower}_), "
      "\"zelopen: module ${target} defines no ${routine}: check its name and write ${forms}\");\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.user-subroutines.ld)
  file(CONFIGURE OUTPUT ${file} CONTENT "${script}" @ONLY)
  target_link_options(${target} PRIVATE ${file})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
endfunction()

# The argument lists of a Fortran USER1 and USERF, checked before the module links.
function(zelopen_check_fortran_user_subroutines target sources)
  set(fortran_sources "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.([fF]|[fF]90|[fF]95|[fF]03|[fF]08|for|FOR)$")
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND fortran_sources ${source})
    endif()
  endforeach()
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(flags "-I$<TARGET_PROPERTY:${target},Fortran_MODULE_DIRECTORY>"
    "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
    "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_Fortran_COMPILER} -DMODULE=${target}
      "-DFLAGS=${flags}" "-DSOURCES=${fortran_sources}"
      -P ${ZELOPEN_CMAKE_DIR}/check_fortran_user_subroutines.cmake
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()

function(zelopen_add_run_time_checks target)
  target_compile_options(${target} PRIVATE
    -g -fno-omit-frame-pointer
    $<$<COMPILE_LANGUAGE:Fortran>:-fcheck=all -ffpe-trap=invalid,zero,overflow -fbacktrace>)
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

# The zelhost target of the package, or of the source tree built along, in variable.
function(zelopen_zelhost_target variable caller test)
  if(TARGET zelopen::zelhost)
    set(${variable} zelopen::zelhost PARENT_SCOPE)
  elseif(TARGET zelhost)
    set(${variable} zelhost PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${caller}(${test}): this zelopen has no zelhost")
  endif()
endfunction()

# Runs a model through a module in zelhost and compares the CSV with a reference.
function(zelopen_add_model_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME;MODULE;MODEL;REFERENCE;TOLERANCE" "")
  foreach(required IN ITEMS NAME MODULE MODEL)
    if(NOT TEST_${required})
      message(FATAL_ERROR "zelopen_add_model_test: ${required} is missing")
    endif()
  endforeach()
  if(DEFINED TEST_TOLERANCE AND NOT TEST_REFERENCE)
    message(FATAL_ERROR "zelopen_add_model_test(${TEST_NAME}): TOLERANCE needs a REFERENCE")
  endif()
  if(NOT TARGET ${TEST_MODULE})
    message(FATAL_ERROR "zelopen_add_model_test(${TEST_NAME}): ${TEST_MODULE} is not a target")
  endif()
  zelopen_zelhost_target(zelhost zelopen_add_model_test ${TEST_NAME})
  if(NOT DEFINED TEST_TOLERANCE)
    set(TEST_TOLERANCE 0)
  endif()
  get_filename_component(TEST_MODEL ${TEST_MODEL} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(compare)
  if(TEST_REFERENCE)
    get_filename_component(TEST_REFERENCE ${TEST_REFERENCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(compare --compare ${TEST_REFERENCE} --tolerance ${TEST_TOLERANCE})
  endif()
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
  foreach(required IN ITEMS NAME MODULE SWEEP)
    if(NOT TEST_${required})
      message(FATAL_ERROR "zelopen_add_sweep_test: ${required} is missing")
    endif()
  endforeach()
  if(TEST_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelopen_add_sweep_test(${TEST_NAME}): unexpected arguments ${TEST_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${TEST_MODULE})
    message(FATAL_ERROR "zelopen_add_sweep_test(${TEST_NAME}): ${TEST_MODULE} is not a target")
  endif()
  zelopen_zelhost_target(zelhost zelopen_add_sweep_test ${TEST_NAME})
  get_filename_component(TEST_SWEEP ${TEST_SWEEP} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${TEST_NAME}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${zelhost}> sweep --module $<TARGET_FILE:${TEST_MODULE}>
      --out ${CMAKE_CURRENT_BINARY_DIR}/${TEST_NAME} ${TEST_SWEEP})
endfunction()
