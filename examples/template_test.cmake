# Builds a template project in a fresh folder, then runs its model through its module in
# zelhost. The block settles where 4 (20 - T) = T: 16 degC under 16 W, as the model's notes
# work out, and its highest mean, kept in TDMAX by the module, comes back to the host.
# With MODEL_TEST the project's own model test runs too (ctest), then its try target, and with CHANGED_REFERENCE
# a copy of the project whose reference CSV was changed must fail it, naming the value.
#   cmake -DTEMPLATE=<folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -DZELHOST=<exe>
#         [-DEMULATOR=<runner>] [-DMODEL_TEST=ON [-DCHANGED_REFERENCE=ON]] [-DNO_HOST_BUILD=ON]
#         -P template_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

function(build source binary)
  file(REMOVE_RECURSE ${binary})
  run_step("configuring ${source}" ${CMAKE_COMMAND} -S ${source} -B ${binary} ${CONFIGURE})
  run_step("building ${source}" ${CMAKE_COMMAND} --build ${binary} --parallel 2)
endfunction()

build(${TEMPLATE} ${BINARY})
# Built against the source tree with a zelhost named, the project compiles no stand-in host.
if(NO_HOST_BUILD AND EXISTS ${BINARY}/zelopen/host)
  message(FATAL_ERROR "the project built against the source tree compiled the stand-in host again")
endif()
file(GLOB MODULE ${BINARY}/mymodule.dll ${BINARY}/mymodule.so ${BINARY}/bin/mymodule.dll ${BINARY}/bin/mymodule.so)
if(NOT MODULE)
  message(FATAL_ERROR "the template's build made no mymodule in ${BINARY}")
endif()
set(MODEL ${TEMPLATE}/model.toml)
set(CSV ${BINARY}/model.csv)
set(EXPECT "TDMAX 16\\.0000")
set(EXPECT_CSV "\n600,15\\.99999[0-9]+,16\n$")
include(${CMAKE_CURRENT_LIST_DIR}/../host/tests/run_zelhost.cmake)

if(MODEL_TEST)
  run_step("the template's model test" ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --output-on-failure --no-tests=error)
  # The target the guide tells a user to try the module with.
  file(REMOVE ${BINARY}/model.csv)
  run_step("the template's try target" ${CMAKE_COMMAND} --build ${BINARY} --target try)
  if(NOT EXISTS ${BINARY}/model.csv OR NOT EXISTS ${BINARY}/model.gp)
    message(FATAL_ERROR "the try target wrote no model.csv and model.gp in ${BINARY}:\n${step_output}")
  endif()
endif()
if(CHANGED_REFERENCE)
  set(changed ${BINARY}-changed-reference)
  file(REMOVE_RECURSE ${changed})
  file(COPY ${TEMPLATE}/ DESTINATION ${changed}/source)
  file(READ ${changed}/source/reference.csv reference)
  string(REPLACE "\n300,15.999996426399582," "\n300,16.1," reference "${reference}")
  file(WRITE ${changed}/source/reference.csv "${reference}")
  build(${changed}/source ${changed}/build)
  run_step_that_fails("the model test passed with a changed reference"
    ${CMAKE_CTEST_COMMAND} --test-dir ${changed}/build --output-on-failure)
  set(output "${step_output}")
  if(NOT output MATCHES "\\(temperatures within 0\\.0001 K, loads within 0\\.001 W\\): at time 300, column T\\(block\\): 15\\.999996426399582 here, 16\\.1 in the reference")
    message(FATAL_ERROR "the model test failed without naming the changed value:\n${output}")
  endif()
endif()
