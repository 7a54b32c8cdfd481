#include "dat/dat.h"

#include <cstring>

#include "platform/ascii.h"

namespace zarn {

namespace {

// Holds the bytes up to the first one that is not white space, then hands
// them and everything after to the reader of the format they begin.
class DetectingParser : public DatParser {
 public:
  DetectingParser(DatSink& sink, const DatLimits& limits) : sink_(sink), limits_(limits) {}

  bool feed(const char* data, size_t size) override {
    if (!error_.ok()) return false;
    if (parser_) return parser_->feed(data, size);
    const size_t room = limits_.maxToken - held_.size();
    held_.append(data, size < room ? size : room);
    if (!decide(size >= room)) return error_.ok();
    const std::string held = std::move(held_);
    held_.clear();
    // What did not fit in the held bytes follows them.
    return parser_->feed(held.data(), held.size()) && (size <= room || parser_->feed(data + room, size - room));
  }

  bool finish() override {
    if (!error_.ok()) return false;
    if (!parser_ && !decide(true)) return false;
    if (!held_.empty()) {
      const std::string held = std::move(held_);
      held_.clear();
      if (!parser_->feed(held.data(), held.size())) return false;
    }
    return parser_->finish();
  }

  const DatError& error() const override { return parser_ ? parser_->error() : error_; }

 private:
  // Picks the reader once the held bytes show the format; false while they
  // do not (`atEnd`: no more will come, so that is an error).
  bool decide(bool atEnd) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    size_t i = 0;
    if (held_.compare(0, 3, kBom) == 0) {
      i = 3;
    } else if (held_.size() < 3 && std::string(kBom, held_.size()) == held_ && !atEnd) {
      return false;
    }
    uint64_t line = 1, column = 1;
    for (; i < held_.size() && isAsciiSpace(held_[i]); ++i) {
      column = held_[i] == '\n' ? 1 : column + 1;
      line += held_[i] == '\n';
    }
    if (i == held_.size() && !atEnd) return false;
    const unsigned char first = i < held_.size() ? static_cast<unsigned char>(held_[i]) : 0;
    if (first == '<') {
      parser_ = makeLogiqxParser(sink_, limits_);
    } else if (first >= 0x21 && first != '(' && first != ')' && first != '"') {
      parser_ = makeClrmameproParser(sink_, limits_);
    } else {
      error_.expected = "a Logiqx XML or clrmamepro DAT";
      error_.line = line;
      error_.column = column;
      return false;
    }
    return true;
  }

  DatSink& sink_;
  DatLimits limits_;
  std::unique_ptr<DatParser> parser_;
  std::string held_;
  DatError error_;
};

}  // namespace

bool parseDatCrc(const std::string& text, uint32_t& crc) {
  if (text.size() != 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    const int d = hexDigitValue(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  crc = v;
  return true;
}

bool parseDatSize(const std::string& text, uint64_t& size) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  size = v;
  return true;
}

std::unique_ptr<DatParser> makeDatParser(DatSink& sink, const DatLimits& limits) {
  return std::make_unique<DetectingParser>(sink, limits);
}

}  // namespace zarn
