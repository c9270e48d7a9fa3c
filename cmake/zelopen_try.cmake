# The command of a module's `try` target: runs the model through the module in zelhost. A
# run that completes but violates the model's requirements (zelhost's exit status 3) is what
# trying a controller is for, a result to read: the build goes on. Any other failure (a
# model that cannot be read, a module that crashes) fails the build.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULE=<module> -DCSV=<file> -DGNUPLOT=<script>
#         -DMODEL=<model.toml> -DTARGET=<try target> -P zelopen_try.cmake
cmake_minimum_required(VERSION 3.24)
execute_process(COMMAND ${EMULATOR} ${ZELHOST} --module ${MODULE} --csv ${CSV} --gnuplot ${GNUPLOT} ${MODEL}
  RESULT_VARIABLE status)
if(status EQUAL 3)
  message("${TARGET}: the run violates the model's requirements, as said above: a result of the try, not a "
    "build error (${CSV} holds the run)")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET}: zelhost failed (${status}) on ${MODEL}, as said above")
endif()
