#include "platform/path.h"

#include <vector>

namespace zarn {

namespace {

// The separator the file system takes between components. On Windows a
// drive prefix with no root given is the drive itself ("C:\").
#ifdef _WIN32
constexpr char kSeparator = '\\';
std::string unmappedDrive(std::string_view letterColon) { return std::string(letterColon) + kSeparator; }
#else
constexpr char kSeparator = '/';
std::string unmappedDrive(std::string_view) { return "/"; }
#endif

bool endsInSeparator(const std::string& s) { return !s.empty() && (s.back() == kSeparator || s.back() == '/'); }

}  // namespace

FsPath FsPath::of(std::string_view component) {
  FsPath p;
  p.shown = component;
  p.native = component;
  return p;
}

FsPath FsPath::nativeDir(std::string_view dir) {
  FsPath p;
  p.shown = dir;
  p.native = dir;
  return p;
}

FsPath FsPath::drive(std::string_view letterColon, std::string_view root) {
  FsPath p;
  p.shown = std::string(letterColon) + "\\";
  p.native = root.empty() ? unmappedDrive(letterColon) : std::string(root);
  if (!endsInSeparator(p.native)) p.native += kSeparator;
  return p;
}

FsPath& FsPath::add(std::string_view component) {
  if (!shown.empty() && shown.back() != '\\' && shown.back() != '/') shown += '\\';
  if (!native.empty() && !endsInSeparator(native)) native += kSeparator;
  shown += component;
  native += component;
  return *this;
}

FsPath& FsPath::addRelativeDir(std::string_view dirText) {
  size_t start = 0;
  for (size_t i = 0; i <= dirText.size(); ++i) {
    if (i == dirText.size() || dirText[i] == '\\' || dirText[i] == '/') {
      if (i > start) add(dirText.substr(start, i - start));
      start = i + 1;
    }
  }
  return *this;
}

FsPath& FsPath::append(std::string_view text) {
  shown += text;
  native += text;
  return *this;
}

bool isAbsolutePath(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/'))
    return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
#else
  return !path.empty() && path[0] == '/';
#endif
}

namespace {

bool isNativeSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The root a path starts with: "/" (POSIX); "C:\", "\\server\share\" or a
// lone separator (Windows); empty for a relative path.
std::string_view rootOf(std::string_view p) {
#ifdef _WIN32
  if (p.size() >= 2 && p[1] == ':') return p.substr(0, p.size() > 2 && isNativeSeparator(p[2]) ? 3 : 2);
  if (p.size() >= 2 && isNativeSeparator(p[0]) && isNativeSeparator(p[1])) {
    size_t at = p.find_first_of("\\/", 2);                        // end of the server name
    if (at != std::string_view::npos) at = p.find_first_of("\\/", at + 1);  // end of the share name
    return at == std::string_view::npos ? p : p.substr(0, at + 1);
  }
#endif
  return !p.empty() && isNativeSeparator(p[0]) ? p.substr(0, 1) : std::string_view();
}

// The root as absolute paths write it.
std::string nativeRoot(std::string_view root) {
  std::string r(root);
  for (char& c : r)
    if (isNativeSeparator(c)) c = kSeparator;
  if (!r.empty() && r.back() != kSeparator) r += kSeparator;  // "C:" is the drive's root
  return r;
}

void addLevels(std::vector<std::string>& levels, std::string_view p) {
  size_t start = 0;
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i < p.size() && !isNativeSeparator(p[i])) continue;
    const std::string_view level = p.substr(start, i - start);
    if (level == "..") {
      if (!levels.empty()) levels.pop_back();
    } else if (!level.empty() && level != ".") {
      levels.emplace_back(level);
    }
    start = i + 1;
  }
}

}  // namespace

std::string absoluteNative(std::string_view base, std::string_view path) {
  std::vector<std::string> levels;
  std::string_view root = rootOf(path);
  std::string start;
  if (root.empty() || (root.size() == 1 && rootOf(base).size() > 1)) {
    // Relative, or (Windows) rooted on the drive of `base`.
    const std::string_view baseRoot = rootOf(base);
    start = nativeRoot(baseRoot);
    if (root.empty()) addLevels(levels, base.substr(baseRoot.size()));
  } else {
    start = nativeRoot(root);
  }
  addLevels(levels, path.substr(root.size()));
  std::string out = start;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) out += kSeparator;
    out += levels[i];
  }
  return out;
}

std::pair<std::string, std::string> splitNative(const std::string& path) {
  const size_t root = rootOf(path).size();
  const size_t cut = path.find_last_of(kSeparator);
  if (cut == std::string::npos || cut + 1 <= root) {
    if (path.size() <= root) return {path, std::string()};
    return {path.substr(0, root), path.substr(root)};
  }
  return {path.substr(0, cut), path.substr(cut + 1)};
}

std::string belowFolder(const std::string& dir, const std::string& path, bool* inside) {
  *inside = false;
  const size_t n = dir.size();
  if (path.size() <= n || path.compare(0, n, dir) != 0) return {};
  size_t from = n;
  if (dir.back() != kSeparator) {
    if (path[n] != kSeparator) return {};
    from = n + 1;
  }
  *inside = true;
  std::string shown = path.substr(from);
  for (char& c : shown)
    if (c == kSeparator) c = '\\';
  return shown;
}

}  // namespace zarn
