// The built-in table of known dumps, compiled in from database/data/.
#pragma once

namespace zarn {

inline constexpr int kBuiltinEntryCount = 434;
extern const char* const kBuiltinEntries[kBuiltinEntryCount];

}  // namespace zarn
