# What the two artifact checks share: running a binary tool, collecting failures, and the
# module's export list as exports.map states it.

set(artifact_failures "")

macro(fail what)
  string(APPEND artifact_failures "\n  ${what}")
endmacro()

# Runs a tool and returns its standard output; a tool that fails ends the check at once.
function(tool_output result)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${errors}")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# The names between "global:" and "local:" in the version script, sorted.
function(exported_names map result)
  file(READ ${map} text)
  string(REGEX REPLACE "/\\*[^*]*\\*/" "" text "${text}")
  string(REGEX MATCH "global:(.*)local:" section "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
  list(SORT names)
  set(${result} ${names} PARENT_SCOPE)
endfunction()

function(expect_same_names what expected actual)
  list(SORT actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    set(missing ${expected})
    list(REMOVE_ITEM missing ${actual} "")
    set(extra ${actual})
    list(REMOVE_ITEM extra ${expected} "")
    set(artifact_failures "${artifact_failures}\n  ${what}: missing [${missing}], unexpected [${extra}]"
      PARENT_SCOPE)
  endif()
endfunction()

function(report_artifact_failures module)
  if(artifact_failures)
    message(FATAL_ERROR "${module}:${artifact_failures}")
  endif()
endfunction()
