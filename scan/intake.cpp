// Per-file intake: which files, and which archive member, become the image.
// An archive is surveyed (its image members counted, an emulator program
// noticed), refused when it holds several images or an emulator, and then
// at most one member is taken, by its stated CRC or by its name.
#include "scan/intake.h"

#include <cstdio>

#include "base/counter.h"
#include "base/text.h"
#include "scan/multipart.h"
#include "scan/processor.h"

namespace zarn {

namespace {

enum class Taken { Nothing, ByCrc, Read, Refused };

}  // namespace

Intake::Intake(const IntakeRules& rules, const RunOptions& opt, const SystemDescriptor& system, Disk& disk,
               const Console& console, Database& db, Buffers& buffers, AppendLog& archiveLog, FileSupply& supply,
               ImageSink* next)
    : rules_(rules),
      opt_(opt),
      system_(system),
      disk_(disk),
      console_(console),
      db_(db),
      buffers_(buffers),
      archiveLog_(archiveLog),
      supply_(supply),
      next_(next) {}

void Intake::files(const std::vector<const DirEntry*>& run) {
  supply_.begin(run);
  // The run ends however the intake leaves.
  struct Ending {
    FileSupply& supply;
    ~Ending() { supply.end(); }
  } ending{supply_};
  for (size_t i = 0; i < run.size(); ++i) {
    FileBytes& bytes = supply_.take(i);
    intakeFile(*run[i], bytes);
    supply_.release(i);
  }
}

void Intake::intakeFile(const DirEntry& file, FileBytes& bytes) {
  Image image;
  if (const ArchiveFormat* format = rules_.archiveFormat(file.name)) {
    if (intakeArchive(file.name, *format, bytes, image)) {
      handOn(image);
      return;
    }
    // Nothing taken: the archive is judged as a loose file.
  }
  if (rules_.isImageName(file.name) && intakeLoose(file.name, file.size, bytes, image)) handOn(image);
}

void Intake::refuseSize(const std::string& name) {
  std::fprintf(console_.out, "Unrecognized image size in %s\n", name.c_str());
}

// A member known by its stated CRC alone is held to the image sizes here;
// every other image was, before it was read.
void Intake::handOn(Image& image) {
  if (!image.hasBytes() && !IntakeRules::imageSizeFits(image.length)) {
    refuseSize(image.name);
    return;
  }
  if (next_) next_->process(image);
}

// Reads a loose image into the buffer. The size is judged on the listed
// length before anything is read or allocated: an oversized file is never
// read.
bool Intake::intakeLoose(const std::string& name, uint64_t size, FileBytes& bytes, Image& image) {
  image = Image{};
  image.name = name;
  image.length = size;
  if (!bytes.openLoose()) {
    std::fprintf(console_.err, "Cannot open %s\n", name.c_str());
    return false;
  }
  auto refuse = [&] {
    refuseSize(name);
    bytes.closeLoose();
    return false;
  };
  if (!IntakeRules::imageSizeFits(size)) return refuse();
  ImageBuffer& buffer = buffers_.image;
  if (!buffer.data) buffer.prepare();
  if (buffer.data && size > buffer.capacity) buffer.grow(size);
  if (!buffer.data) return refuse();  // no buffer to hold it

  const LooseRead read = bytes.readLoose(buffer, size);
  // Shrunk since it was listed: the image is what was read.
  if (read.got < size && read.got < kMinImageSize) return refuse();
  image.placeBytes(buffer.data.get(), read.got, read.crc);
  if ((opt_.listMode || opt_.scanMode) && extensionListMatches(".1.078", name)) {
    const uint64_t joined = joinMultipart(disk_, console_, opt_.quietMode, system_.type, buffer, name, read.got);
    if (joined != read.got) image.placeBytes(buffer.data.get(), joined);
  }
  buffer.clearAfter(image.length);
  return true;
}

// List mode: an image member of an archive that is not read counts as
// present when its stated CRC (and size) is known.
void Intake::countPresent(uint32_t crc, uint64_t size) {
  const int entry = rules_.entryByCrc(crc, size);
  if (entry < 0) return;
  countCopy(db_.tallies.haveCount[entry]);
  countCopy(db_.tallies.foundThisRun[entry]);
}

bool Intake::intakeArchive(const std::string& name, const ArchiveFormat& format, FileBytes& bytes, Image& image) {
  image = Image{};
  image.name = name;
  const std::unique_ptr<Archive> archive = format.make();
  auto report = [&](const ArchiveError& e) { archive->report(e, name, console_.out, archiveLog_); };
  SourceFailure failure = SourceFailure::None;
  ByteSource* source = bytes.openArchive(failure);
  if (ArchiveError e = source ? archive->open(*source) : archive->unopened(failure); !e.ok()) {
    report(e);
    bytes.closeArchive();
    return false;
  }
  ArchiveError error;

  uint32_t lastCrc = 0;  // list mode: last image member not yet counted
  uint64_t lastSize = 0;
  const IntakeRules::Survey s = rules_.survey(*archive, error, [&](const ArchiveMember& m) {
    if (opt_.listMode) {
      countPresent(lastCrc, lastSize);
      lastCrc = m.crcStated ? m.crc : 0;
      lastSize = m.size;
    }
  });
  report(error);

  if (rules_.refuses(s)) {
    bytes.closeArchive();
    if (opt_.listMode) {
      countPresent(lastCrc, lastSize);
    } else if (s.images >= 1) {
      if (s.emulator)
        std::fprintf(console_.out, "I don't rename ROMS inside EMU distros ... skipping %s\n", name.c_str());
      std::fprintf(console_.out, "Multiple ROMS found in %s ... skipping\n", name.c_str());
    }
    return false;
  }

  // Reads the taken member into the image buffer (or takes it from the
  // supply, which read it already). A member smaller or larger than any
  // accepted image is refused with the size message without being read.
  auto readMember = [&](const ArchiveMember& member) {
    const uint64_t size = member.size;
    ImageBuffer& buffer = buffers_.image;
    if (!IntakeRules::imageSizeFits(size) || ((size > buffer.capacity || !buffer.data) && !buffer.grow(size))) {
      refuseSize(name);
      return Taken::Refused;
    }
    std::optional<uint32_t> crc = bytes.takeMember(member, buffer);
    if (!crc) {
      if (ArchiveError failed = archive->read(member, buffer.data.get(), buffer.capacity); !failed.ok()) {
        report(failed);
        std::fprintf(console_.out, "Error reading %s ... skipping\n", name.c_str());
        return Taken::Refused;
      }
      if (archive->crcChecked()) crc = member.crc;
    }
    buffer.clearAfter(size);
    image.placeBytes(buffer.data.get(), size, crc);
    if (system_.is(SystemType::Nintendo64) && wordHalvesSwapped(image.view, size))
      swapWordHalves(image.changeBytes(), size);
    return Taken::Read;
  };

  // Goes through the members again for the one to take.
  archive->rewind();
  Taken taken = Taken::Nothing;
  bool known = false;
  ArchiveMember m;
  if (rules_.nextToTake(*archive, m, known, error)) {
    image.fromArchive = true;
    image.archiveExtension = format.extension;
    if (known) {
      image.archiveCrc = m.crc;
      image.length = m.size;
    }
    // Rename, move and list runs rely on the stated CRC alone. A scan run
    // reads a member known by its CRC even when its name does not fit, so
    // that its listing describes its own bytes.
    taken = rules_.reads(known) ? readMember(m) : Taken::ByCrc;
  }
  report(error);
  bytes.closeArchive();

  if (taken == Taken::Nothing && !opt_.quietMode)
    std::fprintf(console_.out, "NO %s ROMS found in %s\n", system_.displayName, name.c_str());
  if (taken == Taken::Refused) {
    image = Image{};
    image.name = name;
  }
  return taken == Taken::ByCrc || taken == Taken::Read;
}

}  // namespace zarn
