# Builds a recording module from the package, runs the template's model through it in the
# package's zelhost, and replays the trace it wrote through the plain module: by hand and as
# the project's replay test.
#   cmake -DPROJECT=<this folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -DTEMPLATE=<the
#         package's C++ template> -DZELHOST=<exe> [-DEMULATOR=<runner>] -P check_recording.cmake
cmake_minimum_required(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)
file(REMOVE_RECURSE ${BINARY})
run_step("configuring the recording project" ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY} ${CONFIGURE}
  -DTEMPLATE=${TEMPLATE})
run_step("building the recording project" ${CMAKE_COMMAND} --build ${BINARY})
file(GLOB recorded ${BINARY}/recorded.dll ${BINARY}/recorded.so ${BINARY}/bin/recorded.dll ${BINARY}/bin/recorded.so)
file(GLOB plain ${BINARY}/plain.dll ${BINARY}/plain.so ${BINARY}/bin/plain.dll ${BINARY}/bin/plain.so)
if(NOT recorded OR NOT plain)
  message(FATAL_ERROR "the recording project built no recorded and plain modules in ${BINARY}")
endif()
run_step("the recording module's run" ${CMAKE_COMMAND} -E env ZELOPEN_TRACE=${BINARY}/run.trace
  ${EMULATOR} ${ZELHOST} --module ${recorded} --csv ${BINARY}/run.csv ${TEMPLATE}/model.toml)
run_step("replaying its trace" ${EMULATOR} ${ZELHOST} replay ${BINARY}/run.trace --module ${plain})
if(NOT step_output MATCHES "the module did what it did: [1-9][0-9]* calls")
  message(FATAL_ERROR "the replay did not say the module did what it did:\n${step_output}")
endif()
run_step("configuring the replay test" ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY} -DTRACE=${BINARY}/run.trace)
run_step("running the replay test" ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --output-on-failure --no-tests=error)
