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
  # A controlled entity that the module leaves without load all run long is warned of, with
  # the module; --quiet leaves the warning out with the rest of the report.
  zelhost_case("an entity the module never answers" STATUS 0
    STDERR "^zelhost: warning: generic 3 \"Proportional Heater of my own\": the module left no load on its heaters \\(HEATER\\) in the whole run; is [^\n]*zelopen\\.(so|dll) the module that controls it\\?\r?\n$"
    ARGS --csv unanswered.csv ${CMAKE_CURRENT_LIST_DIR}/models/unanswered.toml)
  zelhost_case("an entity the module never answers, quietly" STATUS 0 STDERR "^$"
    ARGS --quiet --csv unanswered.csv ${CMAKE_CURRENT_LIST_DIR}/models/unanswered.toml)
  zelhost_case("the CSV is the model" STATUS 1 STDERR "--csv '?[^ ]*two_nodes.toml'? would overwrite the model"
    UNCHANGED ${model} ARGS --csv ${model} ${model})
  zelhost_case("the CSV is the module" STATUS 1 STDERR "--csv [^ ]+ would overwrite the module"
    UNCHANGED ${module} ARGS --csv ${module} ${model})
  zelhost_case("the CSV is zelhost" STATUS 1 STDERR "would overwrite zelhost itself"
    UNCHANGED ${ZELHOST} ARGS --csv ${ZELHOST} ${model})
  zelhost_case("the script is the CSV" STATUS 1 STDERR "--gnuplot kept.csv is also --csv"
    UNCHANGED ${WORK}/kept.csv ARGS --csv kept.csv --gnuplot kept.csv ${model})
  zelhost_case("the step record is the model" STATUS 1 STDERR "--steps '?[^ ]*${model_name}'? would overwrite the model"
    UNCHANGED ${model} ARGS --steps ${model} ${model})
  zelhost_case("the step record is the CSV" STATUS 1 STDERR "--steps kept.csv is also --csv"
    UNCHANGED ${WORK}/kept.csv ARGS --csv kept.csv --steps kept.csv ${model})
  # Every node and its load in each line: the call at 0, then each step and the call at its end.
  zelhost_case("the step record" STATUS 0
    CSV steps.csv "^kind,time,T\\(a\\),T\\(wall\\),Q\\(a\\),Q\\(wall\\)\r?\ncall,0,20,20,0,0\r?\n(step,[0-9.e+-]+,[^,]+,[^,]+,,\r?\ncall,[^\n]+\r?\n)+$"
    ARGS --csv record-run.csv --steps steps.csv ${model})
  zelhost_case("the image is the CSV" STATUS 1 STDERR "the image of the gnuplot script run.svg is also --csv"
    ARGS --csv run.svg --gnuplot run.gp ${model})
  # The model's CSV tables are inputs too: the default CSV of block.toml is block.csv.
  file(WRITE ${WORK}/block.toml "[run]\nend_time = 10\noutput_step = 5\n[[node]]\nname = \"wall\"\n"
    "boundary = true\ntemperature = 20\n[tables]\nnode = \"block.csv\"\n")
  file(WRITE ${WORK}/block.csv "name,capacitance,temperature\nb,10,20\n")
  file(WRITE ${WORK}/kept.gp "an earlier script\n")
  foreach(output "" "--gnuplot;block.csv;--csv;kept.csv" "--result;block.csv;--csv;kept.csv")
    zelhost_case("an output onto the model's table (${output})" STATUS 1
      STDERR "^zelhost: (--csv|--gnuplot|--result) block\\.csv would overwrite the model's table [^ ]*block\\.csv\r?\n"
      UNCHANGED ${WORK}/block.csv ${WORK}/kept.csv ARGS ${output} block.toml)
  endforeach()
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
  if(GNUPLOT)
    # A run cut short at t = 20 s of 40, its node heated into the millions of degC: the plot
    # spans the 10 s the CSV holds, and its left margin is as wide as gnuplot itself makes it
    # for those tick labels, so none hides the axis's label.
    file(WRITE ${WORK}/hot.toml "[run]\nend_time = 40\noutput_step = 10\n[[node]]\nname = \"a\"\n"
      "capacitance = 10\ntemperature = 20\n[[load]]\nnode = \"a\"\npower = 1.23e6\n")
    zelhost_case("a cut run's plot" STATUS 1 CSV hot.csv "\n10,[^\n]+\n$"
      ARGS --module ${MODULES}/zelhost_exit_module${SUFFIX} --csv hot.csv --gnuplot hot.gp hot.toml)
    execute_process(COMMAND ${GNUPLOT} hot.gp -e "zelhost_drawn = GPVAL_TERM_XMIN; set output 'auto.svg'; \
set lmargin -1; replot; print sprintf('%g %d', GPVAL_X_MAX, zelhost_drawn >= GPVAL_TERM_XMIN)"
      WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE drawn RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT drawn STREQUAL "10 1\n")
      message(SEND_ERROR "a cut run's plot: time axis to 10 s and a margin as wide as gnuplot's own (10 1), "
        "not ${drawn}")
    endif()
  endif()
  # A box of 32 nodes: the report says what the plot leaves out and how to choose, and
  # gnuplot draws what the script says (its content is tested in plot_test.cpp).
  get_filename_component(test_models ${MODEL}/../../models ABSOLUTE)
  zelhost_case("the plot of a big model" STATUS 0
    STDOUT "\ngnuplot script: the plot draws 12 of the 30 temperatures, those the requirements and controls name first; \\[run\\] csv_temperatures and csv_loads choose\r?\n"
    ARGS --csv box.csv --gnuplot box.gp ${test_models}/box.toml)
  if(GNUPLOT)
    execute_process(COMMAND ${GNUPLOT} box.gp WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE said)
    file(SIZE ${WORK}/box.svg size)
    if(NOT status EQUAL 0 OR said MATCHES "rror" OR size LESS 10000)
      message(SEND_ERROR "the plot of a big model: gnuplot ended with ${status}, drew ${size} bytes and said ${said}")
    endif()
  endif()
  zelhost_case("a missing module" STATUS 1 STDERR "cannot load module [^ ]*none${SUFFIX}: no such file"
    UNCHANGED ${WORK}/kept.csv ARGS --module none${SUFFIX} --csv kept.csv ${model})
