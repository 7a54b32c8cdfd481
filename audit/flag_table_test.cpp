#include <gtest/gtest.h>

#include <map>

#include "audit/audit.h"
#include "audit/test_table.h"

namespace zarn {
namespace {

using FlagTable = test::SmallTable;

// The expected line: tag, CRC, "", title, region, other, then the 54 slots
// ('!', 'a'..'z', 'A'..'Z', spare) with the given flags filled.
std::string line(const std::string& crc, const std::string& title, const std::string& region,
                 const std::string& other, const std::map<char, std::string>& flags) {
  std::string s =
      "\"[GG]\",\"" + crc + "\",\"\",\"" + title + "\",\"" + region + "\",\"" + other + "\"";
  std::string order = "!";
  for (char c = 'a'; c <= 'z'; ++c) order += c;
  for (char c = 'A'; c <= 'Z'; ++c) order += c;
  order += '\0';  // the spare slot
  for (char type : order) {
    auto it = flags.find(type);
    s += ",\"" + (it == flags.end() ? std::string() : it->second) + "\"";
  }
  return s + "\n";
}

TEST_F(FlagTable, SplitsNames) {
  struct Case {
    const char* name;
    const char* messages;
    const char* title;
    const char* region;
    const char* other;
    std::map<char, std::string> flags;
  };
  const Case cases[] = {
      {"5 In 1 Funpak (UE) [!]", "", "5 In 1 Funpak ", "UE", "", {{'!', "!"}}},
      {"Ax Battler - A Legend of Golden Axe (V1.5) (J) [b1]",
       "",
       "Ax Battler - A Legend of Golden Axe ",
       "J",
       "V1.5",
       {{'b', "b1"}}},
      {"Lunar (J) [T-Eng_partial1]", "", "Lunar ", "J", "", {{'T', "T-Eng_partial1"}}},
      {"Game (J) [a1][Z9] [!]", "", "Game ", "J", "", {{'a', "a1"}, {'Z', "Z9"}, {'!', "!"}}},
      {"Game (J) [b1][b2]", "Multiple flags of same type\n", "Game ", "J", "", {{'b', "b2"}}},
      // A flag that begins with no letter stops the split; it and later
      // groups stay in the title (the space before the first one goes).
      {"Game (Demo) [1] [a1]", "Unknown Flag\n", "Game [1] [a1]", "", "Demo", {}},
      {"Game [a1] [+2] [b1] (J)", "Unknown Flag\n", "Game[+2] [b1] ", "J", "", {{'a', "a1"}}},
      {"Game []", "Unknown Flag\n", "Game[]", "", "", {}},
      // No group of the flag table: the first other group leaves, the rest stay.
      {"Game (Proto) (Beta 2) (Hack)", "", "Game (Beta 2) (Hack)", "", "Proto", {}},
      {"A   B  (J)", "", "A B ", "J", "", {}},
      {"Game (Chinese) (Hack) (J)", "", "Game ", "Chinese", "", {}},
      {"Game (Hack) (1)", "", "Game ", "1", "Hack", {}},
      // A '[' that is never closed is no flag: it stays, space and all.
      {"Game [b1 (J)", "", "Game [b1 ", "J", "", {}},
      {"Game [a1] [b1", "", "Game [b1", "", "", {{'a', "a1"}}},
      {"Game [", "", "Game [", "", "", {}},
      // A '[' that starts the name.
      {"[BIOS] Game (E)", "", " Game ", "E", "", {{'B', "BIOS"}}},
      // A '(' that is never closed ends the search and stays.
      {"Game (J", "", "Game (J", "", "", {}},
      {"Game (Demo) (J", "", "Game (J", "", "Demo", {}},
      // After a group leaves, the search restarts at the name's second
      // character, so a group that now starts the name is passed over.
      {"(Alpha)(Beta) Game (J)", "", "(Beta) Game ", "J", "Alpha", {}},
      {"(Alpha) Game", "", " Game", "", "Alpha", {}},
      {"(", "", "(", "", "", {}},
      {"", "", "", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use({std::string("0a1b2c3d ") + c.name});
    flagTable();
    EXPECT_EQ(out(), c.messages + line("0a1b2c3d", c.title, c.region, c.other, c.flags));
  }
}

TEST_F(FlagTable, OneLinePerEntryMessagesBeforeTheirLine) {
  use({"00000001 A [b1][b2]", "00000002 B [9]", "00000003 C"});
  flagTable();
  EXPECT_EQ(out(), "Multiple flags of same type\n" + line("00000001", "A", "", "", {{'b', "b2"}}) +
                       "Unknown Flag\n" + line("00000002", "B[9]", "", "", {}) +
                       line("00000003", "C", "", "", {}));
}

TEST_F(FlagTable, FieldLimits) {
  const std::string longFlag = "a" + std::string(100, 'x');
  const std::string longGroup = "Q" + std::string(60, 'q');
  use({"00000001 Game (" + longGroup + ") [" + longFlag + "]"});
  flagTable();
  EXPECT_EQ(out(), line("00000001", "Game ", "", longGroup.substr(0, 51),
                        {{'a', longFlag.substr(0, 79)}}));

  const std::string longName(400, 'n');
  use({"00000001 " + longName + " (J)"});
  flagTable();
  EXPECT_EQ(out(), line("00000001", longName.substr(0, 299), "", "", {}));
}

TEST_F(FlagTable, SnesCrcFieldHasNineCharacters) {
  use({"aB3!z0f1e Game (J) [!]", "0a"}, SystemType::Snes);
  flagTable();
  EXPECT_EQ(out(), line("aB3!z0f1e", "Game ", "J", "", {{'!', "!"}}) + line("0a", "", "", "", {}));
}

}  // namespace
}  // namespace zarn
