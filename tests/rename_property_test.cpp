// Nothing a renaming run does may overwrite, lose or duplicate a user's
// file: seeded random collections go through every renaming mode and its
// switches, and the multiset of file contents under the collection folder
// must come out as it went in.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/builtin_table.h"
#include "tests/test_support.h"

namespace zarn::test {
namespace {

// Size of every generated image in bytes.
constexpr size_t kImageSize = 0x8000;

struct Known {
  uint32_t crc;
  std::string name;
};

// Reads each builtin entry as eight hex digits of CRC, one separator character and the name; an
// entry shorter than nine characters or without a hex start would make substr or stoul throw.
std::vector<Known> builtinTable() {
  std::vector<Known> all;
  for (int i = 0; i < kBuiltinEntryCount; ++i) {
    const std::string e = kBuiltinEntries[i];
    all.push_back({static_cast<uint32_t>(std::stoul(e.substr(0, 8), nullptr, 16)), e.substr(9)});
  }
  return all;
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Every regular file under `dir`, bytes only. The program's own logs and
// reports in the top folder are not the user's.
void contents(const std::string& dir, bool top, std::vector<std::string>& out) {
  for (const std::string& name : listNames(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      contents(path, false, out);
      continue;
    }
    const bool own = top && ((name.rfind("GG", 0) == 0 && name.size() > 4 &&
                              name.compare(name.size() - 4, 4, ".txt") == 0) ||
                             name == "Zarn_ZIP.txt");
    if (!own) out.push_back(readFile(path));
  }
}

// Sorting drops names and order, leaving only the contents with their counts, so a file that was
// moved or renamed still matches.
std::vector<std::string> multiset(const std::string& dir) {
  std::vector<std::string> all;
  contents(dir, true, all);
  std::sort(all.begin(), all.end());
  return all;
}

// A random collection in `dir`.
class Collection {
 public:
  Collection(uint32_t seed, const std::string& dir) : rng_(seed), dir_(dir), table_(builtinTable()) {
    // A few known dumps appear over and over; the 61-character name is
    // always among them.
    for (int i = 0; i < 8; ++i) pool_.push_back(table_[pick(table_.size())]);
    for (const Known& k : table_)
      if (k.name.size() > 60) pool_.push_back(k);

    for (int i = 0; i < 14; ++i) file(randomName(), image(pool_[pick(pool_.size())].crc));
    for (int i = 0; i < 3; ++i) {  // pairs named after each other
      const Known& a = pool_[pick(pool_.size())];
      const Known& b = pool_[pick(pool_.size())];
      // Each file of a pair carries the other's image; if a name is already taken, file() drops
      // that write and the pair stays incomplete.
      file(a.name + ".gg", image(b.crc));
      file(b.name + ".gg", image(a.crc));
    }
    for (int i = 0; i < 4; ++i) {  // canonical names in other cases
      const Known& k = pool_[pick(pool_.size())];
      file(upper(k.name) + ".GG", image(k.crc));
      file(k.name + ".Gg", image(k.crc));
    }
    for (int i = 0; i < 5; ++i) file(randomName(), image(unknownCrc()));
    file("notes.txt", "not an image");
    file("tiny.gg", "too short");
    makeDir(dir_ + "/GGRen");
    for (int i = 0; i < 3; ++i) {
      const Known& k = pool_[pick(pool_.size())];
      // The first file placed in GGRen carries a known canonical name but an unknown image, so its
      // name belongs to a different image.
      file("GGRen/" + k.name + ".gg", image(i == 0 ? unknownCrc() : k.crc));
    }
    file("GGRen/" + randomName(), image(pool_[0].crc));
    makeDir(dir_ + "/sub");
    file("sub/" + randomName(), image(pool_[1].crc));
    // A file whose name already starts with the "{Zarn}" prefix that inplace uses for parking.
    file("{Zarn}" + pool_[2].name + ".gg", image(pool_[2].crc));
    for (int i = 0; i < 3; ++i) archive(randomStem() + ".zip", {image(pool_[pick(pool_.size())].crc)});
    archive(randomStem() + ".ZIP", {image(unknownCrc())});
    archive(randomStem() + ".zip", {image(pool_[0].crc), image(pool_[1].crc)});
  }

 private:
  // The range is 0 to n - 1, so n must be at least 1.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Images are cached by CRC, so every copy of a dump is byte-identical and duplicates count as
  // equal in the multiset.
  std::string image(uint32_t crc) {
    auto it = images_.find(crc);
    if (it == images_.end()) it = images_.emplace(crc, bytesOf(imageWithCrc(crc, kImageSize))).first;
    return it->second;
  }
  // Draws until the CRC matches no table entry.
  uint32_t unknownCrc() {
    for (;;) {
      const uint32_t c = static_cast<uint32_t>(rng_());
      if (std::none_of(table_.begin(), table_.end(), [&](const Known& k) { return k.crc == c; })) return c;
    }
  }
  // Changes only ASCII a to z; bytes of UTF-8 names fall outside that range and are kept as they
  // are.
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  }
  std::string randomStem() {
    static const char* const kPieces[] = {"game",       "Game",  "GAME",       "x y",  "two  spaces",
                                          "caf\xc3\xa9", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0",
                                          "\xff\xfe raw", "a.b",   "-dash",      "Aladdin", "aladdin"};
    // The number runs from 0 to 99, so stems can repeat; file() and archive() keep the first file
    // under a name.
    return std::string(kPieces[pick(std::size(kPieces))]) + std::to_string(pick(100));
  }
  std::string randomName() {
    // ".gg" appears twice so that it is drawn more often; the empty entry gives a name without an
    // extension.
    static const char* const kExt[] = {".gg", ".GG", ".Gg", ".gg", ""};
    return randomStem() + kExt[pick(std::size(kExt))];
  }
  void file(const std::string& name, const std::string& bytes) {
    if (!taken_.insert(name).second) return;  // one file per name
    writeFile(dir_ + "/" + name, bytes);
  }
  void archive(const std::string& name, const std::vector<std::string>& members) {
    if (!taken_.insert(name).second) return;
    TempDir staging;
    std::string list;
    for (size_t i = 0; i < members.size(); ++i) {
      const std::string member = "m" + std::to_string(i) + ".gg";
      writeFile(staging / member, members[i]);
      list += " '" + member + "'";
    }
    // The archive is built under a fixed name in `staging` and copied afterwards, so the random
    // name never appears in the shell command.
    const std::string cmd = "cd '" + staging.path() + "' && zip -q -X 'out.zip'" + list;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    writeFile(dir_ + "/" + name, readFile(staging / "out.zip"));
  }

  std::mt19937 rng_;
  std::string dir_;
  std::vector<Known> table_, pool_;
  std::map<uint32_t, std::string> images_;
  std::set<std::string> taken_;
};

// Every renaming mode with its switches, plus two list runs that must move nothing.
const std::vector<std::vector<std::string>> kRuns = {
    {"rename"},
    {"rename", "sep_"},
    {"rename", "nosep", "changes"},
    {"rename", "force63"},
    {"rename", "dirs"},
    {"rename", "dirs", "force63", "sep-", "changesnew"},
    {"move"},
    {"move", "dirs", "quiet"},
    {"inplace"},
    {"inplace", "sep_", "changes"},
    {"inplace", "nosep", "force63"},
    {"list", "changes"},
    {"list", "dirs"},
};

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += w + " ";
  return s;
}

TEST(RenameProperty, NothingIsOverwrittenLostOrDuplicated) {
  TempDir program;
  writeFile(program / "ZarnInfo.cfg",
            "[GG]\n"
            "(J):Japan\\;jgg\n"
            "(UE)*[!]:USA\\Verified\\\n"
            "(E):Europe\n"
            "Sonic:Sega\\Sonic\\\n"
            "(UE):usa\\\n");
  // A fixed seed makes the choice of second run repeat from one test run to the next.
  std::mt19937 pickRun(7);
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    TempDir master;
    // The temporary object is built only to write the collection into `master`.
    Collection(seed, master.path());
    const std::vector<std::string> before = multiset(master.path());
    // Guards against a collection shrunk by name collisions, which would weaken the check.
    ASSERT_GT(before.size(), 35u) << seed;
    for (const auto& first : kRuns) {
      TempDir work;
      // The trailing "/." makes cp -a copy the folder's contents, hidden entries included, into
      // `work`.
      const std::string copy = "cp -a '" + master.path() + "/.' '" + work.path() + "/'";
      ASSERT_EQ(std::system(copy.c_str()), 0);
      // The first run, then another on what it left.
      const auto& second = kRuns[std::uniform_int_distribution<size_t>(0, kRuns.size() - 1)(pickRun)];
      for (const auto* words : {&first, &second}) {
        RunResult r = runProgram(program.path(), work.path(), *words);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + joined(first) + "then " + joined(*words));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // The contents are compared after each of the two runs, so the second run must preserve
        // what the first left behind.
        ASSERT_TRUE(multiset(work.path()) == before) << r.out << r.err;
        EXPECT_EQ(r.err.find("Cannot move"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::test