elseif(GROUP STREQUAL "faults")
  foreach(fault crash exit hang nan_wall inf_last quick_exit thread_exit failed_then_exit chdir fork spawn rounding load_rounding plain)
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
  # The module's rounding mode and flushed subnormals are its own: zelhost's steps, and
  # its clock of output times, go on as with a module that changes nothing.
  zelhost_case("a plain module" STATUS 0 CSV plain.csv "${all_rows}" ARGS --module ${module_plain} --csv plain.csv ${model})
  zelhost_case("a module that rounds upward" STATUS 0 STDOUT "compared with plain\\.csv: the same value for value"
    ARGS --module ${module_rounding} --csv r.csv --compare plain.csv ${model})
  # Nor are those its initialisers set when it is loaded, which each of its calls runs in.
  # Valgrind's SSE unit keeps neither a rounding mode nor flushing: the module could not
  # see its own there.
  if(NOT MEMCHECK)
    zelhost_case("a module that rounds upward once loaded" STATUS 0 STDOUT "compared with plain\\.csv: the same value for value"
      ARGS --module ${module_load_rounding} --csv lr.csv --compare plain.csv ${model})
  endif()
  zelhost_case("a module that ends the process" STATUS 1
    STDERR "^zelhost: the module ended the process in USER1 at t = 20 s; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_exit} --csv out.csv ${model})
  # A temperature that is not a number fails the run as a load does: in a boundary node,
  # which the solver would set again, and in any node at the last output time.
  zelhost_case("a module that writes NaN into a boundary node" STATUS 1
    STDERR "node 'wall' at t = 20 s: the module wrote a temperature of NaN degC in USER1"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_nan_wall} --csv out.csv ${model})
  zelhost_case("a module that writes +inf at the last output time" STATUS 1
    STDERR "node 'a' at t = 40 s: the module wrote a temperature of \\+inf degC in USER1"
    CSV out.csv "${rows_to_10}20,[^\n]+\n30,[^\n]+\n$" ARGS --module ${module_inf_last} --csv out.csv ${model})
  # Nor can memcheck see a run ended by the watchdog's thread while the module holds the
  # main one without counting that thread's stack as possibly lost.
  if(NOT MEMCHECK)
    zelhost_case("a module that never returns" STATUS 1
      STDERR "^zelhost: the module did not return within 0.5 s in USER1 at t = 20 s \\(--call-timeout\\); ${kept}"
      CSV out.csv "${rows_to_10}$" ARGS --module ${module_hang} --call-timeout 0.5 --csv out.csv ${model})
  endif()
  # Ways out that no handler in the process sees: the supervising process tells.
  zelhost_case("a module that ends the process at once" STATUS 1
    STDERR "^zelhost: the module ended the process in USER1 at t = 20 s; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_quick_exit} --csv out.csv ${model})
  # Memcheck counts the main thread's storage as possibly lost when another thread ends
  # the process, as with the watchdog above. The thread ends it wherever the host then is,
  # which a loaded machine decides.
  if(NOT MEMCHECK)
    zelhost_case("a module's thread that ends the process between calls" STATUS 1
      STDERR "^zelhost: the module ended the process( (in USER1|in USERF|while copying the data blocks (into the module before USER1|back after USERF)) at t = (20|30) s)?; out.csv holds the rows up to t = (10|20) s\n$"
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
elseif(GROUP STREQUAL "compare")
  zelhost_case("a reference" STATUS 0 ARGS --quiet --csv ref.csv ${model})
  # Files made by the shell on the build machine: a byte order mark, control characters in
  # the header, a reference larger than the most zelhost reads (sparse, so it costs nothing).
  execute_process(COMMAND sh -c "printf '\\357\\273\\277' >bom.csv && cat ref.csv >>bom.csv \
      && sed '1s/T(a)/T(\\x1b[2Ja)/' ref.csv >escape.csv && sed 's/^30,/30.5,/' ref.csv >later.csv \
      && truncate -s 257M big.csv && mkfifo fifo.csv 2>/dev/null; true"
    WORKING_DIRECTORY ${WORK})
  zelhost_case("the same exactly" STATUS 0 STDOUT "\ncompared with ref\\.csv: the same value for value\n$"
    ARGS --compare ref.csv --csv r.csv ${model})
  zelhost_case("a reference with a byte order mark" STATUS 0 STDOUT "compared with bom\\.csv: the same value for value"
    ARGS --compare bom.csv --csv r.csv ${model})
  zelhost_case("a difference in the row times" STATUS 1
    STDERR "the CSV differs from later\\.csv \\(temperatures within 0\\.5 K, loads exactly\\): the row times differ: 30 here, 30\\.5 in the reference \\(line 5\\)\n$"
    ARGS --compare later.csv --temperature-tolerance 0.5 --csv r.csv ${model})
  zelhost_case("control characters in the reference's header" STATUS 1
    STDERR "column 2 is \"T\\(a\\)\" here, \"T\\(\\\\x1b\\[2Ja\\)\" in the reference\n$"
    ARGS --compare escape.csv --csv r.csv ${model})
  # ESC c resets a terminal.
  string(ASCII 27 escape)
  zelhost_case("control characters in the reference's name" STATUS 1 STDERR "^zelhost: cannot read the reference r\\\\x1bc\\.csv: "
    ARGS --compare "r${escape}c.csv" --csv r.csv ${model})
  zelhost_case("a reference beyond the limit" STATUS 1
    STDERR "^zelhost: the reference big\\.csv is larger than 256 MiB, the most zelhost reads\n$"
    ARGS --compare big.csv --csv r.csv ${model})
  zelhost_case("a folder as the reference" STATUS 1 STDERR "^zelhost: the reference folder\\.csv is a folder\n$"
    ARGS --compare folder.csv --csv r.csv ${model})
  if(POSIX)
    foreach(input /dev/zero fifo.csv)
      zelhost_case("${input} as the reference" STATUS 1
        STDERR "^zelhost: the reference ${input} is not a regular file \\(a device, a FIFO or a socket\\)\n$"
        ARGS --compare ${input} --csv r.csv ${model})
      zelhost_case("${input} as the module" STATUS 1
        STDERR "^zelhost: the module ${input} is not a regular file \\(a device, a FIFO or a socket\\)\n$"
        ARGS --module ${input} --csv r.csv ${model})
    endforeach()
  else()
    zelhost_case("the null device as the reference" STATUS 1 STDERR "^zelhost: the reference NUL is not a regular file"
      ARGS --compare NUL --csv r.csv ${model})
    zelhost_case("the null device as the module" STATUS 1 STDERR "^zelhost: the module NUL is not a regular file"
      ARGS --module NUL --csv r.csv ${model})
  endif()
elseif(GROUP STREQUAL "command_line")
  zelhost_case("--version" STATUS 0 STDOUT "^zelhost [0-9]+\\.[0-9]+\\.[0-9]+\n$" ARGS --version)
  # One line and where to look, not the whole usage.
  set(try_help "\nTry 'zelhost --help' for more information\\.\n$")
  zelhost_case("no model" STATUS 2 STDERR "^zelhost: no model file given${try_help}" ARGS --quiet)
  zelhost_case("a misspelt option" STATUS 2
    STDERR "^zelhost: unknown option --stop-tiem; did you mean --stop-time\\?${try_help}"
    ARGS --stop-tiem 5 ${model})
  zelhost_case("--help states the exit codes" STATUS 0 STDOUT "\nExit status:\n  0  [^\n]+\n(  [1-9]  [^\n]+\n)*  2  the command line is wrong[^\n]*\n  3  the run completed, but violated a requirement\n"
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
