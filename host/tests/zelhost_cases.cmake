# Runs zelhost the way a user does, on a table of command lines, and checks its exit status,
# what it says and the files it leaves: GROUP picks the table.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULES=<folder of the test modules>
#         -DSUFFIX=<.so|.dll> -DMODEL=<two_nodes.toml> -DWORK=<scratch folder> -DGROUP=<name>
#         [-DCHECK_RUN=<check_run_invariants>] [-DCHECKED=<checked fault modules>]
#         [-DPOSIX=ON] [-DMEMCHECK=ON] [-DGNUPLOT=<gnuplot>] -P zelhost_cases.cmake
cmake_minimum_required(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/run_invariants.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/folder.csv)
file(COPY ${MODEL} DESTINATION ${WORK})
get_filename_component(model_name ${MODEL} NAME)
set(model ${WORK}/${model_name})
set(module ${MODULES}/zelopen${SUFFIX})
file(SHA256 ${model} model_hash)
file(SHA256 ${module} module_hash)
set(failures 0)

# zelhost_case(<name> STATUS <n> [STDOUT <regex>] [STDERR <regex>] [CSV <file> <regex>]
#              [UNCHANGED <file>...] [ABSENT <file>...] [SHELL] ARGS <arguments>...)
# With SHELL the arguments are one command line for sh, %ZELHOST% standing for the program.
function(zelhost_case name)
  cmake_parse_arguments(PARSE_ARGV 1 C "SHELL" "STATUS;STDOUT;STDERR" "CSV;UNCHANGED;ABSENT;ARGS")
  foreach(file IN LISTS C_UNCHANGED)
    file(SHA256 ${file} before_${file})
  endforeach()
  if(C_SHELL)
    string(REPLACE "%ZELHOST%" "${EMULATOR} ${ZELHOST}" line "${C_ARGS}")
    execute_process(COMMAND sh -c "${line}" WORKING_DIRECTORY ${WORK}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${EMULATOR} ${ZELHOST} ${C_ARGS} WORKING_DIRECTORY ${WORK} TIMEOUT 120
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  endif()
  set(problems)
  # Every run keeps the run's invariants, whatever else its case expects.
  if(NOT C_SHELL)
    zelhost_check_invariants(broken "${status}" "${out}" ${WORK} ${C_ARGS})
    if(broken)
      list(APPEND problems "${broken}")
    endif()
  endif()
  if(NOT status STREQUAL C_STATUS)
    list(APPEND problems "exit status ${status}, not ${C_STATUS}")
  endif()
  if(DEFINED C_STDOUT AND NOT out MATCHES "${C_STDOUT}")
    list(APPEND problems "standard output does not match ${C_STDOUT}")
  endif()
  if(DEFINED C_STDERR AND NOT err MATCHES "${C_STDERR}")
    list(APPEND problems "standard error does not match ${C_STDERR}")
  endif()
  if(C_CSV)
    list(GET C_CSV 0 csv)
    list(GET C_CSV 1 pattern)
    if(NOT EXISTS ${WORK}/${csv})
      list(APPEND problems "no ${csv}")
    else()
      file(READ ${WORK}/${csv} text)
      if(NOT text MATCHES "${pattern}")
        list(APPEND problems "${csv} does not match ${pattern}:\n${text}")
      endif()
    endif()
  endif()
  foreach(file IN LISTS C_UNCHANGED)
    file(SHA256 ${file} after)
    if(NOT after STREQUAL before_${file})
      list(APPEND problems "${file} was changed")
    endif()
  endforeach()
  foreach(file IN LISTS C_ABSENT)
    if(EXISTS ${WORK}/${file})
      list(APPEND problems "${file} was written")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " problems)
    message(SEND_ERROR "${name}:\n  ${problems}\nstdout:\n${out}\nstderr:\n${err}")
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

# The rows a run of two_nodes.toml writes up to t = 10 s, whatever module it runs.
set(rows_to_10 "^time,T\\(a\\),T\\(wall\\),Q\\(a\\)\n0,20,20,[0-9.]+\n10,[0-9.,]+\n")

if(GROUP STREQUAL "outputs")
  file(WRITE ${WORK}/kept.csv "an earlier run\n")
  zelhost_case("the CSV is the model" STATUS 1 STDERR "--csv '?[^ ]*two_nodes.toml'? would overwrite the model"
    UNCHANGED ${model} ARGS --csv ${model} ${model})
  zelhost_case("the CSV is the module" STATUS 1 STDERR "--csv [^ ]+ would overwrite the module"
    UNCHANGED ${module} ARGS --csv ${module} ${model})
  zelhost_case("the CSV is zelhost" STATUS 1 STDERR "would overwrite zelhost itself"
    UNCHANGED ${ZELHOST} ARGS --csv ${ZELHOST} ${model})
  zelhost_case("the script is the CSV" STATUS 1 STDERR "--gnuplot kept.csv is also --csv"
    UNCHANGED ${WORK}/kept.csv ARGS --csv kept.csv --gnuplot kept.csv ${model})
  zelhost_case("the image is the CSV" STATUS 1 STDERR "the image of the gnuplot script run.svg is also --csv"
    ARGS --csv run.svg --gnuplot run.gp ${model})
  zelhost_case("the CSV through another path" STATUS 1 STDERR "would overwrite the model"
    UNCHANGED ${model} ARGS --csv folder.csv/../${model_name} ${model})
  zelhost_case("a missing folder" STATUS 1 STDERR "--gnuplot missing/run.gp: the folder missing does not exist"
    ABSENT run.csv ARGS --csv run.csv --gnuplot missing/run.gp ${model})
  zelhost_case("a folder as the CSV" STATUS 1 STDERR "--csv folder.csv is a folder" ARGS --csv folder.csv ${model})
  zelhost_case("a folder as the model" STATUS 1 STDERR "folder.csv: is a folder, not a model file"
    UNCHANGED ${WORK}/kept.csv ARGS --csv kept.csv folder.csv)
  if(POSIX)
    zelhost_case("the CSV is where standard output goes" STATUS 1 STDERR "--csv out.csv is where standard output goes already"
      SHELL ARGS "%ZELHOST% --csv out.csv ${model} >out.csv")
  endif()
  if(POSIX AND GNUPLOT)
    # A model whose name holds a line of gnuplot that would run a shell command; gnuplot
    # started elsewhere still finds the CSV and writes the image beside the script.
    zelhost_case("a hostile model name in the plot" STATUS 0 ABSENT pwned SHELL
      ARGS "cp ${model} \"$(printf 'a\\n!touch pwned\\n.toml')\" && %ZELHOST% --quiet --csv r.csv --gnuplot p.gp a*.toml && (cd / && ${GNUPLOT} ${WORK}/p.gp 2>/dev/null) && test -s p.svg && test ! -e /pwned")
  endif()
  zelhost_case("a missing module" STATUS 1 STDERR "cannot load module [^ ]*none${SUFFIX}: no such file"
    UNCHANGED ${WORK}/kept.csv ARGS --module none${SUFFIX} --csv kept.csv ${model})
elseif(GROUP STREQUAL "faults")
  foreach(fault crash exit hang quick_exit thread_exit failed_then_exit chdir fork spawn)
    set(module_${fault} ${MODULES}/zelhost_${fault}_module${SUFFIX})
  endforeach()
  set(kept "out.csv holds the rows up to t = 10 s\n$")
  set(all_rows "${rows_to_10}20,[^\n]+\n30,[^\n]+\n40,[^\n]+\n$")
  # Under memcheck the module's invalid write is memcheck's to report, and it does.
  if(NOT MEMCHECK)
    zelhost_case("a module that crashes" STATUS 1
      STDERR "^zelhost: the module crashed in USER1 at t = 20 s \\((segmentation fault|access violation)\\); ${kept}"
      CSV out.csv "${rows_to_10}$" ARGS --module ${module_crash} --csv out.csv ${model})
  endif()
  zelhost_case("a module that ends the process" STATUS 1
    STDERR "^zelhost: the module ended the process in USER1 at t = 20 s; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_exit} --csv out.csv ${model})
  # Nor can memcheck see a run ended by the watchdog's thread while the module holds the
  # main one without counting that thread's stack as possibly lost.
  if(NOT MEMCHECK)
    zelhost_case("a module that never returns" STATUS 1
      STDERR "^zelhost: the module did not return within 0.5 s in USER1 at t = 20 s; ${kept}"
      CSV out.csv "${rows_to_10}$" ARGS --module ${module_hang} --call-timeout 0.5 --csv out.csv ${model})
  endif()
  # Ways out that no handler in the process sees: the supervising process tells.
  zelhost_case("a module that ends the process at once" STATUS 1
    STDERR "^zelhost: the module ended the process in USER1 at t = 20 s; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_quick_exit} --csv out.csv ${model})
  # Memcheck counts the main thread's storage as possibly lost when another thread ends
  # the process, as with the watchdog above.
  if(NOT MEMCHECK)
    zelhost_case("a module's thread that ends the process between calls" STATUS 1
      STDERR "^zelhost: the module ended the process( in USER1 at t = (20|30) s)?; out.csv holds the rows up to t = (10|20) s\n$"
      ARGS --module ${module_thread_exit} --csv out.csv ${model})
  endif()
  zelhost_case("a module that ends the process after a failed run" STATUS 1
    STDERR "^zelhost: the run failed: node 'a' at t = 20 s: the module wrote a heat load of NaN W in USER1; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_failed_then_exit} --csv out.csv ${model})
  # The CSV and the reference are where they were when the run started.
  zelhost_case("a reference for a module that changes folder" STATUS 0 ARGS --module ${module_chdir} --csv ref.csv ${model})
  zelhost_case("a module that changes folder" STATUS 0 STDOUT "compared with [^\n]*ref.csv: the same"
    CSV out.csv "${all_rows}" ABSENT folder.csv/out.csv
    ARGS --module ${module_chdir} --csv out.csv --compare ref.csv ${model})
  if(POSIX)
    zelhost_case("a module that forks" STATUS 0
      STDERR "zelhost: a process the module forked returned to zelhost; it ends here and writes nothing of the run\n"
      CSV out.csv "${all_rows}" ARGS --module ${module_fork} --csv out.csv ${model})
    # A checked module's sanitizer ends the process from inside; zelhost's line comes after
    # its report.
    if("overrun" IN_LIST CHECKED)
      zelhost_case("a checked module's sanitizer stops the run" STATUS 1
        STDERR "faulty_module\\.cpp:[0-9]+[^\n]*(runtime error|AddressSanitizer).*\nzelhost: the sanitizer stopped the run in USER1 at t = 20 s; ${kept}"
        CSV out.csv "${rows_to_10}$" ARGS --module ${MODULES}/zelhost_checked_overrun_module${SUFFIX} --csv out.csv ${model})
    endif()
    # The sanitizers' run time that zelhost preloads for a checked module is the module's
    # own: a process the module starts gets the environment zelhost was given.
    if("spawn" IN_LIST CHECKED)
      set(checked_spawn ${MODULES}/zelhost_checked_spawn_module${SUFFIX})
      zelhost_case("a checked module's child process" STATUS 0 STDOUT "a child sees LD_PRELOAD=\\[\\]\n"
        SHELL ARGS "env -u LD_PRELOAD %ZELHOST% --module ${checked_spawn} --csv out.csv ${model}")
      zelhost_case("a stale mark of a preloaded run time" STATUS 0 STDOUT "a child sees LD_PRELOAD=\\[\\]\n"
        SHELL ARGS "env -u LD_PRELOAD ZELHOST_SANITIZER_PRELOADED=1 %ZELHOST% --module ${checked_spawn} --csv out.csv ${model}")
    endif()
    zelhost_case("a plain module's child process" STATUS 0 STDOUT "a child sees LD_PRELOAD=\\[\\]\n"
      SHELL ARGS "env -u LD_PRELOAD %ZELHOST% --module ${module_spawn} --csv out.csv ${model}")
  endif()
elseif(GROUP STREQUAL "command_line")
  zelhost_case("--version" STATUS 0 STDOUT "^zelhost [0-9]+\\.[0-9]+\\.[0-9]+\n$" ARGS --version)
  # One line and where to look, not the whole usage.
  set(try_help "\nTry 'zelhost --help' for more information\\.\n$")
  zelhost_case("no model" STATUS 2 STDERR "^zelhost: no model file given${try_help}" ARGS --quiet)
  zelhost_case("a misspelt option" STATUS 2
    STDERR "^zelhost: unknown option --stop-tiem; did you mean --stop-time\\?${try_help}"
    ARGS --stop-tiem 5 ${model})
  zelhost_case("--help states the exit codes" STATUS 0 STDOUT "\nExit status:\n  0  [^\n]+\n(  [1-9]  [^\n]+\n)*  2  the command line is wrong\n"
    ARGS --help)
  zelhost_case("--check runs nothing" STATUS 0 STDOUT "can run: 2 nodes, 4 output steps to 40 s\n$"
    ABSENT two_nodes.csv ARGS --check ${model})
  zelhost_case("--quiet says nothing" STATUS 0 STDOUT "^$" STDERR "^$" CSV two_nodes.csv "${rows_to_10}"
    ARGS --quiet ${model})
  zelhost_case("--stop-time and --output-interval" STATUS 0 CSV r.csv "\n15,[^\n]+\n20,[^\n]+\n$"
    ARGS --stop-time 20 --output-interval 5 --csv r.csv ${model})
  zelhost_case("a call timeout beyond the clock's count" STATUS 0 CSV r.csv "${rows_to_10}"
    ARGS --call-timeout 1e10 --csv r.csv ${model})
  # Each output time its own row, however close, and a node 1e-8 K warmer than 20 degC
  # is not written as 20 (the module of the faults sets 1 W until t = 20 s).
  zelhost_case("outputs 0.1 us apart" STATUS 0 CSV r.csv "\n0,20,20,1\n1e-07,20\\.0000000[0-9]+,20,1\n2e-07,[^\n]+\n3e-07,"
    ARGS --module ${MODULES}/zelhost_exit_module${SUFFIX} --stop-time 1e-6 --output-interval 1e-7 --csv r.csv ${model})
  zelhost_case("steps past a run's count" STATUS 1 STDERR "makes 4\\.00e\\+19 output steps"
    ARGS --stop-time 4e19 --output-interval 1 --csv r.csv ${model})
  zelhost_case("--csv - writes the CSV alone to standard output" STATUS 0 STDOUT "${rows_to_10}[^z]*$"
    STDERR "^zelhost: [^\n]*two_nodes.toml, 2 nodes" ARGS --csv - ${model})
  if(POSIX)
    zelhost_case("closed standard output" STATUS 0 CSV c.csv "^time," SHELL
      ARGS "%ZELHOST% --csv c.csv ${model} 1>&-")
    zelhost_case("standard output on a full disk" STATUS 1 STDERR "writing standard output failed: No space left"
      SHELL ARGS "%ZELHOST% --csv f.csv ${model} >/dev/full")
  endif()
endif()
