# Installs the packaged guides into one folder. A guide's link to another packaged guide is
# written for the source tree (zelhost.md's ../host/model/model-format.md): in the package
# it points to the copy beside it, so that every link of the packaged guides leads to a file
# of the package. Run by `cmake --install` with, from ZelopenInstall.cmake:
#   ZELOPEN_TREE             the source tree
#   ZELOPEN_DOCS             the guides, relative to it
#   ZELOPEN_DOC_DESTINATION  their folder, relative to the prefix
set(destination $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZELOPEN_DOC_DESTINATION})
if(IS_ABSOLUTE ${ZELOPEN_DOC_DESTINATION})
  set(destination $ENV{DESTDIR}${ZELOPEN_DOC_DESTINATION})
endif()
foreach(doc IN LISTS ZELOPEN_DOCS)
  get_filename_component(folder ${ZELOPEN_TREE}/${doc} DIRECTORY)
  file(READ ${ZELOPEN_TREE}/${doc} text)
  foreach(other IN LISTS ZELOPEN_DOCS)
    file(RELATIVE_PATH link ${folder} ${ZELOPEN_TREE}/${other})
    get_filename_component(name ${other} NAME)
    if(NOT link STREQUAL name)
      string(REPLACE "](${link})" "](${name})" text "${text}")
      string(REPLACE "](${link}#" "](${name}#" text "${text}")
    endif()
  endforeach()
  get_filename_component(name ${doc} NAME)
  message(STATUS "Installing: ${destination}/${name}")
  file(WRITE ${destination}/${name} "${text}")
endforeach()
