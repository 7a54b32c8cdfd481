/*
 * Reads a text file in bounded pieces with CR LF folded to LF, and skips a leading UTF-8
 * byte-order mark.
 */
#include "base/text_lines.h"

#include <cstring>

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

void skipByteOrderMark(std::FILE* f) {
  char head[3];
  if (std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) return;
  // A short file or any other start goes back to offset 0, so no bytes are lost.
  std::fseek(f, 0, SEEK_SET);
}

}  // namespace zarn
