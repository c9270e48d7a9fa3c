/*
 * Calls NAMAR with the group name and node list alone, passing neither count nor length.
 */
#include "zelopen.h"

namespace {
char group[7];
zel_int list[10];
}  // namespace

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    NAMAR(group, list);
}
