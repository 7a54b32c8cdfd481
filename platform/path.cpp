/*
 * Builds each path as two strings side by side: `shown`, which always puts '\' between components
 * for messages, and `native`, which uses the platform's separator for the file system. Components
 * are appended whole, so a backslash inside a listed name never splits it; only addRelativeDir
 * splits text, at either slash. A drive maps a letter prefix onto a native root, and
 * isAbsolutePath judges a path by its first characters only.
 */
#include "platform/path.h"

namespace zarn {

namespace {

// The separator the file system takes between components. On Windows a
// drive prefix with no root given is the drive itself ("C:\").
#ifdef _WIN32
constexpr char kSeparator = '\\';
std::string unmappedDrive(std::string_view letterColon) { return std::string(letterColon) + kSeparator; }
#else
constexpr char kSeparator = '/';
// Off Windows any drive given with no root maps to "/".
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
  // The shown form is always "C:\"-style, whatever root it maps to.
  p.shown = std::string(letterColon) + "\\";
  p.native = root.empty() ? unmappedDrive(letterColon) : std::string(root);
  // The native form ends in a separator, so a later add puts none twice: root "/mnt/c" becomes
  // "/mnt/c/", and add("x") then gives "/mnt/c/x".
  if (!endsInSeparator(p.native)) p.native += kSeparator;
  return p;
}

FsPath& FsPath::add(std::string_view component) {
  // Either slash counts as a trailing separator here, so "C:\" followed by add("a") shows "C:\a"
  // and not "C:\\a".
  if (!shown.empty() && shown.back() != '\\' && shown.back() != '/') shown += '\\';
  if (!native.empty() && !endsInSeparator(native)) native += kSeparator;
  shown += component;
  native += component;
  return *this;
}

FsPath& FsPath::addRelativeDir(std::string_view dirText) {
  size_t start = 0;
  // The loop runs once past the end to close the last piece; "a\\b//c" adds "a", "b" and "c", and
  // empty pieces from leading or doubled separators are skipped.
  for (size_t i = 0; i <= dirText.size(); ++i) {
    if (i == dirText.size() || dirText[i] == '\\' || dirText[i] == '/') {
      if (i > start) add(dirText.substr(start, i - start));
      start = i + 1;
    }
  }
  return *this;
}

// No separator is put in: "GGLog" with ".txt" appended gives "GGLog.txt" in both forms.
FsPath& FsPath::append(std::string_view text) {
  shown += text;
  native += text;
  return *this;
}

bool isAbsolutePath(std::string_view path) {
#ifdef _WIN32
  // Setting bit 0x20 folds an ASCII capital to lower case, so one range test accepts "C:" and
  // "c:".
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/'))
    return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
#else
  return !path.empty() && path[0] == '/';
#endif
}

}  // namespace zarn
