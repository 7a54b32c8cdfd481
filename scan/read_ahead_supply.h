// The read-ahead as the intake's file supply: while the main thread handles
// one file, a second thread reads the next files of the run before their
// turn (scan/read_ahead.h orders the work): a loose image into a buffer of
// its own, an archive through a caching source, and the member the intake
// will take, inflated, with the CRC-32 of the bytes read. The intake then
// takes those bytes instead of reading the file. The worker only reads;
// every message, move, log line and counter stays with the main thread.
#pragma once

#if defined(ZARN_READ_AHEAD)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "platform/disk.h"
#include "scan/archive.h"
#include "scan/caching_source.h"
#include "scan/file_supply.h"
#include "scan/intake_rules.h"
#include "scan/read_ahead.h"

namespace zarn {

// What the worker prepared for one file. What it did not prepare (`kind`
// None, or a question it did not foresee) is read at the file's turn, as
// without a read-ahead.
class Prefetched : public FileBytes {
 public:
  enum class Kind { None, Loose, Archive };
  explicit Prefetched(Disk& disk) : direct_(disk) {}

  // The worker's part (reads only; no output, no counting).
  void prepare(Disk& disk, const IntakeRules& rules, const DirEntry& file);

  bool openLoose() override;
  LooseRead readLoose(ImageBuffer& buffer, uint64_t length) override;
  void closeLoose() override;
  ByteSource* openArchive(SourceFailure& failure) override;
  std::optional<uint32_t> takeMember(const ArchiveMember& member, ImageBuffer& buffer) override;
  void closeArchive() override;

  Kind kind() const { return kind_; }

 private:
  void reset(const std::string& name);
  void prepareArchive(Disk& disk, const IntakeRules& rules, const ArchiveFormat& format);
  // Moves the first `count` bytes read into `target`: buffers of one
  // capacity change places; otherwise the bytes are copied.
  void moveBytes(ImageBuffer& target, uint64_t count);

  Kind kind_ = Kind::None;
  std::string name_;
  ImageBuffer buffer_;  // kept from file to file
  uint32_t crc_ = 0;    // of the bytes read into `buffer_`, taken while they were fresh
  // Loose image: whether it opened, the bytes asked for and those read.
  bool opened_ = false;
  uint64_t asked_ = 0;
  uint64_t got_ = 0;
  // Archive: its file, read through `cache_`; when `memberRead`, `buffer_`
  // holds `member_`, read without failure.
  SourceOpening file_;
  CachingSource cache_;
  bool memberRead_ = false;
  ArchiveMember member_;
  // The questions the worker did not foresee.
  DirectFile direct_;
  bool looseDirect_ = false;
  bool archiveDirect_ = false;
};

class ReadAheadSupply : public FileSupply {
 public:
  ReadAheadSupply(Disk& disk, const IntakeRules& rules);
  ~ReadAheadSupply() override;

  void begin(const std::vector<const DirEntry*>& files) override;
  FileBytes& take(size_t index) override;
  void release(size_t index) override;
  void end() override;

 private:
  Disk& disk_;
  const IntakeRules& rules_;
  std::vector<std::unique_ptr<Prefetched>> slots_;
  DirectFile direct_;  // a file the worker had not begun
  FileBytes* current_ = nullptr;
  const std::vector<const DirEntry*>* files_ = nullptr;
  bool ahead_ = false;  // this run goes through the thread
  // Last: the thread is joined before the slots it fills go.
  std::unique_ptr<ReadAhead> readAhead_;
};

}  // namespace zarn
#endif
