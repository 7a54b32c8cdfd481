/*
 * Decides which files and archive members the intake takes, reading only the options, the system
 * descriptor and the table. survey rewinds the archive and walks all of it. It counts the members
 * named as images, and outside copy-out mode it notes any member ending in .exe; refuses turns
 * that count into a verdict. memberToRead chains the steps: survey, rewind again, and then
 * nextToTake finds the first member known by its stated CRC or named as an image. Finally reads
 * and imageSizeFits decide whether that member's bytes are read.
 */
#include "scan/intake_rules.h"

#include "base/image.h"
#include "base/text.h"

namespace zarn {

const ArchiveFormat* IntakeRules::archiveFormat(const std::string& name) const {
  for (const ArchiveFormat& f : formats_)
    if (extensionListMatches(f.extension, name)) return &f;
  return nullptr;
}

bool IntakeRules::isImageName(const std::string& name) const { return extensionListMatches(extensionList_, name); }

bool IntakeRules::imageSizeFits(uint64_t size) { return size >= kMinImageSize && size <= kMaxImageSize; }

IntakeRules::Survey IntakeRules::survey(Archive& archive, ArchiveError& error,
                                        const std::function<void(const ArchiveMember&)>& eachImage) const {
  Survey s;
  ArchiveMember m;
  // Rewinding first makes the count cover the whole archive, even when an earlier walk left it
  // part way through.
  archive.rewind();
  while (archive.next(m, error)) {
    if (m.name.empty()) continue;
    if (!opt_.copyOutMode && extensionListMatches(".exe", m.name)) s.emulator = true;
    if (isImageName(m.name)) {
      if (eachImage) eachImage(m);
      ++s.images;
    }
  }
  return s;
}

bool IntakeRules::refuses(const Survey& s) const { return !opt_.copyOutMode && (s.images >= 2 || s.emulator); }

int IntakeRules::entryByCrc(uint32_t crc, uint64_t size) const {
  if (crc == 0) return -1;
  const int entry = lookupCrc(table_, crc);
  return entry >= 0 && sizeFits(table_, entry, size) ? entry : -1;
}

bool IntakeRules::knownByCrc(const ArchiveMember& m) const {
  return system_.identifiesByDirectoryCrc() && m.crcStated && entryByCrc(m.crc, m.size) >= 0;
}

bool IntakeRules::nextToTake(Archive& archive, ArchiveMember& m, bool& known, ArchiveError& error) const {
  while (archive.next(m, error)) {
    known = knownByCrc(m);
    if (known || isImageName(m.name)) return true;
  }
  return false;
}

bool IntakeRules::memberToRead(Archive& archive, ArchiveMember& member) const {
  ArchiveError error;
  if (refuses(survey(archive, error))) return false;
  // The survey leaves the archive at its end or at a damaged entry, so without this rewind
  // nextToTake would find no member.
  archive.rewind();
  bool known = false;
  return nextToTake(archive, member, known, error) && reads(known) && imageSizeFits(member.size);
}

}  // namespace zarn
