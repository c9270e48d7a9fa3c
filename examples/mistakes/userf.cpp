/*
 * Defines an empty USERF with C linkage taking eighteen untyped pointer arguments.
 */
#include "zelopen.h"

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
