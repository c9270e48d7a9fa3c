#include "zelopen.h"

// The heater control comes here; until then the first user subroutine does nothing.
extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*,
                      void*, zel_int*, void*, void*, void*, void*, void*, void*, void*) {}
