/*
 * Writes a Logiqx-style XML DAT of the entries marked in `missing`, using the DAT the table came
 * from, so db.dat must be set and `missing` needs a flag for every entry. Text builds up in a
 * buffer and goes to `write` in pieces of about 64 KiB, and once `write` returns false, nothing
 * more is sent. Names and descriptions pass through escaped.
 */
#include "database/fixdat.h"

#include <cstring>

#include "base/text.h"
#include "database/dat_table.h"

namespace zarn {

namespace {

// The length of the UTF-8 sequence at `p` (of `n` bytes) that XML 1.0 can
// hold, or 0.
size_t validSequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  // XML 1.0 allows no ASCII control characters other than tab, newline and carriage return.
  if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF, surrogates, U+FFFE and U+FFFF; for example, C3
  // A9 gives 0xE9, which is at least 0x80, so both bytes are kept.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
    return 0;
  return len;
}

std::string escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const size_t len = validSequence(p + i, s.size() - i);
    if (len == 0) {
      // A rejected byte becomes U+FFFD, and only that byte is skipped, so decoding resumes at the
      // next one.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Written as character references so that attribute values keep them rather than having them
      // normalized to spaces.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

void writeFixdat(const DumpTable& db, const SystemDescriptor& system, const std::vector<bool>& missing,
                 const std::function<bool(const void* data, uint64_t length)>& write) {
  constexpr size_t kPiece = 1 << 16;
  const DatTable& t = *db.dat;
  size_t count = 0;
  for (bool m : missing) count += m;
  std::string x;
  x.reserve(2 * kPiece);
  bool writing = true;
  auto flush = [&](bool last) {
    // The buffer is passed on only once it reaches kPiece or at the end, and never after a failed
    // write.
    if (writing && (last || x.size() >= kPiece)) {
      writing = write(x.data(), x.size());
      x.clear();
    }
  };
  x +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/dtds/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n";
  x += "\t\t<name>" + escaped(tableName(db, system) + " fixdat") + "</name>\n";
  x += "\t\t<description>" + escaped("fixdat of " + t.file + ": the " + std::to_string(count) + " entries missing") +
       "</description>\n";
  x += "\t\t<version>" + escaped(tableVersion(db, system)) + "</version>\n";
  x += std::string("\t\t<author>") + escaped(system.programName) + "</author>\n";
  x += "\t\t<comment>" + escaped(std::string("fixdat made by ") + system.programName + " from " + t.file) +
       "</comment>\n\t</header>\n";
  uint32_t openGame = DatTable::kNone;
  for (int i = 0; i < db.size() && writing; ++i) {
    if (!missing[i]) continue;
    // Flushing before each entry keeps the buffer within kPiece plus one entry, inside the
    // reserved size.
    flush(false);
    const DatTable::Rom& r = t.roms[i];
    // A game element is opened whenever the game changes between consecutive missing entries, so a
    // game's roms are grouped only where they are adjacent in table order.
    if (r.game != openGame) {
      if (openGame != DatTable::kNone) x += "\t</game>\n";
      openGame = r.game;
      x += "\t<game name=\"" + escaped(t.gameName(r.game)) + "\">\n\t\t<description>" +
           escaped(t.gameDescription(r.game)) + "</description>\n";
    }
    const std::string romName = t.romName(i);
    x += "\t\t<rom name=\"" + escaped(romName.empty() ? t.entryName(i) : romName) + "\"";
    if (t.sizes[i]) x += " size=\"" + std::to_string(t.sizes[i]) + "\"";
    x += format(" crc=\"%08lx\"", static_cast<unsigned long>(db.entryCrc[i]));
    if (const std::string h = t.md5(i); !h.empty()) x += " md5=\"" + h + "\"";
    if (const std::string h = t.sha1(i); !h.empty()) x += " sha1=\"" + h + "\"";
    x += "/>\n";
  }
  if (openGame != DatTable::kNone) x += "\t</game>\n";
  x += "</datafile>\n";
  // After a failed write, the closing tags are built but never passed on.
  flush(true);
}

std::string fixdatText(const DumpTable& db, const SystemDescriptor& system, const std::vector<bool>& missing) {
  std::string all;
  // The callback always accepts, so the whole document is collected.
  writeFixdat(db, system, missing, [&](const void* data, uint64_t length) {
    all.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return true;
  });
  return all;
}

}  // namespace zarn
