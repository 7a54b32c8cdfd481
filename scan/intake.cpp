// Per-file intake: which files, and which archive member, become the image.
// An archive is surveyed (its image members counted, an emulator program
// noticed), refused when it holds several images or an emulator, and then
// at most one member is taken, by its directory CRC or by its name.
#include <cstdio>

#include "base/counter.h"
#include "base/text.h"
#include "scan/read_ahead.h"
#include "scan/scanner.h"
#include "scan/zip_report.h"
#include "zip/zip.h"

namespace zarn {

namespace {

struct Survey {
  int romMembers = 0;
  bool emulator = false;
};

enum class Taken { Nothing, ByCrc, Read, Refused };

// An archive holding several images or an emulator program is refused.
bool refusesArchive(const RunOptions& opt, const Survey& s) {
  return !opt.copyOutMode && (s.romMembers >= 2 || s.emulator);
}

// Counts the image members and notices an emulator program; `eachImage`
// sees the directory CRC and size of every image member in order. `error` tells of a
// damaged entry that ended the walk.
template <class EachImage>
Survey surveyMembers(ZipArchive& archive, ZipError& error, const RunOptions& opt, const std::string& extensionList,
                     EachImage eachImage) {
  Survey s;
  ZipEntry e;
  while (archive.nextEntry(e, error)) {
    if (e.name.empty()) continue;
    if (!opt.copyOutMode && extensionListMatches(".exe", e.name)) s.emulator = true;
    if (extensionListMatches(extensionList, e.name)) {
      eachImage(e.crc32, e.uncompressedSize);
      ++s.romMembers;
    }
  }
  return s;
}

// The entry a member is known as by its directory CRC and size (where the
// table gives one), or -1. A directory CRC of 0 stands for none.
int entryByDirectoryCrc(const Database& db, uint32_t crc, uint64_t size) {
  if (crc == 0) return -1;
  const int entry = lookupCrc(db, crc);
  return entry >= 0 && sizeFits(db, entry, size) ? entry : -1;
}

bool knownByDirectoryCrc(const SystemDescriptor& system, const Database& db, const ZipEntry& e) {
  return system.identifiesByDirectoryCrc() && entryByDirectoryCrc(db, e.crc32, e.uncompressedSize) >= 0;
}

// A member smaller or larger than any accepted image is refused without
// being read.
bool memberSizeFits(uint64_t size) { return size >= kMinImageSize && size <= kMaxImageSize; }

}  // namespace

bool Scanner::nextMemberToTake(ZipArchive& archive, ZipEntry& e, bool& known, ZipError& error) const {
  while (archive.nextEntry(e, error)) {
    known = knownByDirectoryCrc(system_, db_, e);
    if (known || extensionListMatches(extensionList_, e.name)) return true;
  }
  return false;
}

bool Scanner::memberToRead(ZipArchive& archive, ZipEntry& member) const {
  ZipError error;
  if (refusesArchive(opt_, surveyMembers(archive, error, opt_, extensionList_, [](uint32_t, uint64_t) {})))
    return false;
  archive.rewind();
  bool known = false;
  if (!nextMemberToTake(archive, member, known, error) || (known && !opt_.scanMode)) return false;
  return memberSizeFits(member.uncompressedSize);
}

void Scanner::intakeFile(const std::string& name, uint64_t size) {
  takenCrc_.length = 0;  // the buffer's bytes are this file's from here
  if (extensionListMatches(".zip", name)) {
    Image member;
    if (intakeArchive(name, member)) {
      processImage(member);
      return;
    }
    // Nothing taken: the archive is judged as a loose file.
  }
  if (extensionListMatches(extensionList_, name)) {
    Image loose;
    loose.name = name;
    loose.length = size;
    processImage(loose);
  }
}

// List mode: an image member of an archive that is not read counts as
// present when its directory CRC (and size) is known.
void Scanner::countPresent(uint32_t crc, uint64_t size) {
  const int entry = entryByDirectoryCrc(db_, crc, size);
  if (entry < 0) return;
  countCopy(db_.haveCount[entry]);
  countCopy(db_.foundThisRun[entry]);
}

bool Scanner::intakeArchive(const std::string& name, Image& image) {
  image = Image{};
  image.name = name;
  ZipArchive archive;
  Prefetched* ahead = prefetched_ && prefetched_->kind == Prefetched::Kind::Archive && prefetched_->name == name
                          ? prefetched_
                          : nullptr;
  if (ZipError e = archive.open(disk_, name, nullptr, ahead ? &ahead->snapshot : nullptr); !e.ok()) {
    reportZipError(e, name, console_.out, zipLog_);
    return false;
  }
  ZipEntry e;
  ZipError error;

  uint32_t lastCrc = 0;  // list mode: last image member not yet counted
  uint64_t lastSize = 0;
  const Survey s = surveyMembers(archive, error, opt_, extensionList_, [&](uint32_t crc, uint64_t size) {
    if (opt_.listMode) {
      countPresent(lastCrc, lastSize);
      lastCrc = crc;
      lastSize = size;
    }
  });
  reportZipError(error, name, console_.out, zipLog_);

  if (refusesArchive(opt_, s)) {
    if (opt_.listMode) {
      countPresent(lastCrc, lastSize);
    } else if (s.romMembers >= 1) {
      if (s.emulator)
        std::fprintf(console_.out, "I don't rename ROMS inside EMU distros ... skipping %s\n", name.c_str());
      std::fprintf(console_.out, "Multiple ROMS found in %s ... skipping\n", name.c_str());
    }
    return false;
  }

  // Reads the taken member into the image buffer (or takes it from the
  // read-ahead, which read it already). A member smaller or larger than any
  // accepted image is refused with the size message without being read.
  auto readMember = [&](const ZipEntry& member) {
    const uint64_t size = member.uncompressedSize;
    ImageBuffer& buffer = buffers_.image;
    if (!memberSizeFits(size) || ((size > buffer.capacity || !buffer.data) && !buffer.grow(size))) {
      std::fprintf(console_.out, "Unrecognized image size in %s\n", name.c_str());
      return Taken::Refused;
    }
    if (ahead && ahead->memberRead && sameMemberRead(ahead->member, member)) {
      takePrefetched(*ahead, size);
    } else if (ZipError failure = archive.readMember(member, buffer.data.get(), buffer.capacity); !failure.ok()) {
      reportZipError(failure, name, console_.out, zipLog_);
      std::fprintf(console_.out, "Error reading %s ... skipping\n", name.c_str());
      return Taken::Refused;
    }
    buffer.clearAfter(size);
    if (system_.is(SystemType::Nintendo64)) restoreWordHalves(buffer.data.get(), size);
    image.length = size;
    image.inBuffer = true;
    return Taken::Read;
  };

  // Goes through the members again for the one to take.
  archive.rewind();
  Taken taken = Taken::Nothing;
  bool known = false;
  if (nextMemberToTake(archive, e, known, error)) {
    image.fromArchive = true;
    if (known) {
      image.archiveCrc = e.crc32;
      image.length = e.uncompressedSize;
    }
    // Rename, move and list runs rely on the directory CRC alone. A scan run
    // reads a member known by its CRC even when its name does not fit, so
    // that its listing describes its own bytes.
    taken = known && !opt_.scanMode ? Taken::ByCrc : readMember(e);
  }
  reportZipError(error, name, console_.out, zipLog_);

  if (taken == Taken::Nothing && !opt_.quietMode)
    std::fprintf(console_.out, "NO %s ROMS found in %s\n", system_.displayName, name.c_str());
  if (taken == Taken::Refused) {
    image = Image{};
    image.name = name;
  }
  return taken == Taken::ByCrc || taken == Taken::Read;
}

}  // namespace zarn
