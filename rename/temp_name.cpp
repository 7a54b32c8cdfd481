/*
 * Derives the next temporary name by counting up a two-digit decimal suffix at the end of a name.
 * It steps the shown and native forms alike, and gives nothing when either can no longer advance.
 */
#include "rename/temp_name.h"

namespace zarn {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> nextTempSuffix(std::string_view name) {
  std::string s(name);
  if (s.empty()) return std::nullopt;
  const size_t last = s.size() - 1;
  const bool haveA = s.size() >= 2;
  char a = haveA ? s[last - 1] : '0';
  char b = s[last];
  if (a == '9' && b == '9') return std::nullopt;
  // Non-digits count as '0'. For example, "FOO" becomes "FO0", then "FO1", and "FO9" carries to
  // "F10"; the letter stays until the carry makes a nonzero tens digit.
  if (!isDigit(a)) a = '0';
  if (isDigit(b)) {
    if (++b > '9') {
      b = '0';
      ++a;
    }
  } else {
    b = '0';
  }
  s[last] = b;
  if (haveA && a != '0') s[last - 1] = a;
  return s;
}

std::optional<FsPath> nextTempName(const FsPath& path) {
  std::optional<std::string> shown = nextTempSuffix(path.shown);
  std::optional<std::string> native = nextTempSuffix(path.native);
  if (!shown || !native) return std::nullopt;
  FsPath next;
  next.shown = std::move(*shown);
  next.native = std::move(*native);
  return next;
}

}  // namespace zarn
