# Makes the package archive with cpack and unpacks it as a user would, into a fresh folder,
# then checks what a user gets: every file a project needs; guides whose links all lead to
# files of the package; zelhost finding its default module; binaries without debug sections
# or the build's folders; and the same bytes from a second cpack of the same build. For
# Linux the .deb too.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DGENERATOR=<ZIP|TGZ> -DARCHIVES=<dir>
#         -DUNPACKED=<dir> -DPACKAGE=<the unpacked package's folder> -DWINDOWS=<bool>
#         -DSOURCE_DIR=<zelopen's source tree> -DBINARY_DIR=<its build folder>
#         -DOBJDUMP=<objdump> -DMODEL=<model.toml> [-DEMULATOR=<runner>] [-DSANITIZED=<sanitizers>]
#         -P unpack_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

# cpack -G <generator> into a fresh folder: the one file of that suffix it made.
function(make_package generator folder suffix result)
  file(REMOVE_RECURSE ${folder})
  run_step("cpack -G ${generator}" ${CPACK} --config ${CONFIG} -G ${generator} -B ${folder})
  file(GLOB made ${folder}/*${suffix})
  list(LENGTH made count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack -G ${generator} made ${count} ${suffix} files in ${folder}, not one:\n${step_output}")
  endif()
  set(${result} ${made} PARENT_SCOPE)
endfunction()

# The same build packed twice must give the same bytes.
function(check_reproducible generator suffix first)
  make_package(${generator} ${ARCHIVES}-again ${suffix} second)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "two cpack runs of one build made different ${suffix} files: ${first} and ${second}")
  endif()
  file(REMOVE_RECURSE ${ARCHIVES}-again)
endfunction()

# Checks an unpacked package, its files below root/prefix.
function(check_unpacked root prefix what)
  foreach(file IN LISTS expected)
    if(NOT EXISTS ${root}/${prefix}${file})
      message(FATAL_ERROR "${what} holds no ${prefix}${file}")
    endif()
  endforeach()
  # Every link of a packaged guide leads to a file of the package.
  file(GLOB docs ${root}/${prefix}share/doc/zelopen/*.md)
  foreach(doc IN LISTS docs)
    file(READ ${doc} text)
    get_filename_component(folder ${doc} DIRECTORY)
    # Marked first: a bracket in a list element would join it to the next.
    string(REPLACE "](" "\nlink:" text "${text}")
    string(REGEX MATCHALL "\nlink:[^)#:\n]+[)#]" links "${text}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\nlink:(.*).$" "\\1" target "${link}")
      if(NOT EXISTS ${folder}/${target})
        message(FATAL_ERROR "${what}: ${doc} links to ${target}, which the package lacks")
      endif()
    endforeach()
    # And every place of the package a guide names is there: the guides are all a user
    # with the package alone has.
    string(REGEX MATCHALL "`(share|include)/[^`<>* ]+`" places "${text}")
    foreach(place IN LISTS places)
      string(REPLACE "`" "" place "${place}")
      if(NOT EXISTS ${root}/${prefix}${place})
        message(FATAL_ERROR "${what}: ${doc} names ${place}, which the package lacks")
      endif()
    endforeach()
  endforeach()
  # The example models read as they are, each with the package's own zelhost and module.
  file(GLOB models ${root}/${prefix}share/zelopen/models/*/model.toml)
  foreach(model IN LISTS models)
    run_step("${what}: zelhost --check ${model}" ${EMULATOR} ${root}/${prefix}${zelhost} --check ${model})
  endforeach()
  # No file names the folders it was built in (but a sanitized build's: the sanitizers'
  # reports name each source by its full path); programs and modules carry no debug sections.
  set(build_folders ${SOURCE_DIR} ${BINARY_DIR})
  if(SANITIZED)
    set(build_folders "")
  endif()
  file(GLOB_RECURSE files ${root}/*)
  foreach(file IN LISTS files)
    foreach(folder IN LISTS build_folders)
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" folder "${folder}")
      file(STRINGS ${file} found REGEX "${folder}" LIMIT_COUNT 1)
      if(found)
        message(FATAL_ERROR "${what}: ${file} holds the build's folder ${folder}: ${found}")
      endif()
    endforeach()
    if(file MATCHES "/bin/[^/]+$|\\.so$|\\.dll$")
      execute_process(COMMAND ${OBJDUMP} -h ${file} OUTPUT_VARIABLE sections ERROR_QUIET)
      if(sections MATCHES " \\.debug_[a-z]+ ")
        message(FATAL_ERROR "${what}: ${file} carries debug sections:\n${sections}")
      endif()
    endif()
  endforeach()
  # zelhost, given no module, finds the package's own.
  run_step("${what}: zelhost --check without --module" ${EMULATOR} ${root}/${prefix}${zelhost} --check ${MODEL})
endfunction()

# Everything a user needs, from the archive alone.
set(expected
  include/zelopen/zelopen.h include/zelopen/zelopen.f90 include/zelopen/service_table.def
  lib/cmake/zelopen/zelopenConfig.cmake lib/cmake/zelopen/ZelopenModule.cmake
  share/zelopen/templates/template/CMakeLists.txt share/zelopen/templates/fortran-template/user1.f
  share/doc/zelopen/user-subroutines.md share/doc/zelopen/zelhost.md share/doc/zelopen/host-contract.md
  share/doc/zelopen/model-format.md share/doc/zelopen/host_services.h
  share/zelopen/models/plate/model.toml share/zelopen/models/plate/reference.csv
  share/zelopen/models/plate/campaign.toml share/zelopen/models/battery/model.toml)
if(WINDOWS)
  set(zelhost bin/zelhost.exe)
  list(APPEND expected bin/zelhost.exe bin/zelopen.dll lib/libzelopen_core.a
    lib/cmake/zelopen/mingw-w64.cmake lib/cmake/zelopen/wine-run)
  set(suffix .zip)
else()
  set(zelhost bin/zelhost)
  list(APPEND expected bin/zelhost lib/zelopen/zelopen.so lib/libzelopen_core.a lib/cmake/zelopen/exports.map)
  set(suffix .tar.gz)
endif()

file(REMOVE_RECURSE ${UNPACKED})
make_package(${GENERATOR} ${ARCHIVES} ${suffix} archive)
file(MAKE_DIRECTORY ${UNPACKED})
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${UNPACKED})
get_filename_component(package_name ${PACKAGE} NAME)
check_unpacked(${UNPACKED} ${package_name}/ ${archive})
check_reproducible(${GENERATOR} ${suffix} ${archive})
message(STATUS "${archive} unpacked into ${PACKAGE}")

# The .deb holds the same files below /usr.
find_program(DPKG_DEB dpkg-deb)
if(NOT WINDOWS AND DPKG_DEB)
  make_package(DEB ${ARCHIVES}-deb .deb deb)
  set(deb_root ${ARCHIVES}-deb/root)
  run_step("dpkg-deb -x" ${DPKG_DEB} -x ${deb} ${deb_root})
  check_unpacked(${deb_root} usr/ ${deb})
  check_reproducible(DEB .deb ${deb})
  file(REMOVE_RECURSE ${ARCHIVES}-deb)
endif()
