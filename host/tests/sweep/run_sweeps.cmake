# zelhost sweep as a user runs it, on both targets (a Windows zelhost starts its cases as
# Windows processes under the same Wine):
#   cmake -DEMULATOR=<runner> -DZELHOST=<exe> -DFAULT_MODULE=<module> -DFIXTURES=<this folder>
#         -DWORK=<scratch folder> -DGROUP=summary|faults|errors|campaign [-DSWEEP=<file>
#         -DEXPECTED=<summary>] -P run_sweeps.cmake
# summary: the summary's bytes (timing aside) are the stored expected_summary.csv whatever
#   -j, and a second run reuses every result, a changed case only that one's;
# faults: a case that crashes and one that hangs are those cases' results, with their causes;
# errors: a bad key in a case stops the sweep before any case runs, naming both;
# inputs: a changed CSV table of the model runs the cases again; a sweep into a folder that
#   another sweep holds is refused, and changes nothing there;
# campaign: the sweep SWEEP gives the summary EXPECTED (timing aside), as models/ keep it.
# (second: the second sweep of inputs, run beside the first by this script itself.)
if(NOT GROUP STREQUAL "second")
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
endif()

# Runs zelhost with the arguments; status, output and errors land in sweep_status,
# sweep_output and sweep_errors.
function(zelhost)
  execute_process(COMMAND ${EMULATOR} ${ZELHOST} ${ARGN} WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  message(STATUS "zelhost ${ARGN} (${status}):\n${output}${errors}")
  set(sweep_status ${status} PARENT_SCOPE)
  set(sweep_output "${output}" PARENT_SCOPE)
  set(sweep_errors "${errors}" PARENT_SCOPE)
endfunction()

function(expect what pattern text)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what} does not match ${pattern}:\n${text}")
  endif()
endfunction()

