# Runs every model through each module in zelhost and requires the CSVs of one model to be
# the same bytes for all modules.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULES=<module;...> -DMODELS=<toml;...>
#         -DOUTPUT=<folder> -P same_csv.cmake
foreach(model IN LISTS MODELS)
  # Each model is models/<name>/model.toml: the folder names it.
  get_filename_component(folder ${model} DIRECTORY)
  get_filename_component(name ${folder} NAME)
  set(first)
  foreach(module IN LISTS MODULES)
    get_filename_component(module_name ${module} NAME_WE)
    set(csv ${OUTPUT}/${name}.${module_name}.csv)
    file(REMOVE ${csv})
    execute_process(COMMAND ${EMULATOR} ${ZELHOST} --module ${module} --csv ${csv} ${model}
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "zelhost exited with ${status} on ${model} with ${module}:\n${output}${errors}")
    endif()
    file(READ ${csv} bytes HEX)
    if(NOT first)
      set(first ${csv})
      set(first_bytes ${bytes})
    elseif(NOT bytes STREQUAL first_bytes)
      message(FATAL_ERROR "${csv} differs from ${first}")
    endif()
  endforeach()
endforeach()
