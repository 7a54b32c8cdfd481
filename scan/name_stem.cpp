/*
 * Cuts a name at its last '.'; the extension is what follows the stem: "a.b.c" gives "a.b" and
 * ".c".
 */
#include "scan/name_stem.h"

namespace zarn {

std::string nameStem(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string extensionOf(std::string_view name) {
  return std::string(name.substr(nameStem(name).size()));
}

}  // namespace zarn
