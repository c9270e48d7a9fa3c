# Builds the template project in a fresh folder, then runs its model through its module in
# zelhost. The block settles where 4 (20 - T) = T: 16 degC under 16 W, as the model's notes
# work out, and its highest mean, kept in TDMAX by the module, comes back to the host.
# TEMPLATE names the template's folder beside this file: template (C++, the default) or
# fortran-template, whose USER1 is the same heater in Fortran, on the same model.
#   cmake -DBINARY=<folder> -DCONFIGURE=<arguments> -DZELHOST=<exe> [-DEMULATOR=<runner>]
#         [-DTEMPLATE=<folder>] -P template_test.cmake
if(NOT TEMPLATE)
  set(TEMPLATE template)
endif()
set(template ${CMAKE_CURRENT_LIST_DIR}/${TEMPLATE})
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${template} -B ${BINARY} ${CONFIGURE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the template failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --parallel 2
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the template failed:\n${output}")
endif()

file(GLOB MODULE ${BINARY}/mymodule.dll ${BINARY}/mymodule.so ${BINARY}/bin/mymodule.dll ${BINARY}/bin/mymodule.so)
if(NOT MODULE)
  message(FATAL_ERROR "the template's build made no mymodule in ${BINARY}")
endif()
set(MODEL ${template}/model.toml)
set(CSV ${BINARY}/model.csv)
set(EXPECT "TDMAX 16\\.0000")
set(EXPECT_CSV "\n600\\.000000,16\\.000000,16\\.000000\n$")
include(${CMAKE_CURRENT_LIST_DIR}/../host/tests/run_zelhost.cmake)
