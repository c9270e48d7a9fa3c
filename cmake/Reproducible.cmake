# Binaries that do not depend on where they were built: the source and build folders leave
# no trace in debug information, __FILE__ or the assembler's line records, so that packages
# made from the same sources are the same bytes on any machine (ZelopenInstall.cmake fixes
# the times in the archives). The build folder, inside the source tree or not, comes last:
# the last matching map wins.
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
