// The scanning pipeline of one walk, built from its parts: the walker
// (scan/walker.h) hands every regular file of the folders walked to the
// intake (scan/intake.h), which takes its bytes from a file supply (read at
// their turn, or by the read-ahead on a second thread) and hands the image
// to processing (scan/processor.h), which identifies it and hands it to the
// handler (the rename engine or the scan listing).
#pragma once

#include <memory>
#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"
#include "scan/file_supply.h"
#include "scan/intake.h"
#include "scan/intake_rules.h"
#include "scan/processor.h"
#include "scan/walker.h"

namespace zarn {

class Scanner {
 public:
  // `extensionList` is the configuration's list of image extensions;
  // `zipLog` takes the archive readers' failures; `handler` may be null (a
  // run that only identifies).
  Scanner(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
          Database& db, const std::string& extensionList, Buffers& buffers, AppendLog& zipLog,
          ImageHandler* handler);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Walks the current directory, shown as "."; with `secondPass` only the
  // files parked under "{Zarn}" names are handled.
  void walk(bool secondPass = false) { walker_.walk(secondPass); }

  Intake& intake() { return intake_; }
  ImageProcessor& processor() { return processor_; }

 private:
  IntakeRules rules_;
  ImageProcessor processor_;
  std::unique_ptr<FileSupply> supply_;
  Intake intake_;
  Walker walker_;
};

// Whether the walk reads ahead on a second thread: in a build with the
// read-ahead, for every system type but those whose handling writes beside
// the images (the bit-reversed dump of type 6, the companion files of type
// 20), which read every file at its turn.
bool readsAhead(const SystemDescriptor& system);

}  // namespace zarn
