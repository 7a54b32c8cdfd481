// Memory the program is about to fill.
#pragma once

#include <cstddef>

namespace zarn {

// Maps the pages of [at, at + length) now, in one call, instead of one fault
// at each first touch; does nothing where the system cannot.
void prefaultMemory(void* at, size_t length);

}  // namespace zarn
