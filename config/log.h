// The logs, reports and lists the program writes or reads back: where they
// open, and the logs a run appends to.
#pragma once

#include <cstdio>
#include <string>

#include "platform/disk.h"

namespace zarn {

// Opens a log, report or list by its short name. Names holding ".db" open
// beside the executable; every other name opens in the start directory with
// ".txt" added (unless present), falling back to the root of drive C: with
// "Using default log: ..." on standard error.
class LogOpener {
 public:
  LogOpener(Disk& disk, std::FILE* err) : disk_(disk), err_(err) {}

  std::string startDirectory;    // native, absolute
  std::string programDirectory;  // native, ends in '/'

  // nullptr when neither place opens.
  std::FILE* open(const std::string& shortName, const char* mode) const;
  Disk& disk() const { return disk_; }
  std::FILE* err() const { return err_; }
  void setErr(std::FILE* err) { err_ = err; }

 private:
  Disk& disk_;
  std::FILE* err_;
};

// A log the run appends to and keeps open once opened (GGLog, GGScan,
// Zarn_ZIP): opened at its first line, closed by close() or on destruction.
class AppendLog {
 public:
  AppendLog(const LogOpener& opener, std::string shortName)
      : opener_(opener), shortName_(std::move(shortName)) {}
  ~AppendLog() { close(); }
  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;

  // Opens the log unless it is open; false when it cannot be (the next call
  // tries again).
  bool open();
  bool isOpen() const { return file_ != nullptr; }
  // Writes to the log when it is open; nothing otherwise.
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void write(const std::string& text);
  void close();

 private:
  const LogOpener& opener_;
  std::string shortName_;
  std::FILE* file_ = nullptr;
};

}  // namespace zarn
