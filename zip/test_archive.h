// Tests only: ZIP archives built byte by byte, so that tests can damage any
// field of a well-formed one.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarn::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint16_t v) {
  // Little endian into bytes that already exist. at() throws std::out_of_range for an offset past
  // the end, so a damaging change cannot grow the archive.
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

inline uint32_t crcOf(const Bytes& d) {
  // zlib crc32 seeded with 0, the CRC that ZIP headers hold.
  return static_cast<uint32_t>(::crc32(0, d.data(), static_cast<uInt>(d.size())));
}

inline Bytes deflateRaw(const Bytes& data) {
  z_stream s{};
  // Level 9. windowBits -15 gives raw deflate with no zlib header or trailer, as ZIP method 8
  // requires.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound sizes the buffer so that one Z_FINISH call completes; any other result throws.
  Bytes out(deflateBound(&s, data.size()));
  s.next_in = const_cast<uint8_t*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

// A member: method 8 deflates `data`, every other method stores it as is.
struct ArchiveMember {
  std::string name;
  Bytes data;
  // 0 stores the data; 12 or 14 still store it but declare a method that the reader refuses.
  uint16_t method = 0;
};

// A well-formed archive and where its parts lie.
struct BuiltArchive {
  Bytes bytes;
  // The start of each member's local and central header, in member order.
  std::vector<size_t> local, central;  // header offsets
  // directory is where the central directory starts, and end is where the end record starts.
  size_t directory = 0, end = 0;
};

// Lays out a local header and data per member, then the central directory, then the end record.
// Times, flags, extra fields and member comments are all zero, and there are no data descriptors.
inline BuiltArchive buildArchive(const std::vector<ArchiveMember>& members,
                                 const std::string& comment = "") {
  BuiltArchive z;
  Bytes& b = z.bytes;
  auto add16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto add32 = [&](uint32_t v) {
    add16(v & 0xFFFF);
    add16(v >> 16);
  };
  auto addText = [&](const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
  std::vector<Bytes> payloads;
  for (const ArchiveMember& m : members) {
    payloads.push_back(m.method == 8 ? deflateRaw(m.data) : m.data);
    z.local.push_back(b.size());
    // Local header, 30 bytes before the name: signature, version needed, flags, method, time and
    // date, CRC, compressed and uncompressed size, name length at offset 26, extra length.
    add32(0x04034b50);
    add16(20);
    add16(0);
    add16(m.method);
    add32(0);
    // The CRC and the uncompressed size always describe the raw data; only the compressed size
    // follows the payload.
    add32(crcOf(m.data));
    add32(static_cast<uint32_t>(payloads.back().size()));
    add32(static_cast<uint32_t>(m.data.size()));
    add16(static_cast<uint32_t>(m.name.size()));
    add16(0);
    addText(m.name);
    b.insert(b.end(), payloads.back().begin(), payloads.back().end());
  }
  z.directory = b.size();
  for (size_t i = 0; i < members.size(); ++i) {
    const ArchiveMember& m = members[i];
    z.central.push_back(b.size());
    // Central header, 46 bytes before the name: version needed at offset 6, system at 7, sizes at
    // 20 and 24, name length at 28, start disk at 34, local header offset at 42.
    add32(0x02014b50);
    add16(0x0314);  // made by 2.0 on Unix
    add16(20);      // version 2.0 needed, system 0
    add16(0);
    add16(m.method);
    add32(0);
    add32(crcOf(m.data));
    add32(static_cast<uint32_t>(payloads[i].size()));
    add32(static_cast<uint32_t>(m.data.size()));
    add16(static_cast<uint32_t>(m.name.size()));
    add16(0);
    add16(0);
    add16(0);
    add16(0);
    add32(0);
    add32(static_cast<uint32_t>(z.local[i]));
    addText(m.name);
  }
  z.end = b.size();
  // End record, 22 bytes plus the comment: disk numbers at offsets 4 and 6, entry counts at 8 and
  // 10, directory size at 12 and offset at 16. With no comment, the offset field lies 6 bytes
  // before the file's end.
  add32(0x06054b50);
  add16(0);
  add16(0);
  add16(static_cast<uint32_t>(members.size()));
  add16(static_cast<uint32_t>(members.size()));
  add32(static_cast<uint32_t>(z.end - z.directory));
  add32(static_cast<uint32_t>(z.directory));
  add16(static_cast<uint32_t>(comment.size()));
  addText(comment);
  return z;
}

}  // namespace zarn::test
