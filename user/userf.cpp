#include "zelopen.h"

// The second user subroutine reads none of its arguments and does nothing.
extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*, void*, void*) {}
