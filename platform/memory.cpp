#include "platform/memory.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zarn {

void prefaultMemory(void* at, size_t length) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Whole pages inside the range only: the pages it shares with other
  // memory are left to fault as usual. A kernel without the advice fails
  // it, which changes nothing.
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + length) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)length;
#endif
}

}  // namespace zarn
