// The plain data_blocks under the names plain_exports.h gives them.
#include "../exports/data_blocks.cpp"
