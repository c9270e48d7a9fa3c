# What `cmake --install` puts in place, and what the archives of `cpack` hold, so that a
# project of user subroutines can build its own module with find_package(zelopen), try it
# in the stand-in host and lock its behaviour in:
#
#   include/zelopen/          zelopen.h and the service routine table it expands; zelopen.f90,
#                             the Fortran interfaces (USE ZELOPEN)
#   lib/                      the core, linked whole into every module (and its variants for
#                             checked and for recording modules), the entries that reach a
#                             USER1 or USERF written in Fortran, and the wrappers of checked
#                             modules' calls
#   lib/cmake/zelopen/        the package: zelopen::core, zelopen::zelhost, zelopen_add_module,
#                             zelopen_add_model_test, the module's export map; for Windows
#                             builds also the MinGW-w64 toolchain file and its Wine runner
#   bin/                      zelhost, and for Windows the default module zelopen.dll
#   lib/zelopen/              the default module zelopen.so (not for Windows)
#   share/zelopen/templates/  the C++ and the Fortran template projects
#   share/zelopen/models/     the example models, their reference results and the plate's
#                             campaign (a sweep)
#   share/doc/zelopen/        the guides to user subroutines, zelhost and the host contract,
#                             the model format, and host_services.h, the services' answers
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELOPEN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zelopen)
set(ZELOPEN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelopen)

# The cores, plain, checked and recording, install alike.
foreach(core IN ITEMS core core_checked recording_core)
  set_target_properties(zelopen_${core} PROPERTIES EXPORT_NAME ${core})
  target_include_directories(zelopen_${core} INTERFACE $<INSTALL_INTERFACE:${ZELOPEN_INSTALL_INCLUDEDIR}>)
  if(NOT WIN32)
    # The installed modules take their export list from the installed copy of the map.
    target_link_options(zelopen_${core} INTERFACE
      "$<INSTALL_INTERFACE:-Wl,--version-script=$<INSTALL_PREFIX>/${ZELOPEN_INSTALL_CMAKEDIR}/exports.map>")
  endif()
endforeach()

set_target_properties(zelopen_fortran_entries PROPERTIES EXPORT_NAME fortran_entries)
set_target_properties(zelopen_checked_calls PROPERTIES EXPORT_NAME checked_calls)
install(TARGETS zelopen_core zelopen_core_checked zelopen_recording_core zelopen_fortran_entries zelopen_checked_calls
  EXPORT zelopenTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES interface/zelopen.h interface/zelopen_entries.h interface/zelopen_blocks.def
  ${ZELOPEN_GENERATED_DIR}/zelopen_services.h ${ZELOPEN_GENERATED_DIR}/zelopen.f90
  binding/service_table.def DESTINATION ${ZELOPEN_INSTALL_INCLUDEDIR})
install(FILES cmake/ZelopenModule.cmake cmake/check_fortran_user_subroutines.cmake cmake/zelopen_try.cmake ${ZELOPEN_EXPORTS_MAP}
  DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
if(WIN32)
  # Cross builds against the package need nothing from zelopen's source tree.
  install(FILES cmake/mingw-w64.cmake DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
  install(PROGRAMS cmake/wine-run DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
endif()
if(TARGET zelhost)
  install(TARGETS zelhost EXPORT zelopenTargets RUNTIME DESTINATION bin)
  # The module zelhost loads when it is given none: on Windows beside it, as DLLs go;
  # elsewhere in a library folder, where zelhost looks next (host/run/module.cpp).
  if(WIN32)
    install(TARGETS zelopen LIBRARY DESTINATION bin)
  else()
    install(TARGETS zelopen LIBRARY DESTINATION lib/zelopen)
  endif()
endif()
install(DIRECTORY examples/template examples/fortran-template
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zelopen/templates)
# The example models with their reference results and the plate's campaign, a sweep: what
# the guides run and point to, for a user who has the package alone.
install(DIRECTORY models/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelopen/models PATTERN CMakeLists.txt EXCLUDE)
# The guides, side by side in one folder: install_docs.cmake points each link to another of
# them at its copy there.
set(ZELOPEN_PACKAGED_DOCS docs/user-subroutines.md docs/zelhost.md docs/host-contract.md
  host/model/model-format.md)
# The stand-in host's exact answers to the services it serves, which zelhost.md points to.
install(FILES host/service/host_services.h DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(CODE "set(ZELOPEN_DOCS [==[${ZELOPEN_PACKAGED_DOCS}]==])
  set(ZELOPEN_TREE [==[${PROJECT_SOURCE_DIR}]==])
  set(ZELOPEN_DOC_DESTINATION [==[${CMAKE_INSTALL_DOCDIR}]==])")
install(SCRIPT cmake/install_docs.cmake)

install(EXPORT zelopenTargets NAMESPACE zelopen:: DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
# The platform a package is for: a build for another one passes it by, and says why if it
# finds no other.
if(WIN32)
  set(ZELOPEN_PACKAGE_PLATFORM "Windows x64")
else()
  set(ZELOPEN_PACKAGE_PLATFORM "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
endif()
configure_package_config_file(cmake/zelopenConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfig.cmake
  INSTALL_DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR}
  PATH_VARS ZELOPEN_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelopenVersionNumber.cmake
  COMPATIBILITY SameMinorVersion)
configure_file(cmake/zelopenConfigVersion.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfigVersion.cmake @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfigVersion.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zelopenVersionNumber.cmake
  DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})

# cpack: a zip for Windows, a tar.gz and a .deb for Linux, each a package to unpack (or
# install) and build against with -DCMAKE_PREFIX_PATH.
set(CPACK_PACKAGE_NAME zelopen)
set(CPACK_PACKAGE_VENDOR zelopen)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "User-subroutine module kit for the host thermal solver, with the stand-in host zelhost")
set(CPACK_PACKAGE_CONTACT "zelopen developers <zelopen@localhost>")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Reproducible: the same bytes from the same build. The archives' times are those of
# SOURCE_DATE_EPOCH, by default the time of the sources' last commit (the reproducible-builds
# convention), and the programs and modules are stripped of their debug information, whose
# size the users of a kit do not need.
set(CPACK_STRIP_FILES ON)
set(ZELOPEN_SOURCE_DATE_EPOCH 315532800)  # 1980-01-01, the earliest time a zip holds
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ZELOPEN_SOURCE_DATE_EPOCH ${commit_time})
  endif()
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT [==[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @ZELOPEN_SOURCE_DATE_EPOCH@)
endif()
]==] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, cmake (>= 3.24)")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
include(CPack)
