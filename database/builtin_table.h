// The built-in table of known dumps, compiled in from database/data/.
#pragma once

#include <span>

namespace zarn {

inline constexpr int kBuiltinEntryCount = 434;
extern const char* const kBuiltinEntries[kBuiltinEntryCount];

inline std::span<const char* const> builtinTable() {
  return std::span<const char* const>(kBuiltinEntries, kBuiltinEntryCount);
}

}  // namespace zarn
