// Names and texts: stems, extensions, extension lists, formatting.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

// The name cut at its last '.', unless that '.' is the first character or
// there is none: then the whole name.
std::string nameStem(std::string_view name);

// The rest: the last extension from its '.', or "" when there is none.
std::string extensionOf(std::string_view name);

// True when `name` ends in one of the list's dot-led entries (case-blind);
// a lone "." entry matches every name.
bool extensionListMatches(std::string_view list, std::string_view name);

// A file name every file system takes, the same on every platform: each of
// \ / : * ? " < > | and every control character becomes '_', and a name that
// ends in a dot or a space ("." and ".." among them) gets '_' for its last
// character.
std::string safeFileName(std::string name);

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// printf into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zarn
