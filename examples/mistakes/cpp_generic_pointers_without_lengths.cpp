/*
 * Calls GENERIC with four pointers cut from one 174-byte buffer (80, 80, 7 and 7 bytes at offsets
 * 0, 80, 160, 167), not with character arrays.
 */
#include "zelopen.h"

namespace {
zel_int identifier, count, integers[104];
zel_real reals[104];
char texts[174];
}  // namespace

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    char* desc = texts;
    GENERIC(&identifier, desc, desc + 80, desc + 160, desc + 167, reals, integers, &count);
}
