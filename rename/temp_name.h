// Numbered temporary names for duplicates whose name is taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace zarn {

// The name after `name` in the sequence that counts its last two characters
// from x0 ... x9 (a non-digit second-to-last kept until ten), 10 ... 99.
// nullopt once the last two characters are both '9'.
std::optional<std::string> nextTempSuffix(std::string_view name);

// The same on a path (shown and native texts alike).
std::optional<FsPath> nextTempName(const FsPath& path);

}  // namespace zarn
