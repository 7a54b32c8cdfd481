// The run context: everything one run shares, owned by the driver and passed
// by reference. Tests build one, call a function and read what it wrote.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "detect/snes_layout.h"
#include "driver/options.h"
#include "driver/system.h"
#include "platform/disk.h"

namespace zarn {

struct Database {
  std::span<const char* const> entries;  // entry strings, table order
  std::vector<uint32_t> entryCrc;
  std::vector<uint32_t> entryCrc2;  // types 3 and 6
  std::vector<int8_t> haveCount;
  std::vector<int8_t> foundThisRun;
  uint32_t xorKey = 0;
  int size() const { return static_cast<int>(entries.size()); }
};

struct GroupRule {
  std::string groupPattern;    // at most 99 characters
  std::string groupDirectory;  // at most 99 characters, ends in '\'
  std::string groupExtension;  // at most 5 characters, no dot
  bool listMissing = true;
};
inline constexpr int kMaxGroups = 64;

// Holds the current image, with 64 KiB of slack past its capacity.
struct ImageBuffer {
  static constexpr uint64_t kSlack = 0x10000;
  static constexpr uint64_t kStartCapacity = 0x700000;
  std::unique_ptr<uint8_t[]> data;
  uint64_t capacity = 0;

  // Start of a walk: a fresh buffer of the start capacity unless a larger
  // one is already held. False when it cannot be allocated.
  bool prepare() {
    if (capacity <= kStartCapacity || !data) {
      data.reset();
      data.reset(new (std::nothrow) uint8_t[kStartCapacity + kSlack]);
      capacity = data ? kStartCapacity : 0;
    }
    return data != nullptr;
  }
  // Replaces the buffer by one for `size` bytes (contents not kept).
  bool grow(uint64_t size) {
    data.reset();
    data.reset(new (std::nothrow) uint8_t[size + kSlack]);
    capacity = data ? size : 0;
    return data != nullptr;
  }
  // Zeroes the 64 KiB after an image that ends at `end`.
  void clearAfter(uint64_t end) {
    if (data && end <= capacity) std::memset(data.get() + end, 0, kSlack);
  }
  void release() {
    data.reset();
    // The recorded capacity stays, as the driver keeps it between walks.
  }
};
inline constexpr uint64_t kWorkBufferSize = 0x708000;

struct RunContext {
  explicit RunContext(Disk& d) : disk(d) {}

  SystemDescriptor system = kGameGear;
  RunOptions opt;
  Disk& disk;

  // Console. `out` takes what the program prints on standard output; in
  // export runs the driver points it at `err`, and the export alone writes
  // to `exportOut`.
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* exportOut = stdout;
  std::FILE* in = stdin;

  // Native absolute paths; programDirectory ends in '/'.
  std::string startDirectory;
  std::string programDirectory;

  Database db;

  std::array<GroupRule, kMaxGroups> groups;
  std::string extensionList;
  bool configLoaded = false;

  ImageBuffer image;
  std::unique_ptr<uint8_t[]> workBuffer;

  // Logs kept open for the walk; the driver closes them after it.
  std::FILE* changesLog = nullptr;
  std::FILE* scanLog = nullptr;
  std::FILE* zipLog = nullptr;

  bool secondPassWanted = false;
  bool secondPass = false;

  // Set by the intake for the current image.
  bool imageFromArchive = false;
  uint32_t archiveCrc = 0;

  // Once-flags of the rename engine.
  bool renameDirDone = false;
  bool snesDirDone = false;

  SnesLayout snes;
};

}  // namespace zarn
