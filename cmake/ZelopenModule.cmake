# How a zelopen module is built: the library's core, linked whole, plus user subroutines.
#
#   zelopen_add_module(<target> SOURCES <files...>)
#
# The sources, C, C++ or Fortran (fixed or free form), define USER1 and USERF (and whatever
# else the user's code needs). The result is <target>.dll on Windows and <target>.so
# elsewhere, exporting the library's functions and nothing else.

# Only the source tree builds the core; an installed copy of this file must not point a
# project that uses the package at a source tree that is not there.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../binding/service_table.def)
  get_filename_component(zelopen_tree ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set(ZELOPEN_SOURCE_DIR ${zelopen_tree} CACHE INTERNAL "zelopen source tree")
  include(${CMAKE_CURRENT_LIST_DIR}/ZelopenExports.cmake)
  set(ZELOPEN_EXPORTS_MAP ${CMAKE_BINARY_DIR}/zelopen-exports/exports.map CACHE INTERNAL "the module's export list")
  zelopen_write_exports_map(${ZELOPEN_EXPORTS_MAP} ${zelopen_tree}/interface/zelopen_blocks.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zelopen_tree}/interface/zelopen_blocks.def)
endif()

function(zelopen_configure_core core)
  target_include_directories(${core}
    PUBLIC
      $<BUILD_INTERFACE:${ZELOPEN_SOURCE_DIR}/interface>
      $<BUILD_INTERFACE:${ZELOPEN_SOURCE_DIR}/binding>
    PRIVATE
      ${ZELOPEN_SOURCE_DIR}/runtime)
  set_target_properties(${core} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${core} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -Wall -Wextra>)
  if(WIN32)
    target_link_options(${core} INTERFACE
      -static -static-libgcc -static-libstdc++
      -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
      -Wl,--exclude-all-symbols)
  else()
    target_link_options(${core} INTERFACE
      $<BUILD_INTERFACE:-Wl,--version-script=${ZELOPEN_EXPORTS_MAP}>
      -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
    # A sanitized module takes the sanitizer's run time from the program that loads it.
    if(NOT ZELOPEN_SANITIZE)
      target_link_options(${core} INTERFACE -Wl,--no-undefined)
    endif()
    target_link_libraries(${core} INTERFACE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# Fortran is enabled here, in the caller's scope: enable_language() run inside a function
# loses the rule variables it sets when the function returns.
macro(zelopen_add_module target)
  if("${ARGN}" MATCHES "\\.([fF]|[fF]90|[fF]95|[fF]03|[fF]08|for|FOR)(;|$)")
    enable_language(Fortran)
  endif()
  zelopen_add_module_target(${target} ${ARGN})
endmacro()

function(zelopen_add_module_target target)
  cmake_parse_arguments(PARSE_ARGV 1 ZELOPEN "" "" "SOURCES")
  if(NOT ZELOPEN_SOURCES)
    message(FATAL_ERROR "zelopen_add_module(${target}): SOURCES must list the user subroutines")
  endif()
  add_library(${target} MODULE ${ZELOPEN_SOURCES})
  # Whole, so that the exports, which nothing in the module calls, are linked in.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelopen::core>")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
