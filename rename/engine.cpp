#include "rename/engine.h"

#include <algorithm>
#include <cstring>

#include "config/config.h"
#include "database/database.h"
#include "platform/counter.h"
#include "platform/path.h"
#include "rename/changes_log.h"
#include "rename/group_dirs.h"
#include "rename/temp_name.h"
#include "scan/name_stem.h"

namespace zarn {

namespace {

constexpr size_t kJolietLength = 60;
constexpr size_t kJolietHead = 21;
constexpr size_t kJolietTail = 36;

bool isTaken(const FsStatus& s) {
  return s.result == FsResult::AlreadyExists || s.result == FsResult::AccessDenied;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The move did not happen and will not be retried: the file stays.
void reportMoveFailure(RunContext& ctx, const FsPath& from, const FsPath& to, const FsStatus& s) {
  std::fprintf(ctx.err, "Cannot move %s to %s: %s\n", from.shown.c_str(), to.shown.c_str(),
               std::strerror(s.error));
}

FsStatus moveReporting(RunContext& ctx, const FsPath& from, const FsPath& to) {
  const FsStatus s = ctx.disk.moveFile(from.native, to.native);
  if (s.result == FsResult::Other) reportMoveFailure(ctx, from, to, s);
  return s;
}

// Moves `from` to `target`, then through the numbered names while each is
// taken. The file stays when the names run out or a move fails otherwise.
void moveWithTempNames(RunContext& ctx, const FsPath& from, const FsPath& target) {
  FsStatus s = moveReporting(ctx, from, target);
  FsPath current = target;
  while (isTaken(s)) {
    std::optional<FsPath> next = nextTempName(ctx, current);
    if (!next) return;
    current = std::move(*next);
    s = moveReporting(ctx, from, current);
  }
}

// A duplicate: the target was taken. False when the duplicates directory
// cannot be made (the image is then not counted).
bool moveDuplicate(RunContext& ctx, const FsPath& source, const FsPath& failedTarget,
                   const std::string& sourceName, int entry) {
  if (!ctx.opt.quietMode)
    std::fprintf(ctx.out, "File %s already exists (Original: %s)\n", failedTarget.shown.c_str(),
                 sourceName.c_str());
  const FsPath dupes = FsPath::of(ctx.system.tagged("Dupes"));
  if (!createDirectory(ctx, dupes)) return false;
  const std::string name =
      ctx.opt.moveMode ? sourceName : cleanEntryName(ctx, entry) + extensionOf(sourceName);
  moveWithTempNames(ctx, source, dupes.with(name));
  return true;
}

// Type 20: the .cfg and .key files beside an image follow it.
void moveCompanions(RunContext& ctx, const std::string& sourceName, const FsPath& target,
                    const std::string& targetFile) {
  const std::string sourceBase = nameStem(sourceName);
  const size_t cut = targetFile.size() - nameStem(targetFile).size();
  for (const char* ext : {".cfg", ".key"}) {
    FsPath to = target;
    to.shown.resize(to.shown.size() - cut);
    to.native.resize(to.native.size() - cut);
    to.append(ext);
    const FsPath from = FsPath::of(sourceBase + ext);
    const FsStatus s = ctx.disk.moveFile(from.native, to.native);
    // A companion is optional: only a failure other than its absence is told.
    if (s.result == FsResult::Other && s.error != ENOENT) reportMoveFailure(ctx, from, to, s);
  }
}

// Type 7: an image whose identity matched an entry in its first five
// characters only is filed under the entry's name and both checksums.
int snesCheck(RunContext& ctx, int snesIndex, const std::string& sourceName) {
  const RunOptions& opt = ctx.opt;
  if (!ctx.snesDirDone) {
    ctx.snesDirDone = true;
    if (!opt.listMode && !createDirectory(ctx, FsPath::of("SNESChk"))) return 0;
  }
  const char* text = ctx.db.entries[snesIndex];
  const long listed = std::strlen(text) > 5 ? static_cast<long>(readHex(text + 5, 5)) : 0L;
  const long computed = static_cast<long>(ctx.snes.checksum);
  char suffix[64];
  if (listed == computed)
    std::snprintf(suffix, sizeof suffix, " (%05ld%s)", listed,
                  ctx.snes.headerChecksum + ctx.snes.headerComplement == 0xFFFF ? "" : "b");
  else
    std::snprintf(suffix, sizeof suffix, " (%05ld-%05ld)", listed, computed);

  std::string name;
  if (opt.moveMode) {
    name = sourceName.substr(0, sourceName.size() >= 4 ? sourceName.size() - 4 : 0);
    if (name.find(suffix) == std::string::npos) name += suffix;
  } else {
    name = cleanEntryName(ctx, snesIndex) + suffix;
  }
  logNameChange(ctx, sourceName, name);
  if (opt.listMode) return 0;

  name += ctx.imageFromArchive ? std::string(".zip") : extensionOf(sourceName);
  name = applySeparator(opt, opt.force63Mode ? shortenForce63(name) : name);
  const FsPath source = FsPath::of(sourceName);
  const FsPath target = FsPath::of("SNESChk").with(name);
  const FsStatus s = moveReporting(ctx, source, target);
  if (!isTaken(s)) return 0;
  if (!opt.quietMode)
    std::fprintf(ctx.out, "File %s already exists (Original: %s)\n", target.shown.c_str(),
                 sourceName.c_str());
  const FsPath dupes = FsPath::of("SNESChkDupes");
  if (!createDirectory(ctx, dupes)) return 0;
  moveWithTempNames(ctx, source, dupes.with(name));
  return 0;
}

// Copy-out: every image handed over is copied to the fixed directory,
// never over an existing file, once more with "_" appended if that fails.
void copyOut(RunContext& ctx, const std::string& sourceName) {
  FsPath target = FsPath::drive("i:", ctx.disk.driveRoot()).add("moveit").add(sourceName);
  if (!ctx.opt.quietMode)
    std::fprintf(ctx.out, "Moving %s to %s\n", sourceName.c_str(), target.shown.c_str());
  if (ctx.disk.copyFile(sourceName, target.native).ok()) return;
  target.append("_");
  const FsStatus s = ctx.disk.copyFile(sourceName, target.native);
  if (!s.ok())
    std::fprintf(ctx.err, "Cannot copy %s to %s: %s\n", sourceName.c_str(), target.shown.c_str(),
                 std::strerror(s.error));
}

// Moves a known image to its place. False when the duplicates directory
// cannot be made; every other outcome counts the image.
bool placeImage(RunContext& ctx, int entry, const std::string& sourceName,
                const std::string& canonical) {
  const RunOptions& opt = ctx.opt;
  FsPath target = opt.inplaceMode ? FsPath::of(".") : FsPath::of(ctx.system.tagged("Ren"));
  std::string file;
  if (opt.moveMode) {
    file = sourceName;
  } else {
    const int group = opt.dirsMode && ctx.configLoaded ? matchGroup(ctx, entry) : -1;
    if (group >= 0) target.addRelativeDir(ctx.groups[group].groupDirectory);
    file = applySeparator(opt, opt.force63Mode ? shortenForce63(canonical) : canonical);
    if (ctx.imageFromArchive)
      file += ".zip";
    else if (group >= 0 && !ctx.groups[group].groupExtension.empty())
      file += "." + ctx.groups[group].groupExtension;
    else
      file += lowerAscii(extensionOf(sourceName));
  }
  target.add(file);

  const FsPath source = FsPath::of(sourceName);
  if (ctx.system.systemType == 20) moveCompanions(ctx, sourceName, target, file);
  FsStatus s = ctx.disk.moveFile(source.native, target.native);
  if (s.ok()) return true;
  if (s.result == FsResult::Other) {
    reportMoveFailure(ctx, source, target, s);
    return true;
  }
  if (s.result == FsResult::AlreadyExists && opt.inplaceMode && !ctx.secondPass) {
    // Park it; the second walk moves it once the name may have come free.
    const FsPath parked = FsPath::of(".").with("{Zarn}" + file);
    ctx.secondPassWanted = true;
    if (!isTaken(moveReporting(ctx, source, parked))) return true;
  }
  return moveDuplicate(ctx, source, target, sourceName, entry);
}

}  // namespace

std::string shortenForce63(std::string name) {
  if (name.size() <= kJolietLength) return name;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (name.size() <= kJolietLength) return name;
  return name.substr(0, kJolietHead) + "..." + name.substr(name.size() - kJolietTail);
}

int renameOrMoveImage(RunContext& ctx, const std::string& crcText, const std::string& sourceName) {
  const RunOptions& opt = ctx.opt;
  const int entry = lookupCrcText(ctx, crcText.c_str(), 0);
  if (opt.copyOutMode) {
    copyOut(ctx, sourceName);
    return entry >= 0 ? 1 : 0;
  }
  const bool snesType = ctx.system.systemType == 7;
  const int snesIndex =
      snesType && opt.looseSnesMatch && entry < 0 ? lookupCrcPrefix(ctx, crcText.c_str(), 0) : -1;

  if (entry >= 0) {
    if (!ctx.renameDirDone) {
      ctx.renameDirDone = true;
      if (!opt.listMode) {
        if (!opt.inplaceMode && !createDirectory(ctx, FsPath::of(ctx.system.tagged("Ren")))) return 0;
        if (!opt.moveMode && opt.dirsMode && ctx.configLoaded) createGroupDirectories(ctx);
      }
    }
    const std::string canonical = cleanEntryName(ctx, entry);
    logNameChange(ctx, sourceName, canonical);
    if (!opt.listMode && !placeImage(ctx, entry, sourceName, canonical)) return 0;
    if (!ctx.secondPass) {
      countCopy(ctx.db.haveCount[entry]);
      countCopy(ctx.db.foundThisRun[entry]);
    }
  }
  if (snesType && snesIndex >= 0) return snesCheck(ctx, snesIndex, sourceName);
  return entry >= 0 ? 1 : 0;
}

}  // namespace zarn
