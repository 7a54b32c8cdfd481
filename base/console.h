// The run's two console streams. Every message goes through them, so a
// test points them at captured files.
#pragma once

#include <cstdio>

namespace zarn {

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

}  // namespace zarn
