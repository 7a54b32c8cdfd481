/*
 * Reads ZarnInfo.cfg for one system and tells which group a name belongs to. loadConfig acts only
 * on lines inside the section headed by the system's tag. It turns KEY=, EXT= and DAT= lines into
 * settings, and any other line with a colon into the next GroupRule through storeGroup. matchGroup
 * scans the rules in file order and stops at the first empty pattern, so stored groups must stay
 * packed from index 0.
 */
#include "config/config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "base/text_lines.h"
#include "platform/ascii.h"
#include "platform/path.h"

namespace zarn {

namespace {

constexpr size_t kFieldMax = 99;
constexpr size_t kExtensionMax = 5;

// Cut at the first byte below 32 taken as signed (control bytes and 128..255).
std::string cutAtControl(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<signed char>(s[i]) >= 32) ++i;
  return std::string(s.substr(0, i));
}

// A hexadecimal number as a 32-bit unsigned conversion reads it: values
// beyond 32 bits give the largest value, a leading '-' negates.
uint32_t readKey(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // The sign is taken off here because strtoull would otherwise accept it itself; "-1" reads as
  // magnitude 1 and comes back as 0xFFFFFFFF.
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text == '-' || *text == '+') return 0;  // no second sign
  errno = 0;
  const unsigned long long v = std::strtoull(text, nullptr, 16);
  if (errno == ERANGE || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const uint32_t magnitude = static_cast<uint32_t>(v);
  return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

// A line closes the section when it starts with '[' and has a ']' after it but no colon, so
// "[x]:y" is a group line, not a header.
bool endsSection(std::string_view line) {
  if (line.empty() || line[0] != '[') return false;
  std::string_view rest = line.substr(1);
  return rest.find(']') != std::string_view::npos && rest.find(':') == std::string_view::npos;
}

// Splits "pattern:directory;extension;N" at the first colon and the next two semicolons.
// "(J)*[T-:Japanese\Translated;gg;N" gives pattern "(J)*[T-", directory "Japanese\Translated\",
// extension "gg" and listMissing false. A directory cut to 99 characters still gains its
// backslash, so it holds at most 100.
void storeGroup(GroupRule& g, std::string_view line) {
  const size_t colon = line.find(':');
  g.groupPattern = std::string(line.substr(0, std::min(colon, kFieldMax)));
  std::string dir = cutAtControl(line.substr(colon + 1));
  const size_t semi = dir.find(';');
  if (semi != std::string::npos) {
    std::string ext = dir.substr(semi + 1);
    const size_t semi2 = ext.find(';');
    if (semi2 != std::string::npos) {
      if (semi2 + 1 < ext.size() && upperAscii(ext[semi2 + 1]) == 'N')
        g.listMissing = false;
      ext.resize(semi2);
    }
    if (ext.size() <= kExtensionMax) g.groupExtension = ext;
    dir.resize(semi);
  }
  if (dir.size() > kFieldMax) dir.resize(kFieldMax);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  g.groupDirectory = dir;
}

}  // namespace

void loadConfig(Config& config, const ConfigSource& source, std::FILE* out) {
  if (config.loaded) return;
  const std::string path = FsPath::nativeDir(source.programDirectory).add(kConfigFileName).native;
  config.groups.fill(GroupRule{});
  config.extensionList.clear();
  std::FILE* f = source.disk.openFile(path, "r");
  if (!f) {
    std::fprintf(out, "Cannot open %s Using Defaults\n", path.c_str());
  } else {
    const std::string sectionTag = std::string("[") + source.system.shortTag + "]";
    bool inSection = false;
    int count = 0;
    std::string line;
    // Reading stops once 64 groups are stored, so no line after them is read, not even a KEY=
    // line.
    while (count < kMaxGroups && readLinePiece(f, line)) {
      // The C library's string functions see the text up to a NUL byte.
      const size_t nul = line.find('\0');
      if (nul != std::string::npos) line.resize(nul);
      // Skips comments and lines of at most two bytes, such as an empty line or one character with
      // its line break.
      if (line.size() <= 2 || line[0] == '#') continue;
      if (inSection && !endsSection(line)) {
        if (startsWith(line, "KEY=")) {
          config.xorKey = readKey(line.c_str() + 4);
        } else if (startsWith(line, "EXT=")) {
          std::string ext = cutAtControl(line).substr(4);
          config.extensionList = (!ext.empty() && ext[0] == '.') ? ext : "." + ext;
        } else if (startsWith(line, "DAT=")) {
          // Before the group rule: a Windows path has a colon.
          config.datFile = cutAtControl(line).substr(4);
        } else if (line.find(':') != std::string::npos) {
          storeGroup(config.groups[count], line);
          if (++count == kMaxGroups) std::fprintf(out, "Only %d patterns allowed!\n", kMaxGroups);
        } else {
          std::fprintf(out, "Cannot interpret \"%s\"\n", line.c_str());
        }
      }
      // The end test runs before the header test, so a repeat of this system's own header leaves
      // the section open.
      if (endsSection(line)) inSection = false;
      if (startsWith(line, sectionTag)) inSection = true;
    }
    std::fclose(f);
    config.loaded = true;
  }
  // Also fills in the defaults after a read with no EXT= line; "EXT=" alone gives "." and so keeps
  // the defaults out.
  if (config.extensionList.empty()) config.extensionList = source.system.defaultExtensions();
}

FsPath datPath(const Config& config, const std::string& programDirectory) {
  if (isAbsolutePath(config.datFile)) return FsPath::nativeDir(config.datFile);
  return FsPath::nativeDir(programDirectory).addRelativeDir(config.datFile);
}

// Each '*'-separated piece is searched for from the start of `name`, so pieces may occur in any
// order and an empty piece always matches. For example, "(J)*[T-" matches "X [T-Eng] (J)".
bool patternMatches(std::string_view pattern, std::string_view name) {
  size_t start = 0;
  for (;;) {
    const size_t star = pattern.find('*', start);
    std::string_view piece = pattern.substr(start, star == std::string_view::npos ? star : star - start);
    if (name.find(piece) == std::string_view::npos) return false;
    if (star == std::string_view::npos) return true;
    start = star + 1;
  }
}

int matchGroup(const Config& config, std::string_view name) {
  for (int g = 0; g < kMaxGroups && !config.groups[g].groupPattern.empty(); ++g)
    if (patternMatches(config.groups[g].groupPattern, name)) return g;
  return -1;
}

}  // namespace zarn
