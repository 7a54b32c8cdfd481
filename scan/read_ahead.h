// A bounded, order-preserving read-ahead: a second thread prepares the next
// items of a run (for the intake: the next files of a folder listing, see
// scan/read_ahead_supply.h) in slots of their own while the main thread
// handles the current one. It only orders the work; what an item is and how
// it is prepared is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(ZARN_READ_AHEAD)
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#endif

namespace zarn {

#if defined(ZARN_READ_AHEAD)
class ReadAhead {
 public:
  // Items are prepared in `slots` slots (the caller keeps them, with their
  // buffers, from batch to batch), at most as many ahead of the item taken
  // last as there are slots. The worker thread starts when the first item
  // taken is released and lives until destruction.
  explicit ReadAhead(size_t slots);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // A batch: `work(index, slot)` prepares item `index` of `count` in slot
  // `slot`, on the worker thread (or on the caller's, see take). It must
  // not throw.
  using Work = std::function<void(size_t index, size_t slot)>;
  void begin(size_t count, Work work);
  // The slot of item `index` (taken in order), waiting for the worker to
  // finish it; kNone when the worker had not begun it: the caller then does
  // the work itself, and the worker goes on after it. So the first file
  // never waits for the thread, and no file is read twice. While the worker
  // is on `index`, the caller prepares the next unclaimed item in its slot,
  // so that both threads read.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t take(size_t index);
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
#endif

}  // namespace zarn
