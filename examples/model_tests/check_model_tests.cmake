# Configures the project of model tests against zelopen: without enable_testing() its tests
# named off, 0 and n must be found and pass; added in a subdirectory of a top folder that
# never enabled testing, they must stop the configure with the remedy. Its try targets end a
# build only when the run fails, not when it violates a requirement.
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

# The try target: a violated requirement is printed as the result and the build goes on;
# a model that cannot be read stops it.
run_step("trying a module on a model it violates" ${CMAKE_COMMAND} --build ${BINARY} --target try_violating)
string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
if(NOT flat MATCHES "VIOLATED block_settled: node block from 120\\.0 s, from 12\\.00 to 15\\.00 degC" OR
   NOT flat MATCHES "try_violating: the run violates the model's requirements, as said above: a result of the try")
  message(FATAL_ERROR "the try did not show the violation as its result:\n${step_output}")
endif()
if(NOT EXISTS ${BINARY}/violated.csv OR NOT EXISTS ${BINARY}/violated.gp)
  message(FATAL_ERROR "the try wrote no violated.csv and violated.gp in ${BINARY}")
endif()
run_step_that_fails("a try on a model that cannot be read built"
  ${CMAKE_COMMAND} --build ${BINARY} --target try_unreadable)
string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
if(NOT flat MATCHES "unknown key 'output_stepp'" OR NOT flat MATCHES "try_unreadable: zelhost failed \\(1\\)")
  message(FATAL_ERROR "the failed try did not say why:\n${step_output}")
endif()

file(REMOVE_RECURSE ${BINARY}-subdirectory)
run_step_that_fails("tests below a top folder without testing were taken"
  ${CMAKE_COMMAND} -S ${PROJECT} -B ${BINARY}-subdirectory ${CONFIGURE} -DIN_SUBDIRECTORY=ON)
string(REGEX REPLACE "[ \n]+" " " flat "${step_output}")
if(NOT flat MATCHES "zelopen_add_model_test\\(below\\): testing is not enabled, so ctest would not find the test: call enable_testing\\(\\) \\(or include\\(CTest\\)\\) in the top-level")
  message(FATAL_ERROR "configuring failed without the remedy:\n${step_output}")
endif()
