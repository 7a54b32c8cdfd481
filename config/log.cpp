/*
 * Places logs and reports by their short name and writes them. Each open or whole-file replacement
 * first tries the place placeOf picks. For names without ".db" it then falls back to the root of
 * drive C: and says so on the error stream. AppendLog flushes every line, and after a failed write
 * it cuts the file back to the length counted before that line.
 */
#include "config/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/text.h"

namespace zarn {

namespace {

// The ending is added unless it occurs anywhere in the name, so "notes.txt.bak" stays as it is.
std::string withEnding(const std::string& shortName, const char* ending) {
  return shortName.find(ending) == std::string::npos ? shortName + ending : shortName;
}

// A ".db" name keeps its name as given and goes beside the executable; `program` then keeps it
// from the fallback.
FsPath placeOf(const LogOpener& logs, const std::string& shortName, bool* program, const char* ending = ".txt") {
  *program = shortName.find(".db") != std::string::npos;
  if (*program) return FsPath::nativeDir(logs.programDirectory).add(shortName);
  return FsPath::nativeDir(logs.startDirectory).add(withEnding(shortName, ending));
}

FsPath fallbackOf(const LogOpener& logs, const std::string& shortName, const char* ending = ".txt") {
  return FsPath::drive("C:", logs.disk().driveRoot()).add(withEnding(shortName, ending));
}

}  // namespace

std::FILE* LogOpener::open(const std::string& shortName, const char* mode, FsPath* where) const {
  bool program = false;
  FsPath path = placeOf(*this, shortName, &program);
  std::FILE* f = disk_.openFile(path.native, mode);
  if (!f && !program) {
    path = fallbackOf(*this, shortName);
    f = disk_.openFile(path.native, mode);
    if (f) std::fprintf(err_, "Using default log: %s\n", path.shown.c_str());
  }
  if (f && where) *where = path;
  return f;
}

LogOpener::Replaced LogOpener::replace(const std::string& shortName, const std::string& text,
                                       const char* ending) const {
  return replaceWith(shortName, ending,
                     [&](const std::string& path) { return disk_.replaceAtomically(path, text.data(), text.size()); });
}

LogOpener::Replaced LogOpener::replaceFrom(const std::string& shortName, const Disk::PieceProducer& produce,
                                           const char* ending) const {
  return replaceWith(shortName, ending, [&](const std::string& path) { return disk_.replaceAtomicallyFrom(path, produce); });
}

template <class Replace>
LogOpener::Replaced LogOpener::replaceWith(const std::string& shortName, const char* ending, Replace replace) const {
  bool program = false;
  FsPath path = placeOf(*this, shortName, &program, ending);
  FsStatus s = replace(path.native);
  // No file could be made there (or a folder stands at its name): as an
  // open that fails, this goes to the fallback.
  if (!program && (s.step == FsStep::Create || (s.step == FsStep::Replace && s.error == EISDIR))) {
    path = fallbackOf(*this, shortName, ending);
    s = replace(path.native);
    // When the fallback cannot take the file either, nothing is printed and the caller gets
    // NoPlace.
    if (s.step == FsStep::Create || (s.step == FsStep::Replace && s.error == EISDIR)) return Replaced::NoPlace;
    std::fprintf(err_, "Using default log: %s\n", path.shown.c_str());
  }
  // Any other failure, at the first place or at the fallback, is reported once and gives Failed.
  if (s.ok()) return Replaced::Written;
  reportWriteFailure(path, s.error);
  return Replaced::Failed;
}

void LogOpener::reportWriteFailure(const FsPath& file, int error) const {
  std::fprintf(err_, "Cannot write %s: %s\n", file.native.c_str(),
               error ? describeError(error).c_str() : "write failed");
}

bool AppendLog::open() {
  if (!file_ && !failed_) {
    file_ = opener_.open(shortName_, "a", &path_);
    // The length at opening is what a later failed line is cut back to; a negative ftell counts as
    // 0.
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      written_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
  }
  return file_ != nullptr;
}

void AppendLog::printf(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  char small[256];
  va_list copy;
  // vsnprintf uses up a va_list, so the first try gets a copy. The original stays for a second,
  // exact-sized pass when the text needs 256 bytes or more; a negative result writes nothing.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    write(std::string(small, static_cast<size_t>(n)));
  } else if (n >= 0) {
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    write(text);
  }
  va_end(args);
}

void AppendLog::write(const std::string& text) {
  if (!file_) return;
  errno = 0;
  // The flush sends each line to the file at once, so a full disk shows up on the line that caused
  // it.
  if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    fail(errno);
    return;
  }
  // Counting with strlen rather than size() matches what fputs wrote when the text holds a NUL.
  written_ += std::strlen(text.c_str());
}

void AppendLog::fail(int error) {
  opener_.reportWriteFailure(path_, error);
  std::fclose(file_);
  file_ = nullptr;
  failed_ = true;
  // No part of the line stays.
  opener_.disk().truncateFile(path_.native, written_);
}

void AppendLog::close() {
  if (!file_) return;
  errno = 0;
  if (std::fflush(file_) != 0) {
    fail(errno);
    return;
  }
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zarn
