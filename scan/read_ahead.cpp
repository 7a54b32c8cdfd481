#include "scan/read_ahead.h"

#if defined(ZARN_READ_AHEAD)
#include <chrono>

namespace zarn {

namespace {

// A wait this short is spent spinning: putting a thread to sleep and
// waking it costs more than the usual gap between two files.
constexpr auto kSpin = std::chrono::microseconds(50);

}  // namespace

// Waits until `ready()`, spinning for a while before sleeping; `sleeping`
// tells the other thread that a notification is wanted.
template <class Ready>
void ReadAhead::waitUntil(std::unique_lock<std::mutex>& lock, bool& sleeping, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) {
      sleeping = true;
      changed_.wait(lock, ready);
      sleeping = false;
      return;
    }
    // Spins on the change count, not on the lock the other thread needs.
    const unsigned seen = changes_.load(std::memory_order_acquire);
    lock.unlock();
    while (changes_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
    }
    lock.lock();
  }
}

void ReadAhead::notifyIf(bool sleeping) {
  changes_.fetch_add(1, std::memory_order_release);
  if (sleeping) changed_.notify_all();
}

ReadAhead::ReadAhead(size_t slots) : depth_(slots), states_(depth_, State::Free), items_(depth_, 0) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReadAhead::begin(size_t count, Work work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = std::move(work);
    count_ = count;
    next_ = 0;
    for (State& s : states_) s = State::Free;
    notifyIf(workerSleeps_);
  }
}

void ReadAhead::end() {
  std::unique_lock<std::mutex> lock(mutex_);
  count_ = next_;  // nothing more is begun
  waitUntil(lock, callerSleeps_, [this] {
    for (State s : states_)
      if (s == State::Working) return false;
    return true;
  });
  work_ = nullptr;
}

void ReadAhead::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    waitUntil(lock, workerSleeps_, [this] { return stop_ || (next_ < count_ && states_[next_ % depth_] == State::Free); });
    if (stop_) return;
    workOn(lock, next_++);
    notifyIf(callerSleeps_);
  }
}

// Prepares item `index` in its slot, the lock released meanwhile.
void ReadAhead::workOn(std::unique_lock<std::mutex>& lock, size_t index) {
  const size_t slot = index % depth_;
  states_[slot] = State::Working;
  items_[slot] = index;
  lock.unlock();
  work_(index, slot);
  lock.lock();
  states_[slot] = State::Ready;
}

size_t ReadAhead::take(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (next_ <= index) {  // not begun: the caller's own
    next_ = index + 1;
    notifyIf(workerSleeps_);
    return kNone;
  }
  const size_t slot = index % depth_;
  auto ready = [&] { return states_[slot] == State::Ready && items_[slot] == index; };
  while (!ready()) {
    // While the worker is on this item, the caller prepares the next one
    // nobody has claimed, so that both threads read.
    const size_t next = next_ % depth_;
    if (next_ < count_ && states_[next] == State::Free) {
      workOn(lock, next_++);
      notifyIf(workerSleeps_);
      continue;
    }
    waitUntil(lock, callerSleeps_, ready);
  }
  return slot;
}

void ReadAhead::release(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An item the caller did itself has no slot: the slot may hold a later
    // item by now.
    const size_t slot = index % depth_;
    if (states_[slot] == State::Ready && items_[slot] == index) states_[slot] = State::Free;
    notifyIf(workerSleeps_);
  }
  // The thread starts once the first file is handled, so that file waits
  // for nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

}  // namespace zarn
#endif
