#include "rename/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/counter.h"
#include "base/text.h"
#include "platform/ascii.h"
#include "platform/path.h"
#include "rename/changes_log.h"
#include "rename/group_dirs.h"
#include "rename/temp_name.h"

namespace zarn {

namespace {

constexpr size_t kJolietLength = 60;
constexpr size_t kJolietHead = 21;
constexpr size_t kJolietTail = 36;
constexpr const char kParkMark[] = "{Zarn}";
constexpr const char kSnesCheckDir[] = "SNESChk";
constexpr const char kSnesCheckDupesDir[] = "SNESChkDupes";

bool isTaken(const FsStatus& s) {
  return s.result == FsResult::AlreadyExists || s.result == FsResult::AccessDenied;
}

}  // namespace

std::string shortenForce63(std::string name) {
  if (name.size() <= kJolietLength) return name;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (name.size() <= kJolietLength) return name;
  return name.substr(0, kJolietHead) + "..." + name.substr(name.size() - kJolietTail);
}

// The move did not happen and will not be retried: the file stays.
void RenameEngine::reportMoveFailure(const FsPath& from, const FsPath& to, const FsStatus& s) {
  std::fprintf(console_.err, "Cannot move %s to %s: %s\n", from.shown.c_str(), to.shown.c_str(),
               describeError(s.error).c_str());
}

FsStatus RenameEngine::moveReporting(const FsPath& from, const FsPath& to) {
  const FsStatus s = disk_.moveFile(from.native, to.native);
  if (s.result == FsResult::Other) reportMoveFailure(from, to, s);
  return s;
}

// Moves `from` to `target`, then through the numbered names while each is
// taken. The file stays when the names run out or a move fails otherwise.
void RenameEngine::moveWithTempNames(const FsPath& from, const FsPath& target) {
  FsStatus s = moveReporting(from, target);
  FsPath current = target;
  while (isTaken(s)) {
    std::optional<FsPath> next = nextTempName(current);
    if (!next) {
      std::fprintf(console_.out, "Out of temp filenames!\n");
      return;
    }
    current = std::move(*next);
    s = moveReporting(from, current);
  }
}

// A duplicate: `failedTarget` was taken. The file goes to `dupesDir` under
// `name`. False when that directory cannot be made.
bool RenameEngine::moveDuplicate(const FsPath& source, const FsPath& failedTarget, const std::string& sourceName,
                                 const FsPath& dupesDir, const std::string& name) {
  if (!opt_.quietMode)
    std::fprintf(console_.out, "File %s already exists (Original: %s)\n", failedTarget.shown.c_str(),
                 sourceName.c_str());
  if (!createDirectory(disk_, console_.err, dupesDir)) return false;
  moveWithTempNames(source, dupesDir.with(name));
  return true;
}

// Type 20: the .cfg and .key files beside an image follow it.
void RenameEngine::moveCompanions(const std::string& sourceName, const FsPath& target,
                                  const std::string& targetFile) {
  const std::string sourceBase = nameStem(sourceName);
  const size_t cut = targetFile.size() - nameStem(targetFile).size();
  for (const char* ext : {".cfg", ".key"}) {
    FsPath to = target;
    to.shown.resize(to.shown.size() - cut);
    to.native.resize(to.native.size() - cut);
    to.append(ext);
    const FsPath from = FsPath::of(sourceBase + ext);
    const FsStatus s = disk_.moveFile(from.native, to.native);
    // A companion is optional: only a failure other than its absence is told.
    if (s.result == FsResult::Other && s.error != ENOENT) reportMoveFailure(from, to, s);
  }
}

// Type 7: an image whose identity matched an entry in its first five
// characters only is filed under the entry's name and both checksums.
void RenameEngine::fileForSnesCheck(int snesIndex, const Image& image) {
  const std::string& sourceName = image.name;
  if (!snesDirDone_) {
    snesDirDone_ = true;
    if (!opt_.listMode && !createDirectory(disk_, console_.err, FsPath::of(kSnesCheckDir))) return;
  }
  const char* text = db_.entries[snesIndex];
  const long listed = std::strlen(text) > 5 ? static_cast<long>(readHex(text + 5, 5)) : 0L;
  const long computed = static_cast<long>(image.snes.checksum);
  const std::string suffix =
      listed == computed
          ? format(" (%05ld%s)", listed, image.snes.headerChecksum + image.snes.headerComplement == 0xFFFF ? "" : "b")
          : format(" (%05ld-%05ld)", listed, computed);

  std::string name;
  if (opt_.moveMode) {
    name = sourceName.substr(0, sourceName.size() >= 4 ? sourceName.size() - 4 : 0);
    if (!contains(name, suffix)) name += suffix;
  } else {
    name = cleanEntryName(db_, snesIndex) + suffix;
  }
  logNameChange(opt_, console_.out, changesLog_, sourceName, name);
  if (opt_.listMode) return;

  name += image.fromArchive ? image.archiveExtension : extensionOf(sourceName);
  name = applySeparator(opt_, opt_.force63Mode ? shortenForce63(name) : name);
  const FsPath source = FsPath::of(sourceName);
  const FsPath target = FsPath::of(kSnesCheckDir).with(name);
  if (isTaken(moveReporting(source, target)))
    moveDuplicate(source, target, sourceName, FsPath::of(kSnesCheckDupesDir), name);
}

// Copy-out: every image handed over is copied to the fixed directory,
// never over an existing file, once more with "_" appended if that fails.
void RenameEngine::copyOut(const std::string& sourceName) {
  FsPath target = FsPath::drive("i:", disk_.driveRoot()).add("moveit").add(sourceName);
  if (!opt_.quietMode) std::fprintf(console_.out, "Moving %s to %s\n", sourceName.c_str(), target.shown.c_str());
  if (disk_.copyFile(sourceName, target.native).ok()) return;
  target.append("_");
  const FsStatus s = disk_.copyFile(sourceName, target.native);
  if (!s.ok())
    std::fprintf(console_.err, "Cannot copy %s to %s: %s\n", sourceName.c_str(), target.shown.c_str(),
                 describeError(s.error).c_str());
}

// Moves a known image to its place. False when the duplicates directory
// cannot be made; every other outcome counts the image.
bool RenameEngine::placeImage(const Image& image, const std::string& canonical) {
  const std::string& sourceName = image.name;
  FsPath target = opt_.inplaceMode ? FsPath::of(".") : FsPath::of(system_.tagged("Ren"));
  std::string file;
  if (opt_.moveMode) {
    file = sourceName;
  } else {
    const int group = opt_.dirsMode && config_.loaded ? matchGroup(config_, canonical) : -1;
    if (group >= 0) target.addRelativeDir(config_.groups[group].groupDirectory);
    file = applySeparator(opt_, opt_.force63Mode ? shortenForce63(canonical) : canonical);
    if (image.fromArchive)
      file += image.archiveExtension;
    else if (group >= 0 && !config_.groups[group].groupExtension.empty())
      file += "." + config_.groups[group].groupExtension;
    else
      file += lowerAscii(extensionOf(sourceName));
    // A DAT's names may hold what no file system takes.
    if (db_.dat) file = safeFileName(file);
  }
  target.add(file);

  const FsPath source = FsPath::of(sourceName);
  if (system_.is(SystemType::Intellivision)) moveCompanions(sourceName, target, file);
  FsStatus s = disk_.moveFile(source.native, target.native);
  if (s.ok()) return true;
  if (s.result == FsResult::Other) {
    reportMoveFailure(source, target, s);
    return true;
  }
  if (s.result == FsResult::AlreadyExists && opt_.inplaceMode && !secondPass) {
    // Park it; the second walk moves it once the name may have come free.
    const FsPath parked = FsPath::of(".").with(kParkMark + file);
    secondPassWanted_ = true;
    if (!isTaken(moveReporting(source, parked))) return true;
  }
  std::string name = opt_.moveMode ? sourceName : canonical + extensionOf(sourceName);
  if (db_.dat && !opt_.moveMode) name = safeFileName(name);
  return moveDuplicate(source, target, sourceName, FsPath::of(system_.tagged("Dupes")), name);
}

bool RenameEngine::place(const Image& image, const std::string& crcText) {
  int entry = lookupCrcText(db_, crcText.c_str(), 0);
  // Where the table gives a size, the image has it too.
  if (entry >= 0 && !sizeFits(db_, entry, crcCoveredLength(system_.type, image.length))) entry = -1;
  if (opt_.copyOutMode) {
    copyOut(image.name);
    return entry >= 0;
  }
  const bool snesType = system_.is(SystemType::Snes);
  const int snesIndex = snesType && opt_.looseSnesMatch && entry < 0 ? lookupCrcPrefix(db_, crcText.c_str(), 0) : -1;

  if (entry >= 0) {
    if (!renameDirDone_) {
      renameDirDone_ = true;
      if (!opt_.listMode) {
        const FsPath renameDir = FsPath::of(system_.tagged("Ren"));
        if (!opt_.inplaceMode && !createDirectory(disk_, console_.err, renameDir)) return false;
        if (!opt_.moveMode && opt_.dirsMode && config_.loaded)
          createGroupDirectories(disk_, console_, opt_.quietMode, config_, renameDir);
      }
    }
    const std::string canonical = cleanEntryName(db_, entry);
    logNameChange(opt_, console_.out, changesLog_, image.name, canonical);
    if (!opt_.listMode && !placeImage(image, canonical)) return false;
    if (!secondPass) {
      countCopy(db_.tallies.haveCount[entry]);
      countCopy(db_.tallies.foundThisRun[entry]);
    }
  }
  if (snesType && snesIndex >= 0) {
    fileForSnesCheck(snesIndex, image);
    return false;
  }
  return entry >= 0;
}

}  // namespace zarn
