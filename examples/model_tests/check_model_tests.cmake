# Configures the project of model tests against zelopen: without enable_testing() its tests
# named off, 0 and n must be found and pass; added in a subdirectory of a top folder that
# never enabled testing, they must stop the configure with the remedy.
#   cmake -DPROJECT=<this folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -P check_model_tests.cmake
cmake_minimum_required(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)
file(REMOVE_RECURSE ${BINARY})
run_step("configuring the model tests" ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY} ${CONFIGURE})
run_step("building the model tests" ${CMAKE_COMMAND} --build ${BINARY})
run_step("running the model tests" ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --output-on-failure)
foreach(name IN ITEMS off 0 n)
  if(NOT step_output MATCHES "Test +#[0-9]+: ${name} [.]+ +Passed")
    message(FATAL_ERROR "ctest did not run the test ${name}:\n${step_output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${BINARY}-subdirectory)
run_step_that_fails("tests below a top folder without testing were taken"
  ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY}-subdirectory ${CONFIGURE} -DIN_SUBDIRECTORY=ON)
string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
if(NOT flat MATCHES "zelopen_add_model_test\\(below\\): testing is not enabled, so ctest would not find the test: call enable_testing\\(\\) \\(or include\\(CTest\\)\\) in the top-level")
  message(FATAL_ERROR "configuring failed without the remedy:\n${step_output}")
endif()
