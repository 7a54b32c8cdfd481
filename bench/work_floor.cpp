// The work floor of a collection: every file read whole and every archive
// member that a run must inflate inflated, on two threads (the two cores a
// run may use), with the program's own readers (zip/: ISA-L's whole-member
// inflate where the build has it, zlib for everything else; sevenz/:
// libarchive), as a program that does nothing else with the bytes would.
// Prints the seconds.
//
//   work_floor LIST
//
// LIST has one file a line: "r PATH" (read it) or "i PATH" (read it and
// inflate every member of the archive). An archive format the reader does
// not know is read only, and named on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_source.h"
#include "sevenz/sevenz.h"
#include "zip/zip.h"

namespace {

// Bytes already read, as the reader's source.
class ViewSource : public zarn::ByteSource {
 public:
  ViewSource(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  uint64_t length() const override { return size_; }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    if (offset >= size_) return 0;
    const uint64_t n = count < size_ - offset ? count : size_ - offset;
    std::copy(data_ + offset, data_ + offset + n, static_cast<uint8_t*>(buffer));
    return n;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

struct Job {
  std::string path;
  bool inflate = false;
};

bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Reads the file whole into `bytes`; false when it cannot be read.
bool readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t got = 0;
  for (;;) {
    if (bytes.size() - got < (1 << 20)) bytes.resize(got + (2 << 20));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}

// Inflates every member of the ZIP archive in `bytes`; the members'
// inflated bytes.
uint64_t inflateZip(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  ViewSource source(bytes.data(), bytes.size());
  zarn::ZipArchive archive;
  if (!archive.open(source).ok()) return 0;
  zarn::ZipEntry e;
  zarn::ZipError error;
  uint64_t total = 0;
  while (archive.nextEntry(e, error)) {
    if (out.size() < e.uncompressedSize) out.resize(e.uncompressedSize);
    if (archive.readMember(e, out.data(), out.size()).ok()) total += e.uncompressedSize;
  }
  return total;
}

// Decodes every member of the 7z archive in `bytes`; the members' bytes.
uint64_t decodeSevenZip(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  ViewSource source(bytes.data(), bytes.size());
  zarn::SevenZipArchive archive;
  if (!archive.open(source).ok()) return 0;
  zarn::SevenZipEntry e;
  zarn::SevenZipError error;
  uint64_t total = 0;
  while (archive.nextEntry(e, error)) {
    if (e.isDirectory) continue;
    if (out.size() < e.uncompressedSize) out.resize(e.uncompressedSize);
    if (archive.readMember(e, out.data(), out.size()).ok()) total += e.uncompressedSize;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: work_floor LIST\n");
    return 2;
  }
  std::vector<Job> jobs;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);)
    if (line.size() > 2) jobs.push_back({line.substr(2), line[0] == 'i'});
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> read{0}, inflated{0};
  std::atomic<bool> failed{false}, unknownFormat{false};
  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    std::vector<uint8_t> bytes, out;
    for (size_t i; (i = next++) < jobs.size();) {
      if (!readWhole(jobs[i].path, bytes)) {
        failed = true;
        continue;
      }
      read += bytes.size();
      if (!jobs[i].inflate) continue;
      if (endsWith(jobs[i].path, ".zip"))
        inflated += inflateZip(bytes, out);
      else if (endsWith(jobs[i].path, ".7z"))
        inflated += decodeSevenZip(bytes, out);
      else
        unknownFormat = true;
    }
  };
  std::thread other(work);
  work();
  other.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) std::fprintf(stderr, "some files could not be read\n");
  if (unknownFormat) std::fprintf(stderr, "no reader for some archives: read, not inflated\n");
  std::fprintf(stderr, "%llu bytes read, %llu inflated (%s)\n", static_cast<unsigned long long>(read),
               static_cast<unsigned long long>(inflated),
               zarn::fastInflateName() ? zarn::fastInflateName() : "zlib");
  std::printf("%.6f\n", seconds);
  return failed ? 1 : 0;
}
