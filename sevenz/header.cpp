/*
 * Reads a 7z archive's header without touching member data. readSevenZipHeader checks the 32-byte
 * signature header, reads and CRC-checks the header it points to, and hands it to parseHeader. A
 * Cursor walks the bytes and yields zeros after its first fault, so the read* functions can read
 * on and leave their callers to test ok() once. parseHeader fills a StreamsInfo through
 * readStreamsInfo (pack, unpack, then substream info) and places each folder's packed data with
 * placeFolders; readFilesInfo then gives each file with data its folder, offset and CRC. A packed
 * header is unpacked with unpackHeader and parsed again, one level deeper.
 */
#include "sevenz/header.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zarn {

namespace {

// The six bytes each archive begins with; the byte after them, s[6] in readSevenZipHeader, is the
// major version.
constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature (6), version (2) and start-header CRC (4), then the start header: header offset (8),
// header size (8) and header CRC (4), all little-endian.
constexpr uint64_t kSignatureHeaderSize = 32;
constexpr uint32_t kMaxCoders = 64;      // coders, in or out streams of one folder
// parseHeader refuses a packed header at depth 4, so at most four packed layers are unwrapped
// before a plain one.
constexpr int kMaxHeaderNesting = 4;     // headers packed inside packed headers

// Property ids.
enum : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kAttributes = 0x15,
  kEncodedHeader = 0x17,
};

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t get64(const uint8_t* p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }

