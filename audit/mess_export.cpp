// The MESS CRC file: a header, the system's section line, and one line per
// entry "crc= name | year | | status".

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "audit/audit.h"

namespace zarn {

namespace {

constexpr size_t kNameMax = 199;
constexpr size_t kStatusMax = 199;

// Leading decimal digits of the text from `at` (0 when none or past the end),
// saturating at INT_MAX.
int leadingNumber(std::string_view text, size_t at) {
  long long v = 0;
  for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

bool charAt(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }

// Takes "(19xx)", "(19xx-yy)", "(2000)" or "(2001)" out of the name: only the
// first candidate found is tried, and its closing ')' must stand 5 or 8
// characters after the '('. The group leaves with the character before it;
// a group that starts the name takes the space after it instead.
std::string takeYear(std::string& name) {
  size_t p = name.find("(19");
  if (p == std::string::npos) p = name.find("(2000)");
  if (p == std::string::npos) p = name.find("(2001)");
  if (p == std::string::npos) return "";
  size_t length;
  if (charAt(name, p + 5, ')'))
    length = 4;
  else if (charAt(name, p + 8, ')'))
    length = 7;
  else
    return "";
  std::string year = name.substr(p + 1, length);
  const size_t groupSize = length + 2;
  if (p > 0)
    name.erase(p - 1, groupSize + 1);
  else
    name.erase(0, groupSize + (charAt(name, groupSize, ' ') ? 1 : 0));
  return year;
}

// Status from a "[b" mark (removed from the name unless `wholeName`, with a
// space in front of it) or from a "{...}" group (the name ends before it).
// A mark or group never closed runs to the end of the name.
std::string takeStatus(std::string& name, bool wholeName) {
  const size_t bad = name.find("[b");
  if (bad != std::string::npos) {
    if (!wholeName) {
      const size_t close = name.find(']', bad);
      const size_t end = close == std::string::npos ? name.size() : close + 1;
      const size_t from = bad > 0 && name[bad - 1] == ' ' ? bad - 1 : bad;
      name.erase(from, end - from);
    }
    return "Known Bad Dump";
  }
  const size_t brace = name.find('{');
  if (brace == std::string::npos) return "";
  const size_t close = name.find('}', brace + 1);
  std::string status =
      name.substr(brace + 1, close == std::string::npos ? std::string::npos : close - brace - 1);
  name.resize(brace);
  return status.substr(0, kStatusMax);
}

// " | size mask n34 n38" of the type-15 entries.
std::string typeFifteenSuffix(std::string_view text) {
  const int mask = (charAt(text, 8, 'V') ? 1 : 0) | (charAt(text, 9, 'B') ? 2 : 0) |
                   (charAt(text, 10, 'T') ? 4 : 0) | (charAt(text, 11, '4') ? 8 : 0);
  return " | " + std::to_string(leadingNumber(text, 12)) + " " + std::to_string(mask) + " " +
         std::to_string(leadingNumber(text, 34)) + " " + std::to_string(leadingNumber(text, 38));
}

}  // namespace

void exportMessCrcFile(const DumpTable& db, const SystemDescriptor& system, bool wholeNames, std::FILE* out) {
  if (system.is(SystemType::Snes)) return;
  if (db.dat)
    std::fprintf(out, "# This MESS CRC file was generated from %s (%s)\n", tableName(db, system).c_str(),
                 tableVersion(db, system).c_str());
  else
    std::fprintf(out, "# This MESS CRC file was generated from Brisvane's Zarn databases (%s)\n", system.version);
  std::fprintf(out, "# Please keep this notice intact if editing this file\n");
  std::fprintf(out, "# crc= Game Name | Year | Manufacturer | Emulation Status\n");
  std::fprintf(out, "\n");
  std::fprintf(out, "[%s]\n", system.shortTag);

  const bool secondCrc = system.traits().secondCrc;
  for (int i = 0; i < db.size(); ++i) {
    std::string_view text = db.entries[i];
    std::string name(entryName(db, i).substr(0, kNameMax));
    name.resize(std::min(name.size(), name.find('<')));
    const std::string year = wholeNames ? "" : takeYear(name);
    const std::string status = takeStatus(name, wholeNames);
    const std::string suffix = system.is(SystemType::Nes) ? typeFifteenSuffix(text) : "";
    const std::string rest = "= " + name + " | " + year + " | | " + status + suffix + "\n";
    std::fprintf(out, "%s%s", std::string(text.substr(0, 8)).c_str(), rest.c_str());
    if (secondCrc)
      std::fprintf(out, "%s%s",
                   std::string(text.substr(std::min<size_t>(9, text.size()), 8)).c_str(),
                   rest.c_str());
  }
}

}  // namespace zarn
