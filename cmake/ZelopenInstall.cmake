# What `cmake --install` puts in place, so that a project of user subroutines can build its
# own module with find_package(zelopen) and try it in the stand-in host:
#
#   include/zelopen/          zelopen.h and the service routine table it expands
#   lib/                      the core, linked whole into every module, and the entries
#                             that reach a USER1 or USERF written in Fortran
#   lib/cmake/zelopen/        the package: zelopen::core, zelopen::zelhost,
#                             zelopen_add_module and the module's export map
#   bin/                      zelhost, with the default zelopen module beside it
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELOPEN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zelopen)
set(ZELOPEN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelopen)

set_target_properties(zelopen_core PROPERTIES EXPORT_NAME core)
target_include_directories(zelopen_core INTERFACE $<INSTALL_INTERFACE:${ZELOPEN_INSTALL_INCLUDEDIR}>)
if(NOT WIN32)
  # The installed modules take their export list from the installed copy of the map.
  target_link_options(zelopen_core INTERFACE
    "$<INSTALL_INTERFACE:-Wl,--version-script=$<INSTALL_PREFIX>/${ZELOPEN_INSTALL_CMAKEDIR}/exports.map>")
endif()

set_target_properties(zelopen_fortran_entries PROPERTIES EXPORT_NAME fortran_entries)
install(TARGETS zelopen_core zelopen_fortran_entries EXPORT zelopenTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES interface/zelopen.h interface/zelopen_entries.h interface/zelopen_blocks.def
  binding/service_table.def DESTINATION ${ZELOPEN_INSTALL_INCLUDEDIR})
install(FILES cmake/ZelopenModule.cmake ${ZELOPEN_EXPORTS_MAP} DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
if(TARGET zelhost)
  install(TARGETS zelhost EXPORT zelopenTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # zelhost loads the module beside itself when it is given none.
  install(TARGETS zelopen LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT zelopenTargets NAMESPACE zelopen:: DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/zelopenConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfig.cmake
  INSTALL_DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelopenConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zelopenConfigVersion.cmake
  DESTINATION ${ZELOPEN_INSTALL_CMAKEDIR})