// Feeds zlib at most 2^30 bytes per call, carrying the CRC from each call into the next: 3 GiB
// plus 5 bytes takes four calls.
uint32_t crcOf(const uint8_t* p, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {  // zlib takes 32-bit lengths
    const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// Whether a stated CRC-32 holds. A fuzzing build takes every one as right,
// so that changed headers reach the parser behind the CRC.
bool crcHolds(uint32_t computed, uint32_t stated) {
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  (void)computed;
  (void)stated;
  return true;
#else
  return computed == stated;
#endif
}

// On overflow returns false and leaves the wrapped sum behind, so each caller gives up at once.
bool addTo(uint64_t& sum, uint64_t value) { return !__builtin_add_overflow(sum, value, &sum); }

SevenZipError fail(SevenZipFailure f, std::string detail = {}) { return SevenZipError{f, std::move(detail)}; }

// Reads the header's fields in order; after the first fault every read
// gives 0 and ok() stays false.
class Cursor {
 public:
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return n_ - pos_; }
  // Moving pos_ to the end makes left() 0, so every later read fails its length check as well.
  void fault() {
    ok_ = false;
    pos_ = n_;
  }
  uint8_t byte() {
    if (!ok_ || left() < 1) return fault(), 0;
    return p_[pos_++];
  }
  uint32_t u32() {
    const uint8_t* b = bytes(4);
    return b ? get32(b) : 0;
  }
  const uint8_t* bytes(uint64_t n) {
    if (!ok_ || n > left()) return fault(), nullptr;
    const uint8_t* b = p_ + pos_;
    pos_ += n;
    return b;
  }
  // The format's variable-length number: the leading one bits of the
  // first byte count the bytes that follow.
  uint64_t number() {
    // Examples: 0x05 gives 5 with no more bytes. 0x81 0x23 reads 0x23 as the low byte; at i=1 bit
    // 0x40 is clear, so the 0x01 left in the first byte becomes the high part: 0x123. 0xFF reads
    // eight bytes, a full 64-bit value.
    const uint8_t first = byte();
    uint8_t mask = 0x80;
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) {
      if ((first & mask) == 0) {
        const uint64_t high = first & (mask - 1u);
        return value | high << (8 * i);
      }
      value |= static_cast<uint64_t>(byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A number that counts items: at most `limit`.
  uint64_t count(uint64_t limit) {
    const uint64_t n = number();
    if (n > limit) return fault(), 0;
    return n;
  }
  // A number that must fit in 32 bits below `limit`.
  uint32_t index(uint64_t limit) {
    // count(limit - 1) keeps the result below limit, so it can index a vector of size limit; limit
    // 0 has no valid index.
    if (limit == 0) return fault(), 0;
    return static_cast<uint32_t>(count(limit - 1));
  }
  // `n` bits, most significant first.
  std::vector<bool> bits(uint64_t n) {
    std::vector<bool> v;
    // The byte count is checked against what is left before resize, so a huge n faults without
    // allocating; 10 bits take 2 bytes.
    const uint8_t* b = bytes((n + 7) / 8);
    if (!b) return v;
    v.resize(n);
    for (uint64_t i = 0; i < n; i++) v[i] = (b[i / 8] >> (7 - i % 8)) & 1;
    return v;
  }
  // Skips a property's data: its size, then the bytes.
  void skipData() { bytes(number()); }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

struct Digests {
  std::vector<bool> defined;
  std::vector<uint32_t> crcs;
};

Digests readDigests(Cursor& c, uint64_t n) {
  Digests d;
  // A nonzero byte means all n are defined; otherwise a bit list follows.
  const uint8_t allDefined = c.byte();
  if (allDefined) {
    d.defined.assign(n, true);
  } else {
    d.defined = c.bits(n);
  }
  if (!c.ok()) return {};
  const uint64_t defined = std::count(d.defined.begin(), d.defined.end(), true);
  // Each defined CRC takes 4 more bytes; this is checked before the crcs vector is sized.
  if (defined > c.left() / 4) return c.fault(), Digests{};
  d.crcs.assign(n, 0);
  for (uint64_t i = 0; i < n; i++) {
    if (d.defined[i]) d.crcs[i] = c.u32();
  }
  return d;
}

struct StreamsInfo {
  uint64_t packPos = 0;
  std::vector<uint64_t> packSizes;
  std::vector<SevenZipFolder> folders;
  // Per stream of every folder, in folder order.
  std::vector<uint64_t> streamSizes;
  std::vector<bool> streamHasCrc;
  std::vector<uint32_t> streamCrcs;
};

void readPackInfo(Cursor& c, StreamsInfo& s) {
  s.packPos = c.number();
  // Each pack size takes at least one byte, so the count cannot exceed the bytes left.
  const uint64_t n = c.count(std::min<uint64_t>(kSevenZipMaxItems, c.left()));
  for (;;) {
    const uint8_t id = c.byte();
    if (!c.ok() || id == kEnd) break;
    if (id == kSize) {
      if (n > c.left()) return c.fault();
      s.packSizes.resize(n);
      for (auto& size : s.packSizes) size = c.number();
    } else if (id == kCrc) {
      readDigests(c, n);  // the packed streams' CRCs: not needed
    } else {
      return c.fault();
    }
  }
  // A PackInfo that lists streams must give their sizes; without kSize only n = 0 passes.
  if (s.packSizes.size() != n) c.fault();
}

void readFolder(Cursor& c, SevenZipFolder& f) {
  const uint64_t numCoders = c.count(kMaxCoders);
  if (numCoders == 0) return c.fault();
  uint64_t totalIn = 0, totalOut = 0;
  f.coders.resize(numCoders);
  for (auto& coder : f.coders) {
    const uint8_t flags = c.byte();
    // Low nibble: the method id's length. 0x10: stream counts follow (otherwise 1 in, 1 out).
    // 0x20: properties follow.
    const unsigned idSize = flags & 0x0F;
    if (idSize > 8 || (flags & 0xC0) != 0) return c.fault();  // no alternative methods
    const uint8_t* id = c.bytes(idSize);
    if (!id) return;
    coder.method = 0;
    // The id bytes form a big-endian number, the way the sevenz_method constants are written.
    for (unsigned i = 0; i < idSize; i++) coder.method = coder.method << 8 | id[i];
    if (flags & 0x10) {
      coder.inStreams = static_cast<uint32_t>(c.count(kMaxCoders));
      coder.outStreams = static_cast<uint32_t>(c.count(kMaxCoders));
    }
    if (flags & 0x20) {
      const uint64_t size = c.count(c.left());
      const uint8_t* p = c.bytes(size);
      if (p) coder.properties.assign(p, p + size);
    }
    totalIn += coder.inStreams;
    totalOut += coder.outStreams;
  }
  // totalOut is tested for 0 before totalOut - 1 is taken, so the unsigned subtraction cannot
  // wrap. The totalOut - 1 bind pairs each need a distinct in stream, so ins must number at least
  // outs - 1.
  if (!c.ok() || totalOut == 0 || totalIn > kMaxCoders || totalOut > kMaxCoders || totalIn < totalOut - 1) {
    return c.fault();
  }
  std::vector<bool> inBound(totalIn), outBound(totalOut);
  f.bindPairs.resize(totalOut - 1);
  for (auto& [in, out] : f.bindPairs) {
    in = c.index(totalIn);
    out = c.index(totalOut);
    if (!c.ok() || inBound[in] || outBound[out]) return c.fault();
    inBound[in] = outBound[out] = true;
  }
  // The ins that no bind pair feeds are the packed streams read from the file. Example: one LZMA
  // coder, 1 in and 1 out, has no bind pairs and one packed stream, in 0.
  const uint64_t numPacked = totalIn - f.bindPairs.size();
  if (numPacked == 0) return c.fault();
  // A single packed stream is implied and found as the one unbound in; several are listed
  // explicitly and must be distinct and unbound.
  if (numPacked == 1) {
    for (uint32_t i = 0; i < totalIn; i++) {
      if (!inBound[i]) f.packedStreams.push_back(i);
    }
  } else {
    for (uint64_t i = 0; i < numPacked; i++) {
      const uint32_t in = c.index(totalIn);
      if (!c.ok() || inBound[in]) return c.fault();
      inBound[in] = true;
      f.packedStreams.push_back(in);
    }
  }
  // With totalOut - 1 distinct bound outs, exactly one is left unbound; it becomes the folder's
  // output.
  for (uint32_t i = 0; i < totalOut; i++) {
    if (!outBound[i]) f.mainOutStream = i;
  }
}

void readUnpackInfo(Cursor& c, StreamsInfo& s) {
  if (c.byte() != kFolder) return c.fault();
  // Bounded by the bytes left, since each folder takes at least one.
  const uint64_t n = c.count(std::min<uint64_t>(kSevenZipMaxItems, c.left()));
  if (c.byte() != 0) return c.fault();  // folders kept elsewhere: never written
  s.folders.resize(n);
  for (auto& f : s.folders) {
    readFolder(c, f);
    if (!c.ok()) return;
  }
  if (c.byte() != kCodersUnpackSize) return c.fault();
  for (auto& f : s.folders) {
    uint64_t outs = 0;
    for (const auto& coder : f.coders) outs += coder.outStreams;
    // One size per out stream, each at least a byte, so outs is held to what is left before
    // resize.
    if (outs > c.left()) return c.fault();
    f.unpackSizes.resize(outs);
    for (auto& size : f.unpackSizes) size = c.number();
  }
  for (;;) {
    const uint8_t id = c.byte();
    if (!c.ok() || id == kEnd) return;
    if (id != kCrc) return c.fault();
    // One CRC slot per folder; defined tells which hold.
    const Digests d = readDigests(c, n);
    if (!c.ok()) return;
    for (uint64_t i = 0; i < n; i++) {
      s.folders[i].hasCrc = d.defined[i];
      s.folders[i].crc32 = d.crcs[i];
    }
  }
}

void readSubStreamsInfo(Cursor& c, StreamsInfo& s) {
  // Without kNumUnpackStream, each folder holds one stream.
  for (auto& f : s.folders) f.streamCount = 1;
  uint8_t id = c.byte();
  if (id == kNumUnpackStream) {
    uint64_t total = 0;
    for (auto& f : s.folders) {
      f.streamCount = c.count(kSevenZipMaxItems);
      total += f.streamCount;
      // The running total, not each count alone, is capped, so all folders together list at most
      // kSevenZipMaxItems streams.
      if (total > kSevenZipMaxItems) return c.fault();
    }
    id = c.byte();
  }
  const bool haveSizes = id == kSize;
  for (const auto& f : s.folders) {
    if (f.streamCount == 0) continue;
    // Only the last stream's size is implied, so any folder with more than one stream needs kSize.
    if (f.streamCount > 1 && !haveSizes) return c.fault();
    uint64_t sum = 0;
    for (uint64_t i = 1; i < f.streamCount; i++) {
      const uint64_t size = c.number();
      if (!c.ok() || !addTo(sum, size)) return c.fault();
      s.streamSizes.push_back(size);
    }
    // Explicit sizes cover every stream but the last, which takes the rest of the folder's output:
    // output 100 with sizes 30 and 50 gives 30, 50, 20. Sizes summing past the output are refused.
    if (sum > f.unpackSize()) return c.fault();
    s.streamSizes.push_back(f.unpackSize() - sum);
  }
  if (haveSizes) id = c.byte();

  // Streams whose CRC the folder does not give already.
  uint64_t unknown = 0;
  for (const auto& f : s.folders) {
    // A one-stream folder with its own CRC reuses it; every other stream's CRC comes from kCrc, in
    // order.
    if (!(f.streamCount == 1 && f.hasCrc)) unknown += f.streamCount;
  }
  Digests d;
  for (;;) {
    if (!c.ok() || id == kEnd) break;
    if (id == kCrc) {
      d = readDigests(c, unknown);
    } else {
      // Other properties are skipped by their stated size.
      c.skipData();
    }
    id = c.byte();
  }
  if (!c.ok()) return;
  uint64_t next = 0;
  for (const auto& f : s.folders) {
    if (f.streamCount == 1 && f.hasCrc) {
      s.streamHasCrc.push_back(true);
      s.streamCrcs.push_back(f.crc32);
      continue;
    }
    for (uint64_t i = 0; i < f.streamCount; i++, next++) {
      // A stream past the digests read, or one not marked defined, has no CRC.
      const bool have = next < d.defined.size() && d.defined[next];
      s.streamHasCrc.push_back(have);
      s.streamCrcs.push_back(have ? d.crcs[next] : 0);
    }
  }
}

// One stream per folder, of the folder's size and CRC.
void defaultSubStreams(StreamsInfo& s) {
  for (auto& f : s.folders) {
    f.streamCount = 1;
    s.streamSizes.push_back(f.unpackSize());
    s.streamHasCrc.push_back(f.hasCrc);
    s.streamCrcs.push_back(f.crc32);
  }
}

void readStreamsInfo(Cursor& c, StreamsInfo& s) {
  uint8_t id = c.byte();
  if (id == kPackInfo) {
    readPackInfo(c, s);
    id = c.byte();
  }
  if (id == kUnpackInfo) {
    readUnpackInfo(c, s);
    id = c.byte();
  }
  if (!c.ok()) return;  // folders may lack their sizes
  if (id == kSubStreamsInfo) {
    readSubStreamsInfo(c, s);
    id = c.byte();
  } else {
    defaultSubStreams(s);
  }
  if (id != kEnd) c.fault();
}

// Where each folder's packed streams lie: in order after the signature
// header and `packPos`, all before `limit`.
bool placeFolders(StreamsInfo& s, uint64_t limit) {
  // Packed streams start at 32 + packPos and follow one another in folder order. Example: packPos
  // 0 and folders with pack sizes 100 and 50 lie at 32 and 132 and end at 182, which must not pass
  // limit.
  uint64_t offset = kSignatureHeaderSize;
  if (!addTo(offset, s.packPos)) return false;
  uint64_t stream = 0;
  for (auto& f : s.folders) {
    f.firstPackStream = stream;
    f.packOffset = offset;
    f.packSize = 0;
    for (size_t i = 0; i < f.packedStreams.size(); i++, stream++) {
      // Fails if the folders ask for more packed streams than packSizes lists.
      if (stream >= s.packSizes.size() || !addTo(f.packSize, s.packSizes[stream])) return false;
    }
    if (!addTo(offset, f.packSize)) return false;
  }
  // limit is where the header starts, so member data may not overlap it.
  return offset <= limit;
}

// Writes one to four UTF-8 bytes; readNames passes values up to 0x10FFFF, with lone surrogate
// halves already replaced.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The names: UTF-16LE, each ended by a 0 unit, exactly one per file.
bool readNames(Cursor& c, std::vector<SevenZipFile>& files) {
  if (c.byte() != 0) return false;  // names kept elsewhere: never written
  size_t next = 0;
  std::string name;
  while (c.ok() && c.left() >= 2) {
    const uint8_t* u = c.bytes(2);
    uint32_t unit = u[0] | u[1] << 8;
    if (unit == 0) {
      if (next >= files.size()) return false;
      files[next++].name.swap(name);
      name.clear();
      continue;
    }
    // A high half followed by a low half forms one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && c.left() >= 2) {
      const uint8_t* l = c.bytes(2);
      const uint32_t low = l[0] | l[1] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        // A high half with no low half after it becomes U+FFFD, and the unit that follows is
        // handled on its own. Its 0 must end the name here, since the 0 test above has already
        // run.
        appendUtf8(name, 0xFFFD);
        unit = low;
        if (unit == 0) {
          if (next >= files.size()) return false;
          files[next++].name.swap(name);
          name.clear();
          continue;
        }
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;  // a lone half
    appendUtf8(name, unit);
  }
  // An odd trailing byte leaves left() at 1 and fails, as does a name list shorter or longer than
  // the files.
  return c.ok() && c.left() == 0 && next == files.size();
}

void readAttributes(Cursor& c, std::vector<SevenZipFile>& files) {
  const uint8_t allDefined = c.byte();
  const std::vector<bool> defined = allDefined ? std::vector<bool>(files.size(), true) : c.bits(files.size());
  if (c.byte() != 0) return c.fault();  // kept elsewhere: never written
  // Testing c.ok() also keeps defined[i] in range: a bit list cut short is empty and has already
  // faulted the cursor.
  for (size_t i = 0; i < files.size() && c.ok(); i++) {
    if (!defined[i]) continue;
    files[i].attributes = c.u32();
    files[i].hasAttributes = true;
  }
}

void readFilesInfo(Cursor& c, const StreamsInfo& s, std::vector<SevenZipFile>& files) {
  const uint64_t streams = s.streamSizes.size();
  // Every file without data costs at least a bit of the empty-stream list.
  const uint64_t n = c.count(std::min<uint64_t>(kSevenZipMaxItems, streams + 8 * uint64_t{c.left()}));
  if (!c.ok()) return;
  files.resize(n);
  std::vector<bool> emptyStream(n, false), emptyFile, anti;
  uint64_t empties = 0;
  for (;;) {
    const uint64_t type = c.number();
    if (!c.ok() || type == kEnd) break;
    const uint64_t size = c.number();
    const uint8_t* data = c.bytes(size);
    if (!data) return;
    // Each property is parsed inside its own sized span, so a misread one cannot run into the
    // next.
    Cursor p(data, size);
    switch (type) {
      case kEmptyStream:
        emptyStream = p.bits(n);
        empties = std::count(emptyStream.begin(), emptyStream.end(), true);
        // emptyFile and anti are indexed by empty-stream file, so a new empty-stream list voids
        // both.
        emptyFile.clear();
        anti.clear();
        break;
      case kEmptyFile: emptyFile = p.bits(empties); break;
      case kAnti: anti = p.bits(empties); break;
      case kName:
        if (!readNames(p, files)) p.fault();
        break;
      case kAttributes: readAttributes(p, files); break;
      default: break;  // times, start positions, padding: not needed
    }
    if (!p.ok()) return c.fault();
  }
  if (!c.ok()) return;
  // Files with data must match the streams one for one.
  if (n - empties != streams) return c.fault();

  uint64_t stream = 0, empty = 0;
  size_t folder = 0;
  uint64_t inFolder = 0, offset = 0;
  for (uint64_t i = 0; i < n; i++) {
    SevenZipFile& file = files[i];
    if (emptyStream[i]) {
      // An empty-stream file is a directory unless the empty-file list marks it; a missing list
      // marks none.
      const bool isEmptyFile = empty < emptyFile.size() && emptyFile[empty];
      file.isAnti = empty < anti.size() && anti[empty];
      file.isDirectory = !isEmptyFile;
      empty++;
      continue;
    }
    // Steps past used-up folders, including those with zero streams, and restarts the offset
    // within each folder's output. Example: stream counts 2 and 1 with sizes 30, 70, 40 give files
    // at (folder 0, offset 0), (0, 30) and (1, 0).
    while (folder < s.folders.size() && inFolder >= s.folders[folder].streamCount) {
      folder++;
      inFolder = 0;
      offset = 0;
    }
    if (folder >= s.folders.size()) return c.fault();
    file.hasStream = true;
    file.folder = static_cast<uint32_t>(folder);
    file.folderOffset = offset;
    file.size = s.streamSizes[stream];
    file.hasCrc = s.streamHasCrc[stream];
    file.crc32 = s.streamCrcs[stream];
    offset += file.size;
    inFolder++;
    stream++;
  }
}

void skipArchiveProperties(Cursor& c) {
  for (;;) {
    const uint8_t type = c.byte();
    if (!c.ok() || type == kEnd) return;
    c.skipData();
  }
}

// Unpacks the one folder of a packed header into `out`.
SevenZipError unpackHeader(ByteSource& source, const SevenZipFolder& f, uint64_t packSize,
                           std::vector<uint8_t>& out) {
  // An AES coder anywhere in the folder counts, so an encrypted header is reported before the
  // shape and method checks.
  for (const auto& coder : f.coders) {
    if (coder.method == sevenz_method::kAes) return fail(SevenZipFailure::EncryptedHeader);
  }
  if (f.coders.size() != 1 || f.packedStreams.size() != 1) return fail(SevenZipFailure::HeaderMethod);
  const SevenZipCoder& coder = f.coders[0];
  const uint64_t size = f.unpackSize();
  // Both sizes are bounded before either buffer is allocated.
  if (size > kSevenZipMaxHeader || packSize > kSevenZipMaxHeader) return fail(SevenZipFailure::HeaderTooLarge);

  std::vector<uint8_t> packed(packSize);
  if (source.readAt(f.packOffset, packed.data(), packSize) != packSize) return fail(SevenZipFailure::ReadFailed);
  if (coder.method == sevenz_method::kCopy) {
    // Copy stores the header as is, so packed and unpacked sizes must agree.
    if (packSize != size) return fail(SevenZipFailure::Header);
    out.swap(packed);
  } else if (coder.method == sevenz_method::kLzma || coder.method == sevenz_method::kLzma2) {
    lzma_filter filters[2] = {{coder.method == sevenz_method::kLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, nullptr},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    // Decodes the properties into filter options allocated by liblzma; they are released with free
    // once the decoder is built or refused.
    lzma_ret rc = lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size());
    if (rc != LZMA_OK) return fail(SevenZipFailure::HeaderDecode, "liblzma " + std::to_string(rc));
    const uint64_t memory = lzma_raw_decoder_memusage(filters);
    // The dictionary the properties ask for is bounded before any decoder is built.
    if (memory > kSevenZipMaxCoderMemory) {
      free(filters[0].options);
      return fail(SevenZipFailure::Limits);
    }
    lzma_stream z = LZMA_STREAM_INIT;
    rc = lzma_raw_decoder(&z, filters);
    free(filters[0].options);
    if (rc != LZMA_OK) return fail(SevenZipFailure::HeaderDecode, "liblzma " + std::to_string(rc));
    out.resize(size);
    z.next_in = packed.data();
    z.avail_in = packed.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    // LZMA as 7z writes it has no end mark: the header ends at its size.
    while (z.avail_out > 0) {
      const size_t before = z.avail_in + z.avail_out;
      // LZMA_FINISH is asked for once the input is used up, so the decoder flushes what it holds.
      rc = lzma_code(&z, z.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
      // Stops on an error or on end of stream, and when a call neither consumes nor produces
      // anything.
      if (rc != LZMA_OK || z.avail_in + z.avail_out == before) break;
    }
    // Success is judged by a full output alone, however the loop ended.
    const bool whole = z.avail_out == 0;
    lzma_end(&z);
    if (!whole) return fail(SevenZipFailure::HeaderDecode, "liblzma " + std::to_string(rc));
  } else {
    return fail(SevenZipFailure::HeaderMethod);
  }
  if (f.hasCrc && !crcHolds(crcOf(out.data(), out.size()), f.crc32)) return fail(SevenZipFailure::HeaderCrc);
  return {};
}

SevenZipError parseHeader(ByteSource& source, const std::vector<uint8_t>& bytes, uint64_t headerOffset,
                          SevenZipHeader& header, int depth) {
  Cursor c(bytes.data(), bytes.size());
  const uint8_t id = c.byte();
  if (id == kEncodedHeader) {
    // depth counts the packed layers already unwrapped.
    if (depth >= kMaxHeaderNesting) return fail(SevenZipFailure::Header);
    StreamsInfo s;
    readStreamsInfo(c, s);
    // A packed header is one folder whose data must end before the packed header itself.
    if (!c.ok() || s.folders.size() != 1 || !placeFolders(s, headerOffset)) return fail(SevenZipFailure::Header);
    std::vector<uint8_t> unpacked;
    SevenZipError e = unpackHeader(source, s.folders[0], s.folders[0].packSize, unpacked);
    if (!e.ok()) return e;
    header.packedHeader = true;
    // The inner header's member data must end before this packed data, so each layer's data lies
    // earlier in the file.
    return parseHeader(source, unpacked, s.folders[0].packOffset, header, depth + 1);
  }
  if (id != kHeader) return fail(SevenZipFailure::Header);

  uint8_t next = c.byte();
  if (next == kArchiveProperties) {
    skipArchiveProperties(c);
    next = c.byte();
  }
  if (next == kAdditionalStreamsInfo) return fail(SevenZipFailure::Header);  // never written
  StreamsInfo s;
  if (next == kMainStreamsInfo) {
    readStreamsInfo(c, s);
    next = c.byte();
  }
  // Member data must end before the header; with no streams info, only the 32-byte start is
  // checked against headerOffset.
  if (!c.ok() || !placeFolders(s, headerOffset)) return fail(SevenZipFailure::Header);
  std::vector<SevenZipFile> files;
  if (next == kFilesInfo) {
    readFilesInfo(c, s, files);
    next = c.byte();
  } else if (!s.streamSizes.empty()) {
    return fail(SevenZipFailure::Header);  // data that no file owns
  }
  if (!c.ok() || next != kEnd) return fail(SevenZipFailure::Header);
  // Only folders and files come from here; packedHeader is set in the packed branch, and
  // headerOffset and headerSize by readSevenZipHeader.
  header.folders = std::move(s.folders);
  header.files = std::move(files);
  return {};
}

}  // namespace

bool SevenZipFolder::encrypted() const {
  return std::any_of(coders.begin(), coders.end(),
                     [](const SevenZipCoder& c) { return c.method == sevenz_method::kAes; });
}

uint64_t sevenZipCoderMemory(const SevenZipCoder& coder) {
  const auto& p = coder.properties;
  switch (coder.method) {
    case sevenz_method::kLzma:
    // Bytes 1 to 4 of the properties, little-endian, give the size; shorter properties count as 0.
    case sevenz_method::kPpmd: return p.size() >= 5 ? get32(p.data() + 1) : 0;
    case sevenz_method::kLzma2: {
      if (p.empty() || p[0] > 40) return 0;
      if (p[0] == 40) return 0xFFFFFFFFu;
      // From one byte p: bit 0 picks 2 or 3, which is shifted by p/2 + 11. p = 0 gives 4 KiB, p =
      // 1 gives 6 KiB, p = 39 gives 3 GiB; 40 asks for the most, and anything above 40 counts as
      // 0.
      return uint64_t{2u | (p[0] & 1u)} << (p[0] / 2 + 11);
    }
    default: return 0;
  }
}

SevenZipError parseSevenZipHeader(ByteSource& source, const std::vector<uint8_t>& bytes, uint64_t headerOffset,
                                  SevenZipHeader& header) {
  // Starts at depth 0 without reading a signature header, so bytes get no CRC check.
  return parseHeader(source, bytes, headerOffset, header, 0);
}

SevenZipError readSevenZipHeader(ByteSource& source, SevenZipHeader& header) {
  // Cleared first, so a failure leaves nothing of an earlier header.
  header = SevenZipHeader{};
  const uint64_t length = source.length();
  if (length < kSignatureHeaderSize) return fail(SevenZipFailure::ShortFile);
  uint8_t s[kSignatureHeaderSize];
  if (source.readAt(0, s, sizeof s) != sizeof s) return fail(SevenZipFailure::ReadFailed);
  if (std::memcmp(s, kSignature, sizeof kSignature) != 0) return fail(SevenZipFailure::Signature);
  if (s[6] != 0) return fail(SevenZipFailure::VersionTooNew);
  // The start-header CRC covers bytes 12 to 31: offset, size and header CRC.
  if (!crcHolds(crcOf(s + 12, 20), get32(s + 8))) return fail(SevenZipFailure::StartHeaderCrc);
  const uint64_t offset = get64(s + 12);
  const uint64_t size = get64(s + 20);
  const uint32_t crc = get32(s + 28);

  uint64_t start = kSignatureHeaderSize;
  // start <= length is tested before length - start is taken, so that subtraction cannot wrap; the
  // offset counts from the end of the signature header.
  if (!addTo(start, offset) || start > length || size > length - start) return fail(SevenZipFailure::HeaderOffset);
  header.headerOffset = start;
  header.headerSize = size;
  // An empty archive returns with no folders or files, its offset and size still set.
  if (size == 0) return {};  // an empty archive
  if (size > kSevenZipMaxHeader) return fail(SevenZipFailure::HeaderTooLarge);
  std::vector<uint8_t> bytes(size);
  if (source.readAt(start, bytes.data(), size) != size) return fail(SevenZipFailure::ReadFailed);
  if (!crcHolds(crcOf(bytes.data(), bytes.size()), crc)) return fail(SevenZipFailure::HeaderCrc);
  // start becomes the limit for member data, which must end before the header.
  return parseHeader(source, bytes, start, header, 0);
}

}  // namespace zarn
