// What the intake decides about a file and about the members of an
// archive, without printing or counting anything. The intake acts on these
// decisions; the read-ahead follows them to read, before its turn, what the
// intake will take. Both read the table only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/system.h"
#include "database/database.h"
#include "scan/archive.h"

namespace zarn {

class IntakeRules {
 public:
  IntakeRules(const RunOptions& opt, const SystemDescriptor& system, const DumpTable& table,
              const std::string& extensionList, const std::vector<ArchiveFormat>& formats = archiveFormats())
      : opt_(opt), system_(system), table_(table), extensionList_(extensionList), formats_(formats) {}

  // The format whose extension ends `name`, or null for any other file.
  const ArchiveFormat* archiveFormat(const std::string& name) const;
  // A name the extension list takes for an image.
  bool isImageName(const std::string& name) const;
  // A loose file or member smaller or larger than any accepted image is
  // refused by its size, unread.
  static bool imageSizeFits(uint64_t size);

  // The survey of an archive: its image members and whether it holds an
  // emulator program.
  struct Survey {
    int images = 0;
    bool emulator = false;
  };
  // Walks the archive from its first member; `eachImage` sees every image
  // member in order. `error` tells of a damaged entry that ended the walk.
  Survey survey(Archive& archive, ArchiveError& error,
                const std::function<void(const ArchiveMember&)>& eachImage = nullptr) const;
  // An archive holding several images or an emulator program is not read.
  bool refuses(const Survey& s) const;
  // The table's entry a member is known as by the CRC the archive states
  // for it and its size (where the table gives one), or -1. A stated CRC of
  // 0 stands for none.
  int entryByCrc(uint32_t crc, uint64_t size) const;
  // A member the table knows by its stated CRC (and size).
  bool knownByCrc(const ArchiveMember& member) const;
  // From the archive's next member on, the one the intake takes: the first
  // known by its stated CRC (`known`) or named as an image. False when
  // there is none or a damaged entry ends the walk (`error`).
  bool nextToTake(Archive& archive, ArchiveMember& member, bool& known, ArchiveError& error) const;
  // Whether a taken member is read: always, but one known by its CRC only
  // in a scan run, so that its listing describes its own bytes (the other
  // runs rely on the CRC alone).
  bool reads(bool known) const { return !known || opt_.scanMode; }
  // The member the intake will read from an archive just opened, judged as
  // the intake judges; false when it reads none.
  bool memberToRead(Archive& archive, ArchiveMember& member) const;

 private:
  const RunOptions& opt_;
  const SystemDescriptor& system_;
  const DumpTable& table_;
  const std::string& extensionList_;
  const std::vector<ArchiveFormat>& formats_;
};

}  // namespace zarn
