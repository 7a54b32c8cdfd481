#include "config/log.h"

#include <cstdarg>

#include "platform/path.h"

namespace zarn {

std::FILE* LogOpener::open(const std::string& shortName, const char* mode) const {
  if (shortName.find(".db") != std::string::npos)
    return disk_.openFile(FsPath::nativeDir(programDirectory).add(shortName).native, mode);
  std::string file = shortName;
  if (file.find(".txt") == std::string::npos) file += ".txt";
  if (std::FILE* f = disk_.openFile(FsPath::nativeDir(startDirectory).add(file).native, mode)) return f;
  FsPath fallback = FsPath::drive("C:", disk_.driveRoot()).add(file);
  std::FILE* f = disk_.openFile(fallback.native, mode);
  if (f) std::fprintf(err_, "Using default log: %s\n", fallback.shown.c_str());
  return f;
}

bool AppendLog::open() {
  if (!file_) file_ = opener_.open(shortName_, "a");
  return file_ != nullptr;
}

void AppendLog::printf(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(file_, fmt, args);
  va_end(args);
}

void AppendLog::write(const std::string& text) {
  if (file_) std::fputs(text.c_str(), file_);
}

void AppendLog::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zarn
