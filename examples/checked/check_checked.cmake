# Builds the checked modules against zelopen and runs each in zelhost: the run must fail,
# and what it prints must name the planted error's file and line. Then a host of its own
# calls the trapping module and checks that its floating-point state comes back.
#   cmake -DPROJECT=<this folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -DZELHOST=<exe>
#         [-DEMULATOR=<runner>] -DWINDOWS=<bool> -P check_checked.cmake
cmake_minimum_required(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)
file(REMOVE_RECURSE ${BINARY})
run_step("configuring the checked modules" ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY} ${CONFIGURE})

# gfortran's bound check and the floating-point traps on both targets, the trap's report
# followed by zelhost's own last line. For C++, on Linux the sanitizers' report; on Windows,
# which has no run time for them, the trap's cause in words and the line.
set(cases "planted_gap|zelopen: USER1 wrote past the end of the host's data block IRUN \\(within the 64 bytes after it, where no fault shows the line\\)\n.*zelhost: the module crashed in USER1 at t = 0 s \\(abort\\)"
  "planted_fortran|At line 8 of file [^\n]*planted_user1\\.f"
  "planted_float|zelopen: trap in the module's code: floating-point division by zero.*planted_float\\.f:8\n.*zelhost: the module crashed in USER1 at t = [0-9.]+ s \\(floating-point division by zero\\)")
if(WINDOWS)
  list(APPEND cases
    "planted_cpp|zelopen: trap in the module's code: a check of undefined behaviour failed [^\n]* at [^\n]*planted_user1\\.cpp:11\n"
    "planted_div|zelopen: trap in the module's code: invalid floating-point operation at [^\n]*planted_div\\.cpp:7\n"
    "planted_block|zelopen: trap in the module's code: an access to memory the module may not touch: a write past the end of the host's data block PARAMS at [^\n]*planted_block\\.cpp:9\n")
else()
  list(APPEND cases "planted_cpp|planted_user1\\.cpp:11"
    "planted_div|zelopen: trap in the module's code: invalid floating-point operation.*planted_div\\.cpp:7"
    "planted_block|zelopen: trap in the module's code: a write past the end of the host's data block PARAMS. the first frame[^\n]*\n.*planted_block\\.cpp:9")
endif()
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]+)[|](.*)$" ignored "${case}")
  set(module ${CMAKE_MATCH_1})
  set(expected "${CMAKE_MATCH_2}")
  run_step("building ${module}" ${CMAKE_COMMAND} --build ${BINARY} --target ${module})
  file(GLOB built ${BINARY}/${module}.dll ${BINARY}/${module}.so)
  run_step_that_fails("zelhost ran ${module} to the end"
    ${EMULATOR} ${ZELHOST} --module ${built} --csv ${BINARY}/${module}.csv ${PROJECT}/model.toml)
  set(output "${step_output}")
  set(status "${step_status}")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the run of ${module} stopped (${status}) without naming the planted error's line (${expected}):\n${output}")
  endif()
  message(STATUS "${module}: stopped at the planted error")
endforeach()

# The host's own floating-point state after the trapping module returned.
run_step("building float_host" ${CMAKE_COMMAND} --build ${BINARY} --target float_host)
file(GLOB host ${BINARY}/float_host.exe ${BINARY}/float_host)
file(GLOB built ${BINARY}/planted_float.dll ${BINARY}/planted_float.so)
run_step("float_host with planted_float" ${EMULATOR} ${host} ${built})
message(STATUS "${step_output}")
