// Tests only: the scanning parts over the parts of a test run, for the
// tests of one part at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"
#include "scan/archive.h"
#include "scan/file_supply.h"
#include "scan/intake.h"
#include "scan/intake_rules.h"
#include "tests/test_run.h"

namespace zarn::test {

// An intake reading every file at its turn, over `run` (and `disk` when
// given); its images go to `next`.
struct IntakeParts {
  explicit IntakeParts(TestRun& run, ImageSink* next = nullptr, Disk* disk = nullptr,
                       const std::vector<ArchiveFormat>& formats = archiveFormats())
      : rules(run.opt, run.system, run.db, run.config.extensionList, formats),
        supply(disk ? *disk : run.disk),
        intake(rules, run.opt, run.system, disk ? *disk : run.disk, run.console, run.db, run.buffers, run.zipLog,
               supply, next),
        bytes(disk ? *disk : run.disk) {}

  // One file of the current directory, as the walk hands it on.
  void file(const std::string& name, uint64_t size) {
    const DirEntry entry{name, EntryKind::File, false, size};
    intake.files({&entry});
  }
  // The archive path alone.
  bool archive(const std::string& name, Image& image) {
    bytes.reset(name);
    const ArchiveFormat* format = rules.archiveFormat(name);
    return format && intake.intakeArchive(name, *format, bytes, image);
  }
  // The loose path alone.
  bool loose(const std::string& name, uint64_t size, Image& image) {
    bytes.reset(name);
    return intake.intakeLoose(name, size, bytes, image);
  }

  IntakeRules rules;
  DirectSupply supply;
  Intake intake;
  DirectFile bytes;
};

// Keeps every image the intake hands on (its bytes copied, as they were).
struct ImagesHandedOn : ImageSink {
  struct Seen {
    Image image;
    std::vector<uint8_t> bytes;
  };
  std::vector<Seen> seen;
  void process(Image& image) override {
    Seen s{image, {}};
    if (image.hasBytes()) s.bytes.assign(image.view, image.view + image.length);
    seen.push_back(std::move(s));
  }
};

}  // namespace zarn::test
