// Split images: ".1", ".2" ... or SF...A.078, SF...B.078 ...
#pragma once

#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/system.h"
#include "platform/disk.h"

namespace zarn {

// Appends the further parts of the split image whose first part `name`
// fills `buffer` from its start (`length` bytes), writes the joined file
// beside them and returns the joined length (unchanged when nothing
// joins). The join stops before a part that would not fit in the buffer;
// an existing joined file is kept. `quiet` leaves out the "Scanning
// Multipart file" line.
uint64_t joinMultipart(Disk& disk, const Console& console, bool quiet, SystemType type, ImageBuffer& buffer,
                       const std::string& name, uint64_t length);

}  // namespace zarn
