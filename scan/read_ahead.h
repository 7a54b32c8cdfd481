// A bounded, order-preserving read-ahead: a second thread prepares the next
// files of a folder listing (reads a loose image, reads an archive's
// directory and inflates the member the intake will take) while the main
// thread identifies, moves and reports the current one. The worker only
// reads; every message, move, log line and counter stays with the main
// thread, in listing order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#if defined(ZARN_READ_AHEAD)
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#endif

#include "base/image.h"
#include "zip/zip.h"

namespace zarn {

// What the worker prepared for one file. Nothing usable (`kind` None) means
// the intake reads the file itself, as it does without a read-ahead.
struct Prefetched {
  enum class Kind { None, Loose, Archive };
  Kind kind = Kind::None;
  std::string name;
  // Loose image: whether it opened, and the bytes read of `length` asked
  // for (`got`), from the start of `buffer`.
  bool opened = false;
  uint64_t length = 0;
  uint64_t got = 0;
  // Archive: the reads of its opening, survey and member read; when
  // `memberRead`, `buffer` holds `member`, read without failure.
  ZipSnapshot snapshot;
  bool memberRead = false;
  ZipEntry member;
  ImageBuffer buffer;  // kept from file to file
  // The CRC-32 of the bytes read into `buffer` (`got`, or the member's
  // size), taken while they were fresh in the worker's cache.
  uint32_t crc = 0;

  void reset(const std::string& file) {
    kind = Kind::None;
    name = file;
    opened = false;
    length = got = 0;
    snapshot.clear();
    memberRead = false;
    member = ZipEntry{};
    crc = 0;
  }
};

#if defined(ZARN_READ_AHEAD)
class ReadAhead {
 public:
  // Items are prepared in the `slots` (kept with their buffers from batch
  // to batch), at most as many ahead of the item taken last as there are
  // slots. The worker thread starts when the first item taken is released
  // and lives until destruction.
  explicit ReadAhead(std::vector<Prefetched>& slots);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // A batch: `work(index, item)` prepares item `index` of `count` on the
  // worker thread.
  using Work = std::function<void(size_t index, Prefetched& item)>;
  void begin(size_t count, Work work);
  // Item `index` (taken in order), waiting for the worker to finish it; null
  // when the worker had not begun it: the caller then does the work itself,
  // and the worker goes on after it. So the first file never waits for the
  // thread, and no file is read twice. While the worker is on `index`, the
  // caller prepares the next unclaimed item in its slot, so that both
  // threads read.
  Prefetched* take(size_t index);
  // The item taken last is done with; its slot serves a later item.
  void release(size_t index);
  // Ends the batch: the worker begins nothing more of it and has finished
  // what it began when this returns (the caller may change directory).
  void end();

 private:
  enum class State { Free, Working, Ready };
  void run();
  void workOn(std::unique_lock<std::mutex>& lock, size_t index);
  template <class Ready>
  void waitUntil(std::unique_lock<std::mutex>& lock, bool& sleeping, Ready ready);
  void notifyIf(bool sleeping);

  const size_t depth_;
  std::vector<Prefetched>& slots_;
  std::vector<State> states_;
  std::vector<size_t> items_;  // the item each slot holds or is working on
  Work work_;
  size_t count_ = 0;
  size_t next_ = 0;  // the next item nobody has claimed
  bool stop_ = false;
  bool workerSleeps_ = false;  // waiting for a free slot or a batch
  bool callerSleeps_ = false;  // waiting for an item
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<unsigned> changes_{0};  // counts the notifications, for the spinning waits
  std::thread thread_;
};
#else
class ReadAhead {};  // a build without threads walks on one thread
#endif

}  // namespace zarn
