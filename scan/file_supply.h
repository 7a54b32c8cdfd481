// Where the intake's bytes come from. The walk hands the intake the files
// of a folder a run at a time (up to the next sub-folder it enters); the
// intake takes each file's bytes from a FileSupply: read at the file's turn
// (DirectSupply, below) or read before it on a second thread (the
// read-ahead, scan/read_ahead_supply.h). Either way the intake asks the
// same questions, in listing order, on the main thread, and image
// processing never reads a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "platform/byte_source.h"
#include "platform/disk.h"
#include "scan/archive.h"

namespace zarn {

// What was read of a loose image: the bytes (`got`), and the CRC-32 the
// supply took of them when it took one.
struct LooseRead {
  uint64_t got = 0;
  std::optional<uint32_t> crc;
};

// The bytes of one file, as the intake asks for them.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  // Loose image: opens it; false when it cannot be opened.
  virtual bool openLoose() = 0;
  // Reads up to `length` bytes of the opened image into `buffer` from its
  // start, and closes it.
  virtual LooseRead readLoose(ImageBuffer& buffer, uint64_t length) = 0;
  // Closes the opened image unread (refused by its size).
  virtual void closeLoose() = 0;
  // Archive: its file as a source for its reader, open until
  // closeArchive(); null when it cannot be opened (`failure` says why).
  virtual ByteSource* openArchive(SourceFailure& failure) = 0;
  // When `member` of the archive was read already: moves its bytes into
  // `buffer` from its start and gives the CRC-32 taken of them. Nothing
  // when the intake is to read it itself.
  virtual std::optional<uint32_t> takeMember(const ArchiveMember& member, ImageBuffer& buffer) = 0;
  // The archive's file is closed (before the image goes on: a move may
  // follow).
  virtual void closeArchive() = 0;
};

// The bytes of the files of a run, taken in order: begin, take and release
// each file, end (which returns once nothing reads any more, so that the
// walk may change directory).
class FileSupply {
 public:
  virtual ~FileSupply() = default;
  virtual void begin(const std::vector<const DirEntry*>& files) = 0;
  virtual FileBytes& take(size_t index) = 0;
  virtual void release(size_t index) = 0;
  virtual void end() = 0;
};

// One file read at its turn, on the calling thread.
class DirectFile : public FileBytes {
 public:
  explicit DirectFile(Disk& disk) : disk_(disk) {}
  ~DirectFile() override { reset(std::string()); }
  // Serves `name` next; what was open for the last file is closed.
  void reset(const std::string& name);

  bool openLoose() override;
  LooseRead readLoose(ImageBuffer& buffer, uint64_t length) override;
  void closeLoose() override;
  ByteSource* openArchive(SourceFailure& failure) override;
  std::optional<uint32_t> takeMember(const ArchiveMember&, ImageBuffer&) override { return std::nullopt; }
  void closeArchive() override { archive_ = SourceOpening{}; }

 private:
  Disk& disk_;
  std::string name_;
  int handle_ = -1;
  SourceOpening archive_;
};

// Every file read at its turn: the walk of a build without the read-ahead
// thread, and of the system types that write beside their images.
class DirectSupply : public FileSupply {
 public:
  explicit DirectSupply(Disk& disk) : file_(disk) {}
  void begin(const std::vector<const DirEntry*>& files) override { files_ = &files; }
  FileBytes& take(size_t index) override {
    file_.reset((*files_)[index]->name);
    return file_;
  }
  void release(size_t) override { file_.reset(std::string()); }
  void end() override { files_ = nullptr; }

 private:
  DirectFile file_;
  const std::vector<const DirEntry*>* files_ = nullptr;
};

}  // namespace zarn
