# Runs zelhost the way a user does, on a table of command lines, and checks its exit status,
# what it says and the files it leaves: GROUP picks the table.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULES=<folder of the test modules>
#         -DSUFFIX=<.so|.dll> -DMODEL=<two_nodes.toml> -DWORK=<scratch folder> -DGROUP=<name>
#         [-DPOSIX=ON] [-DMEMCHECK=ON] [-DGNUPLOT=<gnuplot>] -P zelhost_cases.cmake
cmake_minimum_required(VERSION 3.24)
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
    execute_process(COMMAND ${EMULATOR} ${ZELHOST} ${C_ARGS} WORKING_DIRECTORY ${WORK}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  endif()
  set(problems)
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
  foreach(fault crash exit hang)
    set(module_${fault} ${MODULES}/zelhost_${fault}_module${SUFFIX})
  endforeach()
  set(kept "out.csv holds the rows up to t = 10.000 s\n$")
  # Under memcheck the module's invalid write is memcheck's to report, and it does.
  if(NOT MEMCHECK)
    zelhost_case("a module that crashes" STATUS 1
      STDERR "^zelhost: the module crashed in USER1 at t = 20.000 s \\((segmentation fault|access violation)\\); ${kept}"
      CSV out.csv "${rows_to_10}$" ARGS --module ${module_crash} --csv out.csv ${model})
  endif()
  zelhost_case("a module that ends the process" STATUS 1
    STDERR "^zelhost: the module ended the process in USER1 at t = 20.000 s; ${kept}"
    CSV out.csv "${rows_to_10}$" ARGS --module ${module_exit} --csv out.csv ${model})
  # Nor can memcheck see a run ended by the watchdog's thread while the module holds the
  # main one without counting that thread's stack as possibly lost.
  if(NOT MEMCHECK)
    zelhost_case("a module that never returns" STATUS 1
      STDERR "^zelhost: the module did not return within 0.5 s in USER1 at t = 20.000 s; ${kept}"
      CSV out.csv "${rows_to_10}$" ARGS --module ${module_hang} --call-timeout 0.5 --csv out.csv ${model})
  endif()
elseif(GROUP STREQUAL "command_line")
  zelhost_case("--version" STATUS 0 STDOUT "^zelhost [0-9]+\\.[0-9]+\\.[0-9]+\n$" ARGS --version)
  zelhost_case("no model" STATUS 2 STDERR "^zelhost: no model file given\n\nusage:" ARGS --quiet)
  zelhost_case("--help states the exit codes" STATUS 0 STDOUT "Exit status: 0 [^\n]+\n[^\n]*2 the command line is wrong"
    ARGS --help)
  zelhost_case("--check runs nothing" STATUS 0 STDOUT "can run: 2 nodes, 4 output steps to 40.000 s\n$"
    ABSENT two_nodes.csv ARGS --check ${model})
  zelhost_case("--quiet says nothing" STATUS 0 STDOUT "^$" STDERR "^$" CSV two_nodes.csv "${rows_to_10}"
    ARGS --quiet ${model})
  zelhost_case("--stop-time and --output-interval" STATUS 0 CSV r.csv "\n15,[^\n]+\n20,[^\n]+\n$"
    ARGS --stop-time 20 --output-interval 5 --csv r.csv ${model})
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
