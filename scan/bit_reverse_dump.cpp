/*
 * Passes the bytes to the disk's atomic replace of the dump file.
 */
#include "scan/bit_reverse_dump.h"

namespace zarn {

void writeBitReverseDump(Disk& disk, const uint8_t* bytes, uint64_t length) {
  disk.replaceAtomically(kBitReverseDumpName, bytes, length);
}

}  // namespace zarn
