# Configures the project of mistakes against zelopen, then builds each case: a correct one
# must build, every other must fail with a message that names its mistake.
#   cmake -DPROJECT=<this folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -P check_mistakes.cmake
cmake_minimum_required(VERSION 3.24)
set(cases
  "cpp_correct|"
  "cpp_user1_four_arguments|conflicting declaration of C function 'void USER1\\("
  "cpp_genericindex_values|invalid conversion from 'int' to 'const zel_int\\*'"
  "cpp_generic_pointers_without_lengths|no matching function for call to 'GENERIC\\("
  "cpp_namar_without_count|too few arguments to function 'void NAMAR\\("
  "cpp_user1_misspelt|zelopen: module cpp_user1_misspelt defines no USER1: check its name and write void USER1 with the 17 parameters of zelopen.h, inside extern C in C\\+\\+"
  "f_correct|"
  "f_without_interfaces|"
  "f_user1_four_arguments|zelopen: module f_user1_four_arguments: [^\n]*f_user1_four_arguments.f defines SUBROUTINE USER1 with 4 arguments, but the host calls USER1 with 17"
  "f_userf_in_second_source|zelopen: module f_userf_in_second_source: [^\n]*userf_three_arguments.f90 defines SUBROUTINE USERF with 3 arguments, but the host calls USERF with 18"
  "f_tdmax_too_large|zelopen: module f_tdmax_too_large: [^\n]*f_tdmax_too_large.f declares COMMON /TDMAX/ of 68 bytes, but the host's block TDMAX holds 4: declare it no larger"
  "f_long_line|zelopen: module f_long_line: [^\n]*f_long_line.f defines SUBROUTINE USER1 with 4 arguments, but the host calls USER1 with 17"
  "f_tdmax_real8|zelopen: module f_tdmax_real8: [^\n]*f_tdmax_real8.f declares COMMON /TDMAX/ of 8 bytes, but the host's block TDMAX holds 4: declare it no larger"
  "f_namar_without_count|Missing actual argument for argument .count."
  "f_generic_real_identifier|Type mismatch in argument .igen. at \\(1\\). passed REAL\\(4\\) to INTEGER\\(4\\)"
  "f_user1_misspelt|zelopen: module f_user1_misspelt defines no USER1: check its name and write SUBROUTINE USER1 with 17 arguments")

include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)
file(REMOVE_RECURSE ${BINARY})
run_step("configuring the cases" ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY} ${CONFIGURE})
set(failures "")
foreach(case IN LISTS cases)
  if(NOT case MATCHES "^([^|]+)[|](.*)$")
    message(FATAL_ERROR "a case must read <target>|<message>: ${case}")
  endif()
  set(target ${CMAKE_MATCH_1})
  set(expected "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target ${target}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  # Compilers quote with typographic marks in UTF-8 locales.
  string(REGEX REPLACE "‘|’" "'" output "${output}")
  if(expected STREQUAL "" AND NOT status EQUAL 0)
    string(APPEND failures "${target} should build, and failed:\n${output}\n")
  elseif(NOT expected STREQUAL "" AND status EQUAL 0)
    string(APPEND failures "${target} should not build, and built\n")
  elseif(NOT expected STREQUAL "" AND NOT output MATCHES "${expected}")
    string(APPEND failures "${target} failed without saying \"${expected}\":\n${output}\n")
  elseif(expected MATCHES "^zelopen: " AND output MATCHES "${expected}.*${expected}")
    string(APPEND failures "${target} said \"${expected}\" more than once:\n${output}\n")
  else()
    message(STATUS "${target}: as expected")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
