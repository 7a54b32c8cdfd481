// DAT files: Logiqx XML and clrmamepro text, as plain values.
//
// A reader takes the file's bytes in pieces of any size (a file read in
// chunks, a ZIP member as it inflates) and hands each game with its ROMs to
// a sink as soon as the game is complete, so what it holds at once is one
// game. Readers print nothing: a failure is a DatError naming the line and
// column and what was expected there. Every length is bounded (DatLimits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

struct DatHeader {
  std::string name;
  std::string description;
  std::string version;
  std::string author;
  std::string homepage;
  std::string url;
  std::string comment;
};

struct DatRom {
  std::string name;
  uint64_t size = 0;
  bool hasSize = false;
  uint32_t crc = 0;
  bool hasCrc = false;
  std::string md5;   // hexadecimal as the DAT gives it; empty when none
  std::string sha1;
  std::string status;  // "nodump", "baddump", "verified", ... or empty
  bool nodump() const { return status == "nodump"; }
};

// A <game> or <machine> element, a clrmamepro game ( ... ) block.
struct DatGame {
  std::string name;
  std::string description;
  std::string comment;
  std::vector<DatRom> roms;
};

// Where a DAT could not be read. `line` and `column` count from 1; 0 when
// the failure has no place in the text (a missing file, a ZIP without a DAT
// member).
struct DatError {
  std::string expected;  // empty: no error
  uint64_t line = 0;
  uint64_t column = 0;
  bool ok() const { return expected.empty(); }
};

// What one DAT may hold. Beyond a limit the reader stops with an error that
// names it.
struct DatLimits {
  size_t maxText = 65536;           // one name, description, attribute value or word
  size_t maxToken = 1 << 20;        // bytes of one XML token read before it ends
  size_t maxRomsPerGame = 4096;
  size_t maxGameBytes = 1 << 20;    // the texts of one game and its ROMs
  size_t maxDepth = 64;             // nested elements or blocks
  size_t maxXmlMemory = 8u << 20;   // what the XML parser may allocate
  uint64_t maxBytes = 512u << 20;   // the whole text
};

// Receives the header (once, before the first game; an empty one when the
// DAT has none) and every game in file order. A sink that returns a
// non-empty text stops the reader: the text is what was expected, at the
// place of the game.
class DatSink {
 public:
  virtual ~DatSink() = default;
  virtual std::string header(const DatHeader& header) = 0;
  virtual std::string game(const DatGame& game) = 0;
};

enum class DatFormat { Unknown, Logiqx, Clrmamepro };

// One reader over one text.
class DatParser {
 public:
  virtual ~DatParser() = default;
  // The next bytes; false once an error stands.
  virtual bool feed(const char* data, size_t size) = 0;
  // The end of the text; false when it came too early or an error stands.
  virtual bool finish() = 0;
  virtual const DatError& error() const = 0;
};

std::unique_ptr<DatParser> makeLogiqxParser(DatSink& sink, const DatLimits& limits);
std::unique_ptr<DatParser> makeClrmameproParser(DatSink& sink, const DatLimits& limits);

// A reader that tells the format by the first bytes that are not white
// space (a UTF-8 byte order mark is passed over): "<" is XML, a word is
// clrmamepro. Anything else is refused.
std::unique_ptr<DatParser> makeDatParser(DatSink& sink, const DatLimits& limits);

// The value of a CRC field: exactly 8 hexadecimal digits, either case.
bool parseDatCrc(const std::string& text, uint32_t& crc);
// A size field: decimal digits (at most 19).
bool parseDatSize(const std::string& text, uint64_t& size);

}  // namespace zarn
