#include "scan/multipart.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/text.h"
#include "platform/path.h"

namespace zarn {

namespace {

constexpr uint64_t kPartHeader = 512;

struct JoinPlan {
  size_t partIndex;     // the character that counts the parts
  std::string outName;  // the joined file
};

// Letter mode: SF...A.078, SF...B.078 ... (the letter before ".078" counts).
// Number mode: x.1, x.2 ... (the last character counts).
std::optional<JoinPlan> planJoin(SystemType type, const std::string& name) {
  JoinPlan plan;
  size_t cut;
  if (contains(name, "A.078") || contains(name, "a.078")) {
    if (name.size() < 5 || (name[0] != 'S' && name[0] != 's') || (name[1] != 'F' && name[1] != 'f'))
      return std::nullopt;
    plan.partIndex = name.size() - 5;
    cut = name.rfind('.') - 1;  // the part letter goes too
  } else if (contains(name, ".1")) {
    plan.partIndex = name.size() - 1;
    cut = name.rfind('.');
  } else {
    return std::nullopt;
  }
  plan.outName = name.substr(0, cut) + (type == SystemType::Snes ? ".fig" : ".smd");
  return plan;
}

// Steps a part character to the next part: digits up to '9', letters up to
// 'Z' or 'z'. False when the parts are exhausted.
bool nextPart(char& c) {
  if ((c >= '0' && c < '9') || (c >= 'A' && c < 'Z') || (c >= 'a' && c < 'z')) {
    ++c;
    return true;
  }
  return false;
}

}  // namespace

uint64_t joinMultipart(Disk& disk, const Console& console, bool quiet, SystemType type, ImageBuffer& buffer,
                       const std::string& name, uint64_t length) {
  const std::optional<JoinPlan> plan = planJoin(type, name);
  uint8_t* const image = buffer.data.get();
  if (!plan || !image) return length;

  const uint64_t capacity = buffer.capacity;
  uint64_t joined = length;
  bool opened = false;
  std::string part = name;
  while (nextPart(part[plan->partIndex])) {
    const int handle = disk.openForRead(FsPath::of(part).native);
    if (handle < 0) break;
    if (!opened && !quiet) std::fprintf(console.out, "Scanning Multipart file %s\n", part.c_str());
    opened = true;

    const uint64_t size = disk.fileSize(FsPath::of(part).native);
    if (size > kPartHeader) {
      const uint64_t rest = size % 1024;
      const uint64_t take = size - rest;
      if (joined > capacity || take > capacity - joined) {
        std::fprintf(console.err, "Multipart file %s does not fit in the image buffer; join stopped\n",
                     part.c_str());
        disk.closeRead(handle);
        break;
      }
      if (rest == kPartHeader) {
        uint8_t header[kPartHeader];
        disk.readUpTo(handle, header, kPartHeader);
      }
      joined += disk.readUpTo(handle, image + joined, take);
    }
    disk.closeRead(handle);
  }
  if (!opened) return length;

  // The 64 KiB after the joined image read as zeros, as after any image.
  if (joined != length && joined <= capacity) std::memset(image + joined, 0, kImageSlack);

  const FsPath out = FsPath::of(plan->outName);
  const FsStatus st = disk.createExclusive(out.native, image, joined);
  if (st.result == FsResult::AlreadyExists)
    std::fprintf(console.err, "Kept existing %s (not replaced)\n", out.shown.c_str());
  return joined;
}

}  // namespace zarn
