// Reading the program's text files a line at a time.
#pragma once

#include <cstdio>
#include <string>

namespace zarn {

// One line of at most 199 bytes, the line break included, as fgets with a
// 200-byte buffer reads it; a longer line comes in pieces. CR LF is read as
// LF before the bytes are counted. False at the end of the file.
bool readLinePiece(std::FILE* f, std::string& line);

// Skips a UTF-8 byte-order mark (EF BB BF) at the start of the file, as
// some editors write one; any other start is read as it is.
void skipByteOrderMark(std::FILE* f);

}  // namespace zarn
