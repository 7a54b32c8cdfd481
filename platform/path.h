// Paths built from components. The program shows the separators it puts
// between components as '\'; on the file system they are '/'. A component
// (a listed file name, a canonical name) is passed through whole, even when
// it holds a backslash.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

struct FsPath {
  std::string shown;   // as messages print it
  std::string native;  // as the file system takes it

  FsPath() = default;
  // A single component (or "." for the current directory).
  static FsPath of(std::string_view component);
  // A native absolute directory (start or program directory); shown as is.
  static FsPath nativeDir(std::string_view dir);
  // A drive prefix such as "C:" mapped onto `root` (a native directory).
  static FsPath drive(std::string_view letterColon, std::string_view root);

  // Appends one component after a separator (none after a trailing one).
  FsPath& add(std::string_view component);
  // Appends a relative directory text of the configuration, split at '\' and '/'.
  FsPath& addRelativeDir(std::string_view dirText);
  // Appends text to the last component (".txt", "_").
  FsPath& append(std::string_view text);
  FsPath with(std::string_view component) const {
    FsPath p = *this;
    p.add(component);
    return p;
  }
};

// A path that names its place from a root: "/..." on POSIX; on Windows a
// drive ("C:\\...", "C:/..."), a UNC path or one that starts at the root
// of the current drive.
bool isAbsolutePath(std::string_view path);

}  // namespace zarn
