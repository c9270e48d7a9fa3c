// The plain binding under the name plain_exports.h gives it.
#include "../binding/initialize.cpp"
