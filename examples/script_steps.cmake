# The steps of the kit's test scripts: each runs a command and stops the test, with all that
# the command printed, when it does not end as the step requires. What it printed is left
# in step_output for the checks that follow.

# run_step(<what> <command>...): the command must succeed.
function(run_step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

# run_step_that_fails(<said if it succeeds> <command>...): the command must fail.
function(run_step_that_fails said_if_it_succeeds)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(status EQUAL 0)
    message(FATAL_ERROR "${said_if_it_succeeds}:\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
  set(step_status "${status}" PARENT_SCOPE)
endfunction()
