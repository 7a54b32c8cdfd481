// The logs, reports and lists the program writes or reads back: where they
// go, the logs a run appends to, and the reports it rewrites whole.
#pragma once

#include <cstdio>
#include <string>

#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

// Places a log, report or list by its short name. Names holding ".db" go
// beside the executable; every other name goes in the start directory with
// ".txt" added (unless present), falling back to the root of drive C: with
// "Using default log: ..." on standard error.
class LogOpener {
 public:
  LogOpener(Disk& disk, std::FILE* err) : disk_(disk), err_(err) {}

  std::string startDirectory;    // native, absolute
  std::string programDirectory;  // native, ends in '/'

  // Opens the file; nullptr when neither place opens. `where` receives the
  // path opened.
  std::FILE* open(const std::string& shortName, const char* mode, FsPath* where = nullptr) const;
  // Replaces the file whole with `text` (see Disk::replaceAtomically), in
  // the start directory or, when no file can be made there, at the
  // fallback. A failure after that keeps the previous file and prints
  // "Cannot write <file>: <reason>" on standard error. `ending` takes the
  // place of ".txt" (GGMiss.dat).
  enum class Replaced { Written, Failed, NoPlace };
  Replaced replace(const std::string& shortName, const std::string& text, const char* ending = ".txt") const;
  // The same with the text handed over in pieces (Disk::replaceAtomicallyFrom).
  Replaced replaceFrom(const std::string& shortName, const Disk::PieceProducer& produce,
                       const char* ending = ".txt") const;
  // Tells that writing `file` failed.
  void reportWriteFailure(const FsPath& file, int error) const;

  Disk& disk() const { return disk_; }
  std::FILE* err() const { return err_; }
  void setErr(std::FILE* err) { err_ = err; }

 private:
  template <class Replace>
  Replaced replaceWith(const std::string& shortName, const char* ending, Replace replace) const;

  Disk& disk_;
  std::FILE* err_;
};

// A log the run appends to (GGLog, GGScan, Zarn_ZIP, GGDupesL): opened at
// its first line and kept open; each line reaches the file when written.
// A line that cannot be written is told once ("Cannot write ..."), the file
// is cut back to what it held before that line, and the log takes no more
// lines in this run.
class AppendLog {
 public:
  AppendLog(const LogOpener& opener, std::string shortName)
      : opener_(opener), shortName_(std::move(shortName)) {}
  ~AppendLog() { close(); }
  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;

  // Opens the log unless it is open; false when it cannot be (the next call
  // tries again) or a write to it failed.
  bool open();
  bool isOpen() const { return file_ != nullptr; }
  // Writes to the log when it is open; nothing otherwise.
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void write(const std::string& text);
  void close();

 private:
  void fail(int error);

  const LogOpener& opener_;
  std::string shortName_;
  std::FILE* file_ = nullptr;
  FsPath path_;
  uint64_t written_ = 0;  // the file's length after the last whole line
  bool failed_ = false;
};

}  // namespace zarn
