// The 7z reader: how long getting every member's CRC-32 takes from the
// header (as a list run identifies a member by it, without decoding) and by
// decoding every member and computing its CRC (what it would take
// otherwise); and the peak memory of reading 7z bombs.
//
// Makes its collection with the 7z tool in a temporary folder: archives of
// one image each (128 to 512 KiB; near-random, typical and highly
// compressible images) and a few solid archives of several images. Every
// archive is read from its file (warm in the page cache).
//
//   sevenz_bench [single-image archives, default 150] [solid archives, default 4]
//                [MiB of zeros before the member of the last bomb, default 200]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "platform/byte_source.h"
#include "sevenz/sevenz.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A file read with pread.
class FileSource : public zarn::ByteSource {
 public:
  explicit FileSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    length_ = fd_ < 0 ? 0 : static_cast<uint64_t>(::lseek(fd_, 0, SEEK_END));
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  uint64_t length() const override { return length_; }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    uint64_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, offset + done);
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  uint64_t length_ = 0;
};

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image of one of three kinds: 0 near-random, 1 typical (about 60 % of
// its size after LZMA), 2 highly compressible.
Bytes image(size_t size, int kind, std::mt19937& rng) {
  Bytes d(size);
  const int randomShare = kind == 0 ? 95 : kind == 1 ? 55 : 5;
  for (size_t at = 0; at < size; at += 4096) {
    const size_t n = std::min<size_t>(4096, size - at);
    if (static_cast<int>(rng() % 100) < randomShare) {
      for (size_t i = 0; i < n; i++) d[at + i] = static_cast<uint8_t>(rng());
    } else {
      const uint8_t fill = static_cast<uint8_t>(rng());
      for (size_t i = 0; i < n; i++) d[at + i] = static_cast<uint8_t>(fill + i / 32 % 3);
    }
  }
  std::copy_n("TMR SEGA", 8, d.begin() + 0x7FF0);
  return d;
}

std::string tool() {
  for (const char* name : {"7zz", "7z", "7za"}) {
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0) return name;
  }
  std::fprintf(stderr, "no 7z tool (Debian's 7zip)\n");
  std::exit(1);
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every member's CRC-32: from the header, or by decoding the member into
// `buffer` and computing it.
std::vector<uint32_t> memberCrcs(const std::vector<std::string>& archives, bool decode, Bytes& buffer) {
  std::vector<uint32_t> crcs;
  for (const auto& path : archives) {
    FileSource source(path);
    zarn::SevenZipArchive a;
    if (!a.open(source).ok()) continue;
    zarn::SevenZipEntry e;
    zarn::SevenZipError error;
    while (a.nextEntry(e, error)) {
      if (!decode) {
        if (e.hasCrc) crcs.push_back(e.crc32);
      } else if (e.uncompressedSize > 0 && a.readMember(e, buffer.data(), buffer.size()).ok()) {
        crcs.push_back(zarn::computeCrc32(0, buffer.data(), e.uncompressedSize));
      }
    }
  }
  return crcs;
}

// The process's resident memory now, or at its peak, in KiB.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

const char* nameOf(zarn::SevenZipFailure f) {
  using F = zarn::SevenZipFailure;
  switch (f) {
    case F::None: return "ok";
    case F::HeaderOffset: return "HeaderOffset";
    case F::HeaderTooLarge: return "HeaderTooLarge";
    case F::Limits: return "Limits";
    case F::CrcMismatch: return "CrcMismatch";
    case F::SizeMismatch: return "SizeMismatch";
    case F::Decode: return "Decode";
    default: return "other";
  }
}

// Reads the last member of `path` into a buffer of `capacity` bytes and
// prints the outcome, the time and the peak memory it added. Run in a
// process of its own, so that no earlier allocation hides the peak.
int bombChild(const std::string& path, uint64_t capacity) {
  Bytes buffer(capacity, 0);
  const long before = statusKiB("VmRSS:");
  const auto start = Clock::now();
  FileSource source(path);
  zarn::SevenZipArchive a;
  zarn::SevenZipError e = a.open(source);
  std::string what = "open";
  if (e.ok()) {
    zarn::SevenZipEntry entry, last;
    while (a.nextEntry(entry, e)) last = entry;  // the member after the others
    what = "read " + last.name;
    e = a.readMember(last, buffer.data(), buffer.size());
  }
  const double took = seconds(start);
  const long peak = statusKiB("VmHWM:");
  std::printf("%-12s %-12s %-26.26s %7.3f s  peak +%6.1f MiB\n", what.c_str(), nameOf(e.failure), e.detail.c_str(),
              took, (peak - before) / 1024.0);
  return 0;
}

void bomb(const char* label, const std::string& path, uint64_t capacity) {
  std::printf("  %-50s ", label);
  std::fflush(stdout);
  run("/proc/" + std::to_string(getpid()) + "/exe --bomb '" + path + "' " + std::to_string(capacity));
}

void fixStartCrc(Bytes& a) {
  const uint32_t s = zarn::computeCrc32(0, a.data() + 12, 20);
  for (int i = 0; i < 4; i++) a[8 + i] = static_cast<uint8_t>(s >> (8 * i));
}

// Makes the header's CRC and the start header's CRC right again (the
// header is not packed).
void fixCrcs(Bytes& a) {
  uint64_t start = 32, size = 0;
  for (int i = 0; i < 8; i++) start += uint64_t{a[12 + i]} << (8 * i);
  for (int i = 0; i < 8; i++) size |= uint64_t{a[20 + i]} << (8 * i);
  const uint32_t h = zarn::computeCrc32(0, a.data() + start, size);
  for (int i = 0; i < 4; i++) a[28 + i] = static_cast<uint8_t>(h >> (8 * i));
  fixStartCrc(a);
}

bool replaceInHeader(Bytes& a, const Bytes& from, const Bytes& to) {
  const auto at = std::search(a.begin() + 32, a.end(), from.begin(), from.end());
  if (at == a.end()) return false;
  std::copy(to.begin(), to.end(), at);
  fixCrcs(a);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--bomb") return bombChild(argv[2], std::strtoull(argv[3], nullptr, 10));
  const int singles = argc > 1 ? std::atoi(argv[1]) : 150;
  const int solids = argc > 2 ? std::atoi(argv[2]) : 4;
  const int zerosMiB = argc > 3 ? std::atoi(argv[3]) : 200;
  const std::string sevenZip = tool();
  char pattern[] = "/tmp/sevenz_bench.XXXXXX";
  const std::string dir = mkdtemp(pattern);

  std::mt19937 rng(1);
  std::vector<std::string> archives;
  uint64_t imageBytes = 0, archiveBytes = 0;
  int members = 0;
  for (int i = 0; i < singles; i++) {
    const size_t size = (128u << (i % 3)) * 1024;
    const Bytes d = image(size, i % 3, rng);
    const std::string name = dir + "/image" + std::to_string(i);
    writeFile(name + ".gg", d);
    run("cd " + dir + " && " + sevenZip + " a -bd -y image" + std::to_string(i) + ".7z image" +
        std::to_string(i) + ".gg >/dev/null && rm image" + std::to_string(i) + ".gg");
    archives.push_back(name + ".7z");
    imageBytes += size;
    members++;
  }
  for (int s = 0; s < solids; s++) {
    const std::string sub = dir + "/solid" + std::to_string(s);
    run("mkdir " + sub);
    for (int i = 0; i < 16; i++) {
      const size_t size = (128u << (i % 3)) * 1024;
      writeFile(sub + "/m" + std::to_string(i) + ".gg", image(size, i % 3, rng));
      imageBytes += size;
      members++;
    }
    run("cd " + sub + " && " + sevenZip + " a -bd -y -ms=on ../solid" + std::to_string(s) + ".7z . >/dev/null");
    run("rm -r " + sub);
    archives.push_back(sub + ".7z");
  }
  for (const auto& a : archives) archiveBytes += readFile(a).size();  // and warms the page cache

  std::printf("7z reader: %zu archives (%d of one image, %d solid of 16), %d members, %.1f MiB of images in %.1f MiB\n",
              archives.size(), singles, solids, members, imageBytes / 1048576.0, archiveBytes / 1048576.0);
  Bytes buffer(1u << 20);
  std::vector<uint32_t> byHeader, byDecoding;
  double header = 1e9, decoding = 1e9;
  for (int round = 0; round < 3; round++) {
    auto start = Clock::now();
    byHeader = memberCrcs(archives, false, buffer);
    header = std::min(header, seconds(start));
    start = Clock::now();
    byDecoding = memberCrcs(archives, true, buffer);
    decoding = std::min(decoding, seconds(start));
  }
  std::printf("  every member's CRC-32 from the header:   %8.4f s  (%6.1f us per archive)\n", header,
              header * 1e6 / archives.size());
  std::printf("  every member decoded, its CRC-32 taken:  %8.4f s  (%6.1f us per archive)\n", decoding,
              decoding * 1e6 / archives.size());
  std::printf("  decoding / header: %.0fx; the CRCs %s (%zu of %zu)\n", decoding / header,
              byHeader == byDecoding ? "agree" : "DIFFER", byHeader.size(), byDecoding.size());

  // Bombs. Peak memory is what reading added to the process's resident set.
  std::printf("7z bombs (the member read into a buffer of 1 MiB + 64 KiB):\n");
  const uint64_t capacity = (1u << 20) + (64u << 10);
  writeFile(dir + "/one.gg", image(512 * 1024, 1, rng));
  run("cd " + dir + " && " + sevenZip + " a -bd -y -mhc=off -m0=LZMA:d=512k plain.7z one.gg >/dev/null");
  const Bytes plain = readFile(dir + "/plain.7z");
  bomb("a plain archive, for comparison", dir + "/plain.7z", capacity);
  {
    // The dictionary made 1.5 GiB.
    Bytes b = plain;
    const Bytes coder = {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x00, 0x08, 0x00};
    Bytes huge = coder;
    huge[9] = 0x60;
    huge[8] = 0x00;
    if (replaceInHeader(b, coder, huge)) {
      writeFile(dir + "/dictionary.7z", b);
      bomb("dictionary of 1.5 GiB over 512 KiB", dir + "/dictionary.7z", capacity);
    }
    // The member's size made 256 KiB: the data decodes past it.
    b = plain;
    const Bytes size = {0x0C, 0xC8, 0x00, 0x00};  // 512 KiB as the format writes it
    const Bytes smaller = {0x0C, 0xC4, 0x00, 0x00};
    if (replaceInHeader(b, size, smaller)) {
      writeFile(dir + "/past.7z", b);
      bomb("data decoding past its declared size", dir + "/past.7z", capacity);
    }
    // The header's size made 4 GiB.
    b = plain;
    b[20 + 4] = 1;
    fixStartCrc(b);
    writeFile(dir + "/claims.7z", b);
    bomb("header claiming 4 GiB", dir + "/claims.7z", capacity);
  }
  // Zeros before the member in one solid block: a small file that decodes
  // to hundreds of MiB before the member.
  const std::string zeros = std::to_string(zerosMiB) + " MiB of zeros";
  for (const auto& [options, label] : {std::pair<std::string, std::string>{"-mx1", "dictionary 256 KiB"},
                                       {"-mx9 -md=64m", "dictionary 64 MiB"}}) {
    run("cd " + dir + " && rm -f zeros.7z && head -c " + std::to_string(zerosMiB) + "M /dev/zero > a.gg && cp one.gg z.gg && " +
        sevenZip + " a -bd -y -ms=10g " + options + " zeros.7z a.gg z.gg >/dev/null");
    bomb(("member after " + zeros + ", " + label).c_str(), dir + "/zeros.7z", capacity);
  }
  run("cd " + dir + " && rm -f zeros.7z && head -c 300M /dev/zero > a.gg && " + sevenZip +
      " a -bd -y -ms=10g -mx1 zeros.7z a.gg z.gg >/dev/null");
  bomb("member after 300 MiB of zeros, dictionary 256 KiB", dir + "/zeros.7z", capacity);

  run("rm -r " + dir);
  return 0;
}
