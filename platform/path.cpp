#include "platform/path.h"

namespace zarn {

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
  p.native = root.empty() ? "/" : std::string(root);
  if (p.native.back() != '/') p.native += '/';
  return p;
}

FsPath& FsPath::add(std::string_view component) {
  if (!shown.empty() && shown.back() != '\\' && shown.back() != '/') shown += '\\';
  if (!native.empty() && native.back() != '/') native += '/';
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

}  // namespace zarn
