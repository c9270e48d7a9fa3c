// The size baseline: a module with one empty export, compiled and linked as zelopen is.
#include "export.h"

ZEL_EXPORT void InitializeZELSubroutines() {}
