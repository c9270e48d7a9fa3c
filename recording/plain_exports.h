// Forced ahead of the plain library's exporting sources in the recording build: their
// functions keep their code but lose their export and their name (plain_User1Function ...),
// so that the recording exports of the same names can wrap them. The plain library never
// sees this header.
#pragma once

#include "export.h"
#undef ZEL_EXPORT
#define ZEL_EXPORT extern "C"

#define InitializeZELSubroutines zel_plain_InitializeZELSubroutines
#define User1Function zel_plain_User1Function
#define UserfFunction zel_plain_UserfFunction
// GetData_<block> and InitData_<block>, written by CMake from the table of data blocks.
#include "plain_block_names.h"
