// Loads a generated DAT of 100,000 entries (Logiqx and clrmamepro) into a
// table, as a run with a DAT= line does, and looks CRCs up in it: prints
// the best load time of a few and the cost of a lookup against the built-in
// table's. Figures only; no test.
//   dat_bench [ENTRIES]
#include <expat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "database/builtin_table.h"
#include "database/dat_table.h"
#include "database/database.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since t0, as a double.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Multiplying by an odd constant is one-to-one modulo 2^32, so distinct indices give distinct CRC
// values.
uint32_t crcOf(int i) { return static_cast<uint32_t>(i) * 2654435761u; }

// Logiqx XML: a header, then one game per entry with one rom whose crc is eight hex digits; md5
// and sha1 are the same for every entry.
std::string logiqx(int n) {
  std::string s = "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Bench</name>\n\t\t<version>1</version>\n"
                  "\t</header>\n";
  char line[512];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line,
                  "\t<game name=\"Bench Game %d (1995)(Publisher)(US)\">\n\t\t<description>Bench Game %d (1995)"
                  "(Publisher)(US)</description>\n\t\t<rom name=\"Bench Game %d (1995)(Publisher)(US).gg\" "
                  "size=\"262144\" crc=\"%08x\" md5=\"0123456789abcdef0123456789abcdef\" "
                  "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n\t</game>\n",
                  i, i, i, crcOf(i));
    s += line;
  }
  return s + "</datafile>\n";
}

// The same entries in clrmamepro's parenthesised form: a header block, then one game block per
// entry with its rom on one line.
std::string clrmamepro(int n) {
  std::string s = "clrmamepro (\n\tname \"Bench\"\n\tversion 1\n)\n";
  char line[512];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line,
                  "game (\n\tname \"Bench Game %d (1995)(Publisher)(US)\"\n\tdescription \"Bench Game %d\"\n"
                  "\trom ( name \"Bench Game %d.gg\" size 262144 crc %08x md5 0123456789abcdef0123456789abcdef "
                  "sha1 0123456789abcdef0123456789abcdef01234567 )\n)\n",
                  i, i, i, crcOf(i));
    s += line;
  }
  return s;
}

// expat over the same text without a handler: the floor of the Logiqx load.
double expatAlone(const std::string& text) {
  // Best of five rounds, as for the table load.
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    XML_Parser p = XML_ParserCreate(nullptr);
    // The text goes in 64 KiB pieces, none marked final, and the empty call after the loop ends
    // the document.
    for (size_t at = 0; at < text.size(); at += 1 << 16)
      XML_Parse(p, text.data() + at, static_cast<int>(std::min<size_t>(1 << 16, text.size() - at)), XML_FALSE);
    XML_Parse(p, "", 0, XML_TRUE);
    XML_ParserFree(p);
    best = std::min(best, since(t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // mkdtemp replaces the XXXXXX in place, and the directory path lives in this array.
  char dir[] = "/tmp/zarn-dat-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  zarn::RealDisk disk;
  std::printf("DAT of %d entries\n", n);
  // Both texts are built before the loop, so the time to generate them is not counted in any load.
  for (const auto& [label, text] : {std::pair<const char*, std::string>{"Logiqx", logiqx(n)},
                                    std::pair<const char*, std::string>{"clrmamepro", clrmamepro(n)}}) {
    const std::string path = std::string(dir) + "/bench.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    double best = 1e9;
    zarn::DatTableLoad load;
    // Each of the five rounds loads the same file afresh; `load` keeps the last result for the
    // checks below.
    for (int round = 0; round < 5; ++round) {
      const auto t0 = Clock::now();
      load = zarn::loadDatTable(disk, path, path, zarn::SystemType::GameGear);
      best = std::min(best, since(t0));
    }
    // A null table means the load failed, and its failure text is printed.
    if (!load.table) {
      std::printf("%s: %s\n", label, load.failure.c_str());
      return 1;
    }
    std::printf("  %-10s %6.1f MB  load %6.1f ms (best of 5), %zu entries, %zu bytes of text\n", label,
                text.size() / 1e6, best * 1e3, load.table->entries.size(), load.table->text.size());
    // Only the Logiqx text starts with '<', so the expat-only figure is printed for it alone.
    if (text[0] == '<') std::printf("  %-10s %6s     expat alone, no handler: %6.1f ms\n", "", "", expatAlone(text) * 1e3);
    std::remove(path.c_str());
  }

  // Lookups: a known CRC text and an unknown value, per image, against the
  // DAT's table and the built-in one.
  zarn::Database dat, builtin;
  {
    // The file is written again because the loop above removed it.
    const std::string path = std::string(dir) + "/bench.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::string text = logiqx(n);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The loaded table is handed straight to the DAT database for Game Gear.
    zarn::useDatTable(dat, zarn::SystemType::GameGear,
                      zarn::loadDatTable(disk, path, path, zarn::SystemType::GameGear).table);
    std::remove(path.c_str());
  }
  // The built-in table is parsed into a second database, so both are searched the same way.
  zarn::parseTable(builtin, zarn::SystemType::GameGear, zarn::builtinTable());
  constexpr int kLookups = 1000000;
  for (const auto& [label, db] : {std::pair<const char*, zarn::Database*>{"DAT", &dat}, {"built-in", &builtin}}) {
    long found = 0;
    char text[9];
    const auto t0 = Clock::now();
    for (int i = 0; i < kLookups; ++i) {
      // Eight hex digits and a terminator fill the nine bytes; i % n cycles through the CRCs the
      // DAT holds.
      std::snprintf(text, sizeof text, "%08x", crcOf(i % n));
      found += zarn::lookupCrcText(*db, text, 0) >= 0;
      // An XORed value takes the path of a CRC that is not in the table, though a match is still
      // counted if one happens.
      found += zarn::lookupCrc(*db, crcOf(i) ^ 0x5a5a5a5a) >= 0;
    }
    // Each loop pass makes two lookups, one known CRC text and one value, and the time is divided
    // per pass.
    std::printf("  lookups against the %-8s table (%6d entries): %5.0f ns an image (%ld found)\n", label, db->size(),
                since(t0) * 1e9 / kLookups, found);
  }
  // rmdir succeeds only on an empty directory, and both bench.dat files have already been removed.
  rmdir(dir);
  return 0;
}
