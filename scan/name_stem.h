// A file name split at its last extension.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

// The name cut at its last '.', unless that '.' is the first character or
// there is none: then the whole name.
std::string nameStem(std::string_view name);

// The rest: the last extension from its '.', or "" when there is none.
std::string extensionOf(std::string_view name);

}  // namespace zarn
