#include "scan/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#if defined(ZARN_READ_AHEAD)
namespace zarn {
namespace {

// Items are taken in order; each is done exactly once, by the worker (the
// slot names it) or by the caller (take gives null), however the two
// threads interleave, batch after batch on the same slots.
TEST(ReadAhead, EveryItemOnceInOrder) {
  for (size_t depth : {1u, 2u, 3u, 5u}) {
    std::vector<std::string> slots(depth);
    ReadAhead ahead(depth);
    for (size_t count : {0u, 1u, 2u, 7u, 200u}) {
      std::vector<std::atomic<int>> doneBy(count);
      ahead.begin(count, [&](size_t i, size_t slot) {
        slots[slot] = std::to_string(i);
        if (i % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
        doneBy[i]++;
      });
      for (size_t i = 0; i < count; ++i) {
        const size_t slot = ahead.take(i);
        if (slot != ReadAhead::kNone) {
          EXPECT_EQ(slots[slot], std::to_string(i)) << depth << " " << count;
        } else {
          doneBy[i]++;
        }
        if (i % 11 == 5) std::this_thread::sleep_for(std::chrono::microseconds(300));
        ahead.release(i);
      }
      ahead.end();
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(doneBy[i].load(), 1) << depth << " " << count << " item " << i;
    }
  }
}

// The first item is the caller's own (the thread starts once it is
// released); the worker then never runs more items ahead than there are
// slots, and a batch ended early leaves no item in work.
TEST(ReadAhead, FirstItemOwnBoundedAndEndsEarly) {
  std::vector<std::string> slots(2);
  ReadAhead ahead(2);
  std::atomic<size_t> highest{0};
  std::atomic<int> working{0};
  ahead.begin(100, [&](size_t i, size_t slot) {
    ++working;
    slots[slot] = std::to_string(i);
    size_t h = highest.load();
    while (i > h && !highest.compare_exchange_weak(h, i)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    --working;
  });
  EXPECT_EQ(ahead.take(0), ReadAhead::kNone);
  ahead.release(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LE(highest.load(), 2u);  // items 1 and 2 fill the two slots
  if (const size_t second = ahead.take(1); second != ReadAhead::kNone) {
    EXPECT_EQ(slots[second], "1");
  }
  ahead.release(1);
  ahead.end();
  EXPECT_EQ(working.load(), 0);
  EXPECT_LE(highest.load(), 3u);
}

// While the worker is on the item whose turn it is, the caller prepares the
// next one in its slot: item 1 is held until item 2 is done, which only the
// caller can do then.
TEST(ReadAhead, CallerPreparesTheNextItemWhileItWaits) {
  std::vector<std::string> slots(3);
  ReadAhead ahead(3);
  std::atomic<bool> secondDone{false};
  std::atomic<bool> heldUntilDone{false};
  std::atomic<bool> firstStarted{false};
  std::atomic<std::thread::id> secondBy{};
  ahead.begin(4, [&](size_t i, size_t slot) {
    slots[slot] = std::to_string(i);
    if (i == 1) {
      firstStarted = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!secondDone && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      heldUntilDone = secondDone.load();
    }
    if (i == 2) {
      secondBy = std::this_thread::get_id();
      secondDone = true;
    }
  });
  EXPECT_EQ(ahead.take(0), ReadAhead::kNone);
  ahead.release(0);  // the worker starts, on item 1
  while (!firstStarted) std::this_thread::yield();
  const size_t first = ahead.take(1);
  ASSERT_NE(first, ReadAhead::kNone);
  EXPECT_EQ(slots[first], "1");
  EXPECT_TRUE(heldUntilDone);
  EXPECT_EQ(secondBy.load(), std::this_thread::get_id());
  ahead.release(1);
  const size_t second = ahead.take(2);
  ASSERT_NE(second, ReadAhead::kNone);
  EXPECT_EQ(slots[second], "2");
  ahead.release(2);
  ahead.end();
}

}  // namespace
}  // namespace zarn
#endif
