// Names held as arrays of REAL, four characters to an element in memory order, as the
// host's long-name lookup takes them.
#pragma once

#include <cstddef>

#include "zelopen.h"

namespace zel {

// Packs length characters into ceil(length / 4) elements; a last, partial element is
// filled up with blanks, so that its value (and so its screened value) does not depend
// on what the array held before.
void pack_characters(const char* string, std::size_t length, zel_real* packed);

// The element itself, or +0.0 when its magnitude is below 1.0; a NaN is kept.
zel_real screened_element(zel_real element);

}  // namespace zel
