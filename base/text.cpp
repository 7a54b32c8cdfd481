/*
 * Splits file names into stem and extension, matches names against dot-led extension lists,
 * formats printf-style text into a std::string, and rewrites a name so it holds none of the
 * characters the header lists.
 */
#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"

namespace zarn {

std::string nameStem(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A leading dot does not count as an extension, so ".gg" stays ".gg" here and extensionOf gives
  // "".
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string extensionOf(std::string_view name) {
  // The extension is whatever follows the stem: "a.b.gg" has stem "a.b" and so ".gg", and "noext"
  // gives "".
  return std::string(name.substr(nameStem(name).size()));
}

bool extensionListMatches(std::string_view list, std::string_view name) {
  // Text before the list's first '.' is skipped, and each entry runs up to the next '.', so
  // ".gg.sms" tests ".gg" and then ".sms".
  size_t start = list.find('.');
  while (start != std::string_view::npos) {
    const size_t next = list.find('.', start + 1);
    const std::string_view entry =
        list.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    if (entry.size() == 1) return true;
    if (name.size() >= entry.size() && equalsFolded(name.substr(name.size() - entry.size()), entry))
      return true;
    start = next;
  }
  return false;
}

std::string format(const char* fmt, ...) {
  va_list a, b;
  va_start(a, fmt);
  va_copy(b, a);
  // A null buffer of size 0 only measures the length; that pass uses up `a`, which is why the copy
  // `b` is kept for the second pass.
  const int n = std::vsnprintf(nullptr, 0, fmt, a);
  va_end(a);
  // A negative n (a formatting error) gives an empty string.
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed is one more than s.size() so the terminator lands in the byte std::string
  // keeps past its end.
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, b);
  va_end(b);
  return s;
}

std::string safeFileName(std::string name) {
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  // Only the last character is changed, so "a.." becomes "a._".
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  return name;
}

}  // namespace zarn
