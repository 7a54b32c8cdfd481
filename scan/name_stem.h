// A file name without its last extension.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

// The name cut at its last '.', unless that '.' is the first character or
// there is none: then the whole name.
std::string nameStem(std::string_view name);

}  // namespace zarn
