# Runs the package's zelhost.exe through the package's Wine runner as a user does by hand:
# no WINEPREFIX, a home folder of its own. The runner must make its prefix in the user's
# cache folder and say nothing about it, and zelhost must name its outputs as given.
#   cmake -DRUNNER=<wine-run> -DWINESERVER=<wineserver> -DZELHOST=<zelhost.exe> -DMODEL=<toml>
#         -DBINARY=<folder> -P wine_runner.cmake
file(REMOVE_RECURSE ${BINARY})
set(home ${BINARY}/home)
file(MAKE_DIRECTORY ${home})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPREFIX --unset=WINEDEBUG --unset=XDG_CACHE_HOME
    HOME=${home} ${RUNNER} ${ZELHOST} --csv run.csv --gnuplot run.gp ${MODEL}
  WORKING_DIRECTORY ${BINARY} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
set(prefix ${home}/.cache/zelopen/wine)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} ${WINESERVER} -k ERROR_QUIET)

set(said "the runner exited with ${status}; it printed:\n${output}\nand on standard error:\n${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${said}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "the run was not quiet: ${said}")
endif()
if(NOT IS_DIRECTORY ${prefix}/drive_c)
  message(FATAL_ERROR "the runner made no prefix in ${prefix}: ${said}")
endif()
file(GLOB elsewhere LIST_DIRECTORIES true RELATIVE ${home} ${home}/* ${home}/.*)
if(NOT elsewhere STREQUAL ".cache")
  message(FATAL_ERROR "Wine wrote into the home folder beyond .cache: ${elsewhere}")
endif()
if(NOT output MATCHES "\nCSV: run\\.csv\ngnuplot script: run\\.gp \\(gnuplot draws run\\.svg from it\\)\n")
  message(FATAL_ERROR "zelhost did not name its outputs as given: ${said}")
endif()
