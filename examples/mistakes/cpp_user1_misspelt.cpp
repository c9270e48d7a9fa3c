/*
 * Exports an empty routine spelt User1, in mixed case, taking seventeen pointer arguments.
 */
#include "zelopen.h"

extern "C" void User1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {}
