// Per-file intake: which files, and which archive member, become the image.
// An archive is surveyed (its image members counted, an emulator program
// noticed), refused when it holds several images or an emulator, and then
// at most one member is taken, by its directory CRC or by its name.
#include <cstdio>

#include "base/counter.h"
#include "base/text.h"
#include "scan/scanner.h"
#include "scan/zip_report.h"
#include "zip/zip.h"

namespace zarn {

namespace {

struct Survey {
  int romMembers = 0;
  bool emulator = false;
  uint32_t lastCrc = 0;  // list mode: last image member not yet counted
};

enum class Taken { Nothing, ByCrc, Read, Refused };

}  // namespace

void Scanner::intakeFile(const std::string& name, uint64_t size) {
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
// present when its directory CRC is known.
void Scanner::countPresent(uint32_t crc) {
  if (crc == 0) return;
  const int entry = lookupCrc(db_, crc);
  if (entry < 0) return;
  countCopy(db_.haveCount[entry]);
  countCopy(db_.foundThisRun[entry]);
}

bool Scanner::intakeArchive(const std::string& name, Image& image) {
  image = Image{};
  image.name = name;
  ZipArchive archive;
  if (ZipError e = archive.open(disk_, name); !e.ok()) {
    reportZipError(e, name, console_.out, zipLog_);
    return false;
  }
  ZipEntry e;
  ZipError error;

  Survey s;
  while (archive.nextEntry(e, error)) {
    if (e.name.empty()) continue;
    if (!opt_.copyOutMode && extensionListMatches(".exe", e.name)) s.emulator = true;
    if (extensionListMatches(extensionList_, e.name)) {
      if (opt_.listMode) {
        countPresent(s.lastCrc);
        s.lastCrc = e.crc32;
      }
      ++s.romMembers;
    }
  }
  reportZipError(error, name, console_.out, zipLog_);

  if (!opt_.copyOutMode && (s.romMembers >= 2 || s.emulator)) {
    if (opt_.listMode) {
      countPresent(s.lastCrc);
    } else if (s.romMembers >= 1) {
      if (s.emulator)
        std::fprintf(console_.out, "I don't rename ROMS inside EMU distros ... skipping %s\n", name.c_str());
      std::fprintf(console_.out, "Multiple ROMS found in %s ... skipping\n", name.c_str());
    }
    return false;
  }

  // Reads the taken member into the image buffer. A member smaller or
  // larger than any accepted image is refused with the size message
  // without being read.
  auto readMember = [&](const ZipEntry& member) {
    const uint64_t size = member.uncompressedSize;
    ImageBuffer& buffer = buffers_.image;
    if (size < kMinImageSize || size > kMaxImageSize ||
        ((size > buffer.capacity || !buffer.data) && !buffer.grow(size))) {
      std::fprintf(console_.out, "Unrecognized image size in %s\n", name.c_str());
      return Taken::Refused;
    }
    if (ZipError failure = archive.readMember(member, buffer.data.get(), buffer.capacity); !failure.ok()) {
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

  // Goes through the members again until one is taken.
  archive.rewind();
  const bool byCrc = system_.identifiesByDirectoryCrc();
  Taken taken = Taken::Nothing;
  while (taken == Taken::Nothing && archive.nextEntry(e, error)) {
    // A directory CRC of 0 stands for none.
    const bool known = byCrc && e.crc32 != 0 && lookupCrc(db_, e.crc32) >= 0;
    if (known) {
      image.archiveCrc = e.crc32;
      image.fromArchive = true;
      image.length = e.uncompressedSize;
      // Rename, move and list runs rely on the directory CRC alone.
      if (!opt_.scanMode) {
        taken = Taken::ByCrc;
        break;
      }
    }
    // A scan run reads a member known by its CRC even when its name does
    // not fit, so that its listing describes its own bytes.
    if (known || extensionListMatches(extensionList_, e.name)) {
      image.fromArchive = true;
      taken = readMember(e);
    }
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
