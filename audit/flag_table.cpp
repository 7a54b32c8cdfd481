// The flag-table export: each name split into title, region, one other
// parenthesised group, and its bracketed flags by flag type.

#include <array>
#include <string>
#include <string_view>

#include "audit/audit.h"

namespace zarn {

namespace {

// Parenthesised groups that are taken as the region; a group belongs when it
// occurs in this string, parentheses included.
constexpr std::string_view kFlagTable =
    "(1)(4)(5)(8)(B)(beta)(different beta)(C)(PD)(Chinese)(A)(F)(JEU)(JE)(JU)"
    "(pre-release)(J)(JEU)(U)(E)(EJU)(EU)(EUJ)(JUE)(UE)(UJE)(Unl)(UJ)(UEJ)";

constexpr int kSlots = 54;  // '!', 'a'..'z', 'A'..'Z', and one never filled
constexpr size_t kNameMax = 299;
constexpr size_t kSlotMax = 79;
constexpr size_t kFieldMax = 51;

// '!' is 0, 'a'..'z' 1..26, 'A'..'Z' 27..52; anything else -1.
int flagType(char c) {
  if (c == '!') return 0;
  if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 27 + (c - 'A');
  return -1;
}

std::string capped(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

void appendField(std::string& line, std::string_view field) {
  line += ",\"";
  line += field;
  line += '"';
}

struct Split {
  std::string title;
  std::string region, other;
  std::array<std::string, kSlots> slots;
};

// Moves every bracketed group, in order, into the slot of its flag type.
// Stops at a group whose first character is no flag type ("Unknown Flag";
// it and later groups stay) and at a '[' that is never closed (it and its
// text stay, untouched).
void takeFlags(Split& s, std::FILE* out) {
  std::string& name = s.title;
  for (;;) {
    size_t open = name.find('[');
    if (open == std::string::npos) return;
    if (name.find(']', open + 1) == std::string::npos) return;
    if (open > 0 && name[open - 1] == ' ') name.erase(--open, 1);
    const size_t close = name.find(']', open + 1);
    const int type = flagType(name[open + 1]);  // ']' at worst: no type
    if (type < 0) {
      std::fprintf(out, "Unknown Flag\n");
      return;
    }
    if (!s.slots[type].empty()) std::fprintf(out, "Multiple flags of same type\n");
    s.slots[type] = capped(std::string_view(name).substr(open + 1, close - open - 1), kSlotMax);
    name.erase(open, close - open + 1);
  }
}

// The first group found in the flag table becomes the region and the name
// ends before it; the first other group becomes the other field and leaves
// the name. A '(' never closed ends the search and stays in the title.
void takeGroups(Split& s) {
  std::string& name = s.title;
  size_t open = name.find('(');
  while (open != std::string::npos) {
    const size_t close = name.find(')', open + 1);
    if (close == std::string::npos) return;
    std::string_view group = std::string_view(name).substr(open, close - open + 1);
    std::string_view inner = group.substr(1, group.size() - 2);
    if (kFlagTable.find(group) != std::string_view::npos) {
      s.region = capped(inner, kFieldMax);
      name.resize(open);
      return;
    }
    if (s.other.empty()) {
      s.other = capped(inner, kFieldMax);
      name.erase(open, close - open + 1);
      open = name.find('(', 1);
    } else {
      open = name.find('(', close + 1);
    }
  }
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

}  // namespace

void exportFlagTable(const DumpTable& db, const SystemDescriptor& system, std::FILE* out) {
  const size_t crcLength = system.is(SystemType::Snes) ? 9 : 8;
  const std::string tag = std::string("[") + system.shortTag + "]";
  for (int i = 0; i < db.size(); ++i) {
    Split s;
    s.title = capped(entryName(db, i), kNameMax);
    std::string line = "\"" + tag + "\"";
    appendField(line, std::string_view(db.entries[i]).substr(0, crcLength));
    appendField(line, "");
    takeFlags(s, out);
    takeGroups(s);
    appendField(line, collapseSpaces(s.title));
    appendField(line, s.region);
    appendField(line, s.other);
    for (const std::string& slot : s.slots) appendField(line, slot);
    line += '\n';
    std::fputs(line.c_str(), out);
  }
}

}  // namespace zarn
