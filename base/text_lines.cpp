#include "base/text_lines.h"

namespace zarn {

namespace {
constexpr size_t kLinePiece = 199;
}

bool readLinePiece(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while (line.size() < kLinePiece && (c = std::fgetc(f)) != EOF) {
    if (c == '\r') {
      const int next = std::fgetc(f);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, f);
    }
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace zarn
