// Tests only: a second archive format, as small as a format can be, to hold
// the intake and the read-ahead to the archive interface alone. A ".fake"
// file is a run of members, each: the name's length (1 byte), the name, a
// byte 1 when a CRC-32 is stated, the CRC (4 bytes, little-endian), the
// size (4 bytes) and as many bytes of data. A member cut short is damage.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/log.h"
#include "scan/archive.h"
#include "zip/test_archive.h"

namespace zarn::test {

struct FakeMember {
  std::string name;
  Bytes data;
  bool crcStated = true;
  uint32_t crc = 0;  // 0: the CRC of the data
};

inline Bytes fakeArchive(const std::vector<FakeMember>& members) {
  Bytes b;
  auto add32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const FakeMember& m : members) {
    b.push_back(static_cast<uint8_t>(m.name.size()));
    b.insert(b.end(), m.name.begin(), m.name.end());
    b.push_back(m.crcStated ? 1 : 0);
    add32(m.crc ? m.crc : crcOf(m.data));
    add32(static_cast<uint32_t>(m.data.size()));
    b.insert(b.end(), m.data.begin(), m.data.end());
  }
  return b;
}

// Its failures: 1 the file did not open, 2 a member cut short, 3 a read.
class FakeArchive : public Archive {
 public:
  ArchiveError open(ByteSource& source) override {
    source_ = &source;
    at_ = 0;
    count_ = 0;
    return source.length() == 0 ? ArchiveError{2, 0, 0, {}} : ArchiveError{};
  }
  ArchiveError unopened(SourceFailure failure) const override {
    return ArchiveError{1, static_cast<int>(failure), 0, {}};
  }
  bool next(zarn::ArchiveMember& m, ArchiveError& error) override {
    error = {};
    if (at_ >= source_->length()) return false;
    uint8_t n = 0;
    std::string name;
    uint8_t fixed[9];
    if (source_->readAt(at_, &n, 1) != 1 || (name.resize(n), source_->readAt(at_ + 1, name.data(), n) != n) ||
        source_->readAt(at_ + 1 + n, fixed, 9) != 9) {
      error = ArchiveError{2, 0, at_, {}};
      at_ = source_->length();
      return false;
    }
    auto get32 = [&](int i) {
      return uint32_t{fixed[i]} | uint32_t{fixed[i + 1]} << 8 | uint32_t{fixed[i + 2]} << 16 |
             uint32_t{fixed[i + 3]} << 24;
    };
    m.name = name;
    m.crcStated = fixed[0] == 1;
    m.crc = m.crcStated ? get32(1) : 0;
    m.size = get32(5);
    m.index = count_++;
    data_ = at_ + 10 + n;
    at_ = data_ + m.size;
    return true;
  }
  void rewind() override {
    at_ = 0;
    count_ = 0;
  }
  ArchiveError read(const zarn::ArchiveMember& m, uint8_t* buffer, uint64_t capacity) override {
    ++reads;
    checked_ = false;
    if (m.size > capacity || source_->readAt(data_, buffer, m.size) != m.size)
      return ArchiveError{3, 0, 0, "short read"};
    // Checks the stated CRC, as some formats do; a wrong one is no failure.
    checked_ = m.crcStated && crcOf(Bytes(buffer, buffer + m.size)) == m.crc;
    return {};
  }
  bool crcChecked() const override { return checked_; }
  void report(const ArchiveError& e, const std::string& path, std::FILE* out, AppendLog& log) const override {
    if (e.ok()) return;
    std::fprintf(out, "Fake archive %s: failure %d\n", path.c_str(), e.failure);
    const std::string detail = e.detail.empty() ? "" : " " + e.detail;
    if (log.open())
      log.printf("Fake %s: %d/%d/%llu%s\n", path.c_str(), e.failure, e.step, static_cast<unsigned long long>(e.value),
                 detail.c_str());
  }

  static inline std::atomic<int> reads{0};  // member reads of every fake archive, on any thread

 private:
  ByteSource* source_ = nullptr;
  uint64_t at_ = 0, data_ = 0, count_ = 0;
  bool checked_ = false;
};

// ZIP and the fake format.
inline const std::vector<ArchiveFormat>& withFakeFormat() {
  static const std::vector<ArchiveFormat> formats = {
      {".zip", makeZipArchive}, {".fake", [] { return std::unique_ptr<Archive>(new FakeArchive); }}};
  return formats;
}

}  // namespace zarn::test
