/*
 * Builds the end-of-run text reports from the table's per-entry counters. writeMissReport finds
 * the entries with no copy and sets apart those whose group rule turns listing off. It writes the
 * miss list, a stored-name twin for type 3 and, for a DAT table, a fixdat driven by the same
 * listed flags. writeHaveReport writes the have list, and only once that file has its place does
 * it print and write the duplicate reports and replace the state file whole. Both size their text
 * exactly before filling it, and both stop early when their list file cannot be placed.
 */
#include "database/reports.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/fixdat.h"
#include "database/scan_database.h"
#include "platform/path.h"

namespace zarn {

namespace {

// Picks the word that ends each summary: ImagesWhenHave says ROMS in the miss line and Images in
// the have line, and Roms falls through to ROMS.
const char* noun(const SystemDescriptor& system, bool haveSummary) {
  switch (system.traits().noun) {
    case ReportNoun::Images: return "Images";
    case ReportNoun::ImagesWhenHave: return haveSummary ? "Images" : "ROMS";
    case ReportNoun::Roms: break;
  }
  return "ROMS";
}

// An entry is excluded only when its clean name matches a group whose listMissing is false; a name
// that matches no group (g below 0) is never excluded.
bool excluded(const Database& db, const Config& config, int entry) {
  const int g = matchGroup(config, cleanEntryName(db, entry));
  return g >= 0 && !config.groups[g].listMissing;
}

}  // namespace

void writeMissReport(const Database& db, const Config& config, const SystemDescriptor& system,
                     const LogOpener& logs, std::FILE* out) {
  const int n = db.size();
  std::vector<bool> listed(n, false);
  int missing = 0, excludedCount = 0;
  for (int i = 0; i < n; ++i) {
    // An entry with any copy is neither missing nor excluded, even when its group is marked N.
    if (db.tallies.haveCount[i] != 0) continue;
    if (excluded(db, config, i)) {
      ++excludedCount;
    } else {
      listed[i] = true;
      ++missing;
    }
  }
  // Forty bytes leave room for the parenthesised text with any int count.
  char excludedPart[40] = "";
  if (excludedCount > 0) std::snprintf(excludedPart, sizeof excludedPart, " (%d excluded)", excludedCount);

  const std::string name = tableName(db, system), version = tableVersion(db, system);
  // The known total leaves excluded entries out: with 434 entries, 14 of them excluded and none
  // found, the line reads missing 420 of 420 (14 excluded).
  const std::string summary = format("You are missing %d of %d known %s (%s) %s%s\n\n", missing, n - excludedCount,
                                     name.c_str(), version.c_str(), noun(system, false), excludedPart);
  // The miss list names entries as reports show them; its group-info twin
  // (type 3) keeps their groups.
  const bool groupInfo = system.is(SystemType::Nintendo64);
  // Its exact room first: a text that grows by doubling holds its old and
  // new copies at once, which a large table would feel.
  size_t bytes = summary.size() + 1;
  for (int i = 0; i < n; ++i)
    if (listed[i]) bytes += cleanEntryName(db, i).size() + 1;
  std::string missText;
  missText.reserve(bytes);
  missText = " " + summary;
  // The group-info text starts from the same spaced summary, copied before any name is added.
  std::string groupText = groupInfo ? missText : "";
  for (int i = 0; i < n; ++i) {
    if (!listed[i]) continue;
    missText += cleanEntryName(db, i) + "\n";
    if (groupInfo) groupText += std::string(entryName(db, i)) + "\n";
  }
  const std::string missName = system.tagged("Miss");
  // When the miss list has no place, the summary is not printed and neither the group-info list
  // nor the fixdat is written.
  if (logs.replace(missName, missText) == LogOpener::Replaced::NoPlace) return;
  // Swapping with an empty string releases the buffer, which clear() would keep.
  std::string().swap(missText);  // its memory is free for the fixdat
  std::fputs(summary.c_str(), out);
  // Named from the miss list's tag plus -groupinfo; it holds the stored names, which keep their
  // <...> and {...} groups.
  if (groupInfo) logs.replace(missName + "-groupinfo", groupText);
  // Against a DAT, the missing entries also go out as a DAT.
  if (db.dat)
    logs.replaceFrom(
        missName + ".dat", [&](const Disk::PieceWriter& write) { writeFixdat(db, system, listed, write); }, ".dat");
}

void writeHaveReport(const Database& db, const SystemDescriptor& system, const RunOptions& opt,
                     const LogOpener& logs, const Console& console) {
  const int n = db.size();
  int have = 0;
  for (int i = 0; i < n; ++i) have += db.tallies.haveCount[i] != 0;
  // With no copy at all nothing is written: no have list is created, and the state file and both
  // duplicate lists stay as they were.
  if (have == 0) return;

  const std::string summary = format("You have %d of %d known %s (%s) %s\n\n", have, n,
                                     tableName(db, system).c_str(), tableVersion(db, system).c_str(),
                                     noun(system, true));
  size_t bytes = summary.size() + 1;
  for (int i = 0; i < n; ++i)
    if (db.tallies.haveCount[i] != 0) bytes += cleanEntryName(db, i).size() + 1;
  std::string haveText;
  haveText.reserve(bytes);
  // The leading space lets readHaveList skip this summary when the list is read back, since it
  // skips lines whose first byte is 32 or lower.
  haveText = " " + summary;
  for (int i = 0; i < n; ++i)
    if (db.tallies.haveCount[i] != 0) haveText += cleanEntryName(db, i) + "\n";
  // ZarnGG.db is written only once the have list has its place.
  if (logs.replace(system.tagged("Have"), haveText) == LogOpener::Replaced::NoPlace) return;
  std::fputs(summary.c_str(), console.out);
  // NODB keeps the old state file, but the duplicate reports are still written.
  const bool writeDatabase = !opt.noDatabase;
  const std::string databaseName = stateFileName(db, system);
  if (!writeDatabase) std::fprintf(console.out, "NODB specified, %s NOT updated\n", databaseName.c_str());

  const std::string dupes = system.tagged("Dupes");
  std::string dupesAll;  // GGDupesG.txt, rewritten when there are duplicates
  // The session duplicate list is appended to, and it is opened only when the first entry found
  // more than once this run appears.
  AppendLog dupesRun(logs, dupes + "L");
  bool runHeading = false;
  int duplicates = 0;
  for (int i = 0; i < n; ++i) {
    if (db.tallies.haveCount[i] == 0) continue;
    const std::string name = cleanEntryName(db, i);
    // haveCount includes copies from earlier runs: an entry with 3 overall and 2 found this run
    // goes into the total list as 3 copies and into the session list as 2.
    if (db.tallies.haveCount[i] > 1) {
      ++duplicates;
      dupesAll += format("%s [%ld copies]\n", name.c_str(), long{db.tallies.haveCount[i]});
    }
    if (db.tallies.foundThisRun[i] > 1) {
      if (!runHeading) {
        runHeading = true;
        std::fprintf(console.out, "Multiple copies of the following were found (this session):\n");
        dupesRun.open();
      }
      const std::string line = format("%s [%ld copies]\n", name.c_str(), long{db.tallies.foundThisRun[i]});
      std::fputs(line.c_str(), console.out);
      dupesRun.write(line);
    }
  }
  if (writeDatabase) {
    // The new ZarnGG.db replaces the old one whole.
    const std::vector<uint8_t> database = encodeScanDatabase(db);
    // The state file goes to the program directory, not the start directory where the reports go.
    const FsPath path = FsPath::nativeDir(logs.programDirectory).add(databaseName);
    // On failure only an error is printed; the total duplicate list below is still written.
    const FsStatus st = logs.disk().replaceAtomically(path.native, database.data(), database.size());
    if (!st.ok())
      std::fprintf(console.err, "Cannot write %s: %s; the previous file is kept\n", path.native.c_str(),
                   st.error ? describeError(st.error).c_str() : "write failed");
  }
  // With no duplicates the total list is left untouched rather than emptied.
  if (duplicates > 0) logs.replace(dupes + "G", dupesAll);
  dupesRun.close();

  if (duplicates > 0)
    std::fprintf(console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
}

}  // namespace zarn
