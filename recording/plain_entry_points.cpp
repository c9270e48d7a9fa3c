// The plain entry_points under the names plain_exports.h gives them.
#include "../exports/entry_points.cpp"
