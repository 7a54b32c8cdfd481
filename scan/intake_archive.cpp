// The archive path of the intake: a survey of the members, the refusal of
// emulator distributions and multi-image archives, then the taking of at
// most one member, by its directory CRC or by its name.
#include <cstdio>

#include "database/database.h"
#include "platform/counter.h"
#include "scan/image.h"
#include "scan/intake.h"
#include "zip/zip.h"

namespace zarn {

namespace {

struct Survey {
  int romMembers = 0;
  bool emulator = false;
  uint32_t lastCrc = 0;  // list mode: last image member not yet counted
};

// List mode: an image member of an archive that is not read counts as
// present when its directory CRC is known.
void countPresent(RunContext& ctx, uint32_t crc) {
  if (crc == 0) return;
  const int entry = lookupCrc(ctx, crc);
  if (entry < 0) return;
  countCopy(ctx.db.haveCount[entry]);
  countCopy(ctx.db.foundThisRun[entry]);
}

// False when the archive cannot be opened (already reported).
bool survey(RunContext& ctx, const std::string& name, Survey& s) {
  ZipArchive* archive = zipOpen(ctx, name);
  if (!archive) return false;
  while (const ZipEntry* e = zipNextEntry(ctx, archive)) {
    if (e->name.empty()) continue;
    if (!ctx.opt.copyOutMode && extensionListMatches(".exe", e->name)) s.emulator = true;
    if (extensionListMatches(ctx.extensionList, e->name)) {
      if (ctx.opt.listMode) {
        countPresent(ctx, s.lastCrc);
        s.lastCrc = e->crc32;
      }
      ++s.romMembers;
    }
  }
  zipClose(archive);
  return true;
}

// Systems whose image CRC leaves out a header never match a directory CRC.
bool takesByDirectoryCrc(int systemType) {
  return systemType != 7 && systemType != 8 && systemType != 10 && systemType != 15;
}

enum class Taken { Nothing, ByCrc, Read, Refused };

// Reads the taken member into the image buffer. A member larger than any
// accepted image is refused with the size message without being read.
Taken readMember(RunContext& ctx, const std::string& name, ZipArchive* archive, const ZipEntry& e,
                 uint64_t* length) {
  const uint64_t size = e.uncompressedSize;
  if (size > kMaxImageSize || ((size > ctx.image.capacity || !ctx.image.data) && !ctx.image.grow(size))) {
    std::fprintf(ctx.out, "Unrecognized image size in %s\n", name.c_str());
    return Taken::Refused;
  }
  if (zipReadMember(ctx, archive, &e, ctx.image.data.get(), ctx.image.capacity) != kZipOk) {
    std::fprintf(ctx.out, "Error reading %s ... skipping\n", name.c_str());
    return Taken::Refused;
  }
  ctx.image.clearAfter(size);
  if (ctx.system.systemType == 3) restoreWordHalves(ctx.image.data.get(), size);
  *length = size;
  return Taken::Read;
}

// Goes through the members until one is taken.
Taken take(RunContext& ctx, const std::string& name, ZipArchive* archive, uint64_t* length) {
  const bool byCrc = takesByDirectoryCrc(ctx.system.systemType);
  while (const ZipEntry* e = zipNextEntry(ctx, archive)) {
    // A directory CRC of 0 stands for none.
    const bool known = byCrc && e->crc32 != 0 && lookupCrc(ctx, e->crc32) >= 0;
    if (known) {
      ctx.archiveCrc = e->crc32;
      ctx.imageFromArchive = true;
      *length = e->uncompressedSize;
      // Rename, move and list runs rely on the directory CRC alone.
      if (!ctx.opt.scanMode) return Taken::ByCrc;
    }
    // A scan run reads a member known by its CRC even when its name does
    // not fit, so that its listing describes its own bytes.
    if (known || extensionListMatches(ctx.extensionList, e->name)) {
      ctx.imageFromArchive = true;
      return readMember(ctx, name, archive, *e, length);
    }
  }
  return Taken::Nothing;
}

}  // namespace

bool intakeArchive(RunContext& ctx, const std::string& name, uint64_t* memberLength) {
  *memberLength = 0;
  Survey s;
  if (!survey(ctx, name, s)) return false;

  if (!ctx.opt.copyOutMode && (s.romMembers >= 2 || s.emulator)) {
    if (ctx.opt.listMode) {
      countPresent(ctx, s.lastCrc);
    } else if (s.romMembers >= 1) {
      if (s.emulator)
        std::fprintf(ctx.out, "I don't rename ROMS inside EMU distros ... skipping %s\n",
                     name.c_str());
      std::fprintf(ctx.out, "Multiple ROMS found in %s ... skipping\n", name.c_str());
    }
    return false;
  }

  Taken taken = Taken::Nothing;
  if (ZipArchive* archive = zipOpen(ctx, name)) {
    taken = take(ctx, name, archive, memberLength);
    zipClose(archive);
  }
  if (taken == Taken::Nothing && !ctx.opt.quietMode)
    std::fprintf(ctx.out, "NO %s ROMS found in %s\n", ctx.system.displayName, name.c_str());
  if (taken == Taken::Refused) {
    ctx.imageFromArchive = false;
    ctx.archiveCrc = 0;
    *memberLength = 0;
  }
  return taken == Taken::ByCrc || taken == Taken::Read;
}

}  // namespace zarn