# The summary without its last column, the cases' times.
function(summary_without_times folder result)
  file(READ ${WORK}/${folder}/summary.csv text)
  string(REGEX REPLACE ",[^,\n]*\n" "\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

if(GROUP STREQUAL "summary")
  file(READ ${FIXTURES}/expected_summary.csv expected)
  foreach(jobs 1 3)
    zelhost(sweep ${FIXTURES}/sweep.toml -j ${jobs} --out j${jobs})
    expect("exit status with -j ${jobs}" "^3$" "${sweep_status}")
    expect("the report" "6 cases: 3 met their requirements, 3 violated one, 0 failed" "${sweep_output}")
    expect("the first line" "^zelhost sweep: [^\n]*sweep\\.toml, 6 cases, ${jobs} at a time, module [^\n]*zelopen\\.(so|dll) \\(the one beside zelhost: the sweep file names none\\)\r?\n"
      "${sweep_output}")
    summary_without_times(j${jobs} summary)
    if(NOT summary STREQUAL expected)
      message(FATAL_ERROR "the summary with -j ${jobs} is not expected_summary.csv (timing aside):\n${summary}")
    endif()
  endforeach()
  file(READ ${WORK}/j3/summary.json json)
  expect("summary.json" "\"case\": \"warm-sink-25\", \"status\": \"violated\", \"exit_status\": 3" "${json}")
  file(READ ${WORK}/j3/cases/nominal-15/nominal-15.csv csv)
  expect("the case's CSV" "^time,T\\(a\\),T\\(sink\\)\n0,20,0\n" "${csv}")

  # Nothing changed: nothing runs again. One result gone: that case alone runs.
  zelhost(sweep ${FIXTURES}/sweep.toml --out j3)
  expect("a second run" "6 cases \\(6 done before, not run again\\)" "${sweep_output}")
  file(REMOVE ${WORK}/j3/cases/warm-sink-20/case.toml)
  zelhost(sweep ${FIXTURES}/sweep.toml --out j3 --quiet)
  expect("a quiet run" "^$" "${sweep_output}")
  zelhost(sweep ${FIXTURES}/sweep.toml --out j3)
  expect("a run after one result went" "6 done before" "${sweep_output}")
  summary_without_times(j3 summary)
  if(NOT summary STREQUAL expected)
    message(FATAL_ERROR "the resumed summary is not expected_summary.csv:\n${summary}")
  endif()
  # A case whose overrides changed is run again, the others not.
  file(READ ${FIXTURES}/sweep.toml text)
  string(REPLACE "2.5" "2.25" text "${text}")
  file(WRITE ${WORK}/changed.toml "${text}")
  file(COPY ${FIXTURES}/model.toml DESTINATION ${WORK})
  zelhost(sweep changed.toml --out j3 -j 8)
  expect("a run with one case changed" "6 cases \\(3 done before, not run again\\), 3 at a time, module " "${sweep_output}")
elseif(GROUP STREQUAL "faults")
  zelhost(sweep ${FIXTURES}/faults.toml --module ${FAULT_MODULE} --out faults -j 3)
  expect("exit status" "^1$" "${sweep_status}")
  expect("the first line" "^zelhost sweep: [^\n]*faults\\.toml, 3 cases, 3 at a time, module [^\n]*\\.(so|dll)\r?\n" "${sweep_output}")
  expect("the report" "3 cases: 1 met their requirements, 0 violated one, 2 failed" "${sweep_output}")
  file(READ ${WORK}/faults/summary.csv summary)
  expect("the summary" "\nruns,met,0,," "${summary}")
  expect("the summary" "\ncrashes,failed,1,the module crashed in USER1 at t = 2 s \\((segmentation fault|access violation)\\); crashes\\.csv holds the rows up to t = 1 s," "${summary}")
  expect("the summary" "\nhangs,failed,,did not finish within 8 s \\(case_timeout\\)," "${summary}")
  # What each case's zelhost said, in whole lines; the sweep says why it ended one.
  file(READ ${WORK}/faults/cases/crashes/errors.txt errors)
  expect("the crashed case's errors.txt" "crashes\\.csv holds the rows up to t = 1 s\r?\n$" "${errors}")
  file(READ ${WORK}/faults/cases/hangs/errors.txt errors)
  expect("the hung case's errors.txt" "^waiting for ever\nzelhost sweep: the case did not finish within 8 s \\(case_timeout\\); the sweep ended it\n$"
    "${errors}")
elseif(GROUP STREQUAL "errors")
  zelhost(sweep ${FIXTURES}/bad_key.toml --out bad)
  expect("exit status" "^1$" "${sweep_status}")
  expect("the error" "case 'misspelt': --set node\\.snk\\.temperature=2: the model has no node 'snk' \\(did you mean node\\.sink\\.temperature\\?\\)"
    "${sweep_errors}")
  if(EXISTS ${WORK}/bad)
    message(FATAL_ERROR "a sweep that cannot run made its folder")
  endif()
  # One value under two names, in two dimensions or in one run; case names one folder on Windows.
  zelhost(sweep ${FIXTURES}/two_names.toml --out bad)
  expect("exit status" "^1$" "${sweep_status}")
  expect("the error" "two_names\\.toml: node\\.sink\\.temperature \\(set by \\[\\[case\\]\\]\\) and boundary\\.sink\\.temperature \\(set by \\[grid\\]\\) are one value of the model; a value belongs to one dimension\r?\n$"
    "${sweep_errors}")
  zelhost(sweep ${FIXTURES}/letter_case.toml --out bad)
  expect("exit status" "^1$" "${sweep_status}")
  expect("the error" "letter_case\\.toml:9:8: \\[\\[case\\]\\]: a second case named 'cold' \\(as 'Cold' is, but for letter case: one folder on Windows\\)"
    "${sweep_errors}")
  if(EXISTS ${WORK}/bad)
    message(FATAL_ERROR "a sweep that cannot run made its folder")
  endif()
  # The sweep's folder goes where a run's outputs go: into a folder that exists.
  zelhost(sweep ${FIXTURES}/sweep.toml --out missing/deeper)
  expect("exit status" "^1$" "${sweep_status}")
  expect("the error" "^zelhost sweep: the sweep's folder missing/deeper: the folder missing does not exist\r?\n$"
    "${sweep_errors}")
  if(EXISTS ${WORK}/missing)
    message(FATAL_ERROR "a sweep into a folder that does not exist made it")
  endif()
  zelhost(--set node.sink.temperature=-20 --set boundary.sink.temperature=-100 --csv x.csv ${FIXTURES}/model.toml)
  expect("exit status" "^2$" "${sweep_status}")
  expect("the error" "^zelhost: --set boundary\\.sink\\.temperature=-100: boundary\\.sink\\.temperature sets the value that node\\.sink\\.temperature sets already; give each value once, under one name\r?\nTry 'zelhost --help'"
    "${sweep_errors}")
  zelhost(sweep ${FIXTURES}/sweep.toml --jobs 0)
  expect("exit status" "^2$" "${sweep_status}")
  expect("the error" "^zelhost sweep: --jobs takes a number of cases from 1 to 1024, not 0\r?\n" "${sweep_errors}")
  # The same key in a single run: a usage error, with the key the user meant.
  zelhost(--set node.a.capacitanse=5 --csv x.csv ${FIXTURES}/model.toml)
  expect("exit status" "^2$" "${sweep_status}")
  expect("the error" "--set node\\.a\\.capacitanse=5: \\[\\[node\\]\\]: unknown key 'capacitanse' \\(did you mean 'capacitance'\\?\\)"
    "${sweep_errors}")
  zelhost(--set requirement.a_max.max=19 --csv x.csv ${FIXTURES}/model.toml)
  expect("a run that violates a requirement" "^3$" "${sweep_status}")
  expect("its closing line" "^zelhost: the run violated its requirements: a_max\r?\n$" "${sweep_errors}")
  expect("the report" "VIOLATED a_max: node a, at most 19\\.00 degC: worst 20\\.000 degC at 0\\.0 s, margin -1\\.000 K"
    "${sweep_output}")
elseif(GROUP STREQUAL "inputs")
  # A case reads the model's tables too: one changed, its results are stale.
  file(COPY ${FIXTURES}/tabled DESTINATION ${WORK})
  zelhost(sweep tabled/sweep.toml --out tabled-out)
  expect("exit status" "^0$" "${sweep_status}")
  file(WRITE ${WORK}/tabled/couplings.csv "a,b,conductance\na,sink,0.01\n")
  zelhost(sweep tabled/sweep.toml --out tabled-out)
  expect("exit status after the table changed" "^3$" "${sweep_status}")
  expect("the report" "2 cases, [0-9]+ at a time, module [^\n]*\r?\n2 cases: 0 met their requirements, 2 violated one" "${sweep_output}")

  # One sweep holds its folder while its case waits; a second into the same folder is
  # refused (the script as GROUP second), then lets the case go on. Neither depends on how
  # long the other takes.
  execute_process(
    COMMAND ${EMULATOR} ${ZELHOST} sweep ${FIXTURES}/held.toml --module ${FAULT_MODULE} --out held --quiet
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${EMULATOR}" -DZELHOST=${ZELHOST} -DFIXTURES=${FIXTURES} -DWORK=${WORK}
      -DGROUP=second -P ${CMAKE_CURRENT_LIST_FILE}
    WORKING_DIRECTORY ${WORK} RESULTS_VARIABLE statuses OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message(STATUS "two sweeps into one folder (${statuses}):\n${output}${errors}")
  expect("the statuses of the first sweep and of the script" "^3;0$" "${statuses}")
  file(READ ${WORK}/second.txt second)
  expect("the second sweep" "^1\nzelhost sweep: another sweep \\(process [0-9]+\\) is running into [^\n]*held \\(it holds [^\n]*sweep\\.lock\\); wait for it to end, or give this one another --out\r?\n$" "${second}")
  file(READ ${WORK}/held/summary.csv summary)
  expect("the first sweep's summary" "\nwaits,violated,3,," "${summary}")
elseif(GROUP STREQUAL "second")
  # Once the first sweep's case runs, the folder is held.
  foreach(attempt RANGE 6000)
    if(EXISTS ${WORK}/held/cases/waits/errors.txt)
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  endforeach()
  file(GLOB before LIST_DIRECTORIES true ${WORK}/held/* ${WORK}/held/cases/*)
  zelhost(sweep ${FIXTURES}/sweep.toml --out held)
  file(GLOB after LIST_DIRECTORIES true ${WORK}/held/* ${WORK}/held/cases/*)
  if(NOT before STREQUAL after)
    set(sweep_errors "${sweep_errors}the refused sweep changed the folder:\n${before}\n${after}\n")
  endif()
  file(WRITE ${WORK}/second.txt "${sweep_status}\n${sweep_errors}")
  file(WRITE ${WORK}/held/release "")
elseif(GROUP STREQUAL "campaign")
  zelhost(sweep ${SWEEP} --out campaign)
  expect("exit status" "^[03]$" "${sweep_status}")
  file(READ ${EXPECTED} expected)
  summary_without_times(campaign summary)
  if(NOT summary STREQUAL expected)
    message(FATAL_ERROR "the summary is not ${EXPECTED} (timing aside):\n${summary}")
  endif()
else()
  message(FATAL_ERROR "unknown GROUP ${GROUP}")
endif()
