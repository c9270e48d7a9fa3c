// The data blocks of a checked module's core, laid out against guard pages (guarded_blocks.h).
#define ZEL_GUARDED_BLOCKS
#include "../exports/data_blocks.cpp"
