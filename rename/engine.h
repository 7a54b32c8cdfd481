// The rename/move engine: where an identified image goes, and the move.
#pragma once

#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/config.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

// One rename, move, inplace or list run over the images of a walk. The
// image's file is `image.name` in the current directory (the archive when
// the image came from one).
class RenameEngine : public ImageHandler {
 public:
  RenameEngine(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
               Database& db, const Config& config, AppendLog& changesLog)
      : opt_(opt), system_(system), disk_(disk), console_(console), db_(db), config_(config),
        changesLog_(changesLog) {}

  void handleImage(const Image& image, const Identity& id) override { place(image, id.crcText); }

  // Handles one identified image. True when `crcText` names a table entry
  // and the image was placed (or, in list runs, counted).
  bool place(const Image& image, const std::string& crcText);

  // An inplace run parked images under "{Zarn}" names: the driver walks
  // again with secondPass set, in which only those are handled.
  bool secondPassWanted() const { return secondPassWanted_; }
  bool secondPass = false;

 private:
  bool placeImage(const Image& image, const std::string& canonical);
  bool moveDuplicate(const FsPath& source, const FsPath& failedTarget, const std::string& sourceName,
                     const FsPath& dupesDir, const std::string& name);
  void moveWithTempNames(const FsPath& from, const FsPath& target);
  FsStatus moveReporting(const FsPath& from, const FsPath& to);
  void reportMoveFailure(const FsPath& from, const FsPath& to, const FsStatus& s);
  void moveCompanions(const std::string& sourceName, const FsPath& target, const std::string& targetFile);
  void fileForSnesCheck(int snesIndex, const Image& image);
  void copyOut(const std::string& sourceName);

  const RunOptions& opt_;
  const SystemDescriptor& system_;
  Disk& disk_;
  const Console& console_;
  Database& db_;
  const Config& config_;
  AppendLog& changesLog_;
  // Directories are made once per run.
  bool renameDirDone_ = false;
  bool snesDirDone_ = false;
  bool secondPassWanted_ = false;
};

// The force63 rule: a name over 60 characters loses its spaces; one still
// over 60 becomes its first 21 characters, "..." and its last 36.
std::string shortenForce63(std::string name);

}  // namespace zarn
