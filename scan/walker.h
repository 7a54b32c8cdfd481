// The directory walk: which folders are visited (the descent options, no
// hidden folders, no folder holding a no-scan marker), the Scanning and
// Skipping lines, and the regular files handed on, in listing order, a run
// at a time: the files of a folder up to the next sub-folder entered.
#pragma once

#include <string>
#include <vector>

#include "base/console.h"
#include "base/options.h"
#include "base/system.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

// Receives the walk's files: the intake.
class FileSink {
 public:
  virtual ~FileSink() = default;
  // A run of regular files of the current directory, in listing order. The
  // walk changes directory only after the call returns.
  virtual void files(const std::vector<const DirEntry*>& run) = 0;
};

class Walker {
 public:
  // `extensionList` is only shown, in the Scanning lines.
  Walker(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
         const std::string& extensionList, FileSink& sink);

  // Walks the current directory, shown as "."; with `secondPass` only the
  // files parked under "{Zarn}" names are handed on.
  void walk(bool secondPass = false);

 private:
  void walkFolder(const FsPath& base, bool secondPass);
  void walkSubdirectory(const FsPath& base, const std::string& name, bool secondPass);
  bool hasNoScanMarker();

  const RunOptions& opt_;
  const SystemDescriptor& system_;
  Disk& disk_;
  const Console& console_;
  const std::string& extensionList_;
  FileSink& sink_;
};

}  // namespace zarn
