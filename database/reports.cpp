#include "database/reports.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/scan_database.h"
#include "platform/path.h"

namespace zarn {

namespace {

const char* noun(const SystemDescriptor& system, bool haveSummary) {
  switch (system.traits().noun) {
    case ReportNoun::Images: return "Images";
    case ReportNoun::ImagesWhenHave: return haveSummary ? "Images" : "ROMS";
    case ReportNoun::Roms: break;
  }
  return "ROMS";
}

bool excluded(const Database& db, const Config& config, int entry) {
  const int g = matchGroup(config, cleanEntryName(db, entry));
  return g >= 0 && !config.groups[g].listMissing;
}

void closeIfOpen(std::FILE* f) {
  if (f) std::fclose(f);
}

}  // namespace

void writeMissReport(const Database& db, const Config& config, const SystemDescriptor& system,
                     const LogOpener& logs, std::FILE* out) {
  const int n = db.size();
  std::vector<bool> listed(n, false);
  int missing = 0, excludedCount = 0;
  for (int i = 0; i < n; ++i) {
    if (db.haveCount[i] != 0) continue;
    if (excluded(db, config, i)) {
      ++excludedCount;
    } else {
      listed[i] = true;
      ++missing;
    }
  }
  char excludedPart[40] = "";
  if (excludedCount > 0) std::snprintf(excludedPart, sizeof excludedPart, " (%d excluded)", excludedCount);

  const std::string missName = system.tagged("Miss");
  std::FILE* miss = logs.open(missName, "w");
  std::FILE* groupInfo = system.is(SystemType::Nintendo64) ? logs.open(missName + "-groupinfo", "w") : nullptr;
  if (!miss) {
    closeIfOpen(groupInfo);
    return;
  }

  char summary[256];
  std::snprintf(summary, sizeof summary, "You are missing %d of %d known %s (%s) %s%s\n\n", missing,
                n - excludedCount, system.displayName, system.version, noun(system, false), excludedPart);
  std::fputs(summary, out);
  std::fprintf(miss, " %s", summary);
  if (groupInfo) std::fprintf(groupInfo, " %s", summary);

  for (int i = 0; i < n; ++i) {
    if (!listed[i]) continue;
    std::fprintf(miss, "%s\n", cleanEntryName(db, i).c_str());
    if (groupInfo) std::fprintf(groupInfo, "%s\n", std::string(entryName(db, i)).c_str());
  }
  std::fclose(miss);
  closeIfOpen(groupInfo);
}

void writeHaveReport(const Database& db, const SystemDescriptor& system, const RunOptions& opt,
                     const LogOpener& logs, const Console& console) {
  const int n = db.size();
  int have = 0;
  for (int i = 0; i < n; ++i) have += db.haveCount[i] != 0;
  if (have == 0) return;

  std::FILE* haveList = logs.open(system.tagged("Have"), "w");
  if (!haveList) return;
  const bool writeDatabase = !opt.noDatabase;

  char summary[256];
  std::snprintf(summary, sizeof summary, "You have %d of %d known %s (%s) %s\n\n", have, n, system.displayName,
                system.version, noun(system, true));
  std::fputs(summary, console.out);
  std::fprintf(haveList, " %s", summary);

  const std::string databaseName = system.databaseFileName();
  if (!writeDatabase) std::fprintf(console.out, "NODB specified, %s NOT updated\n", databaseName.c_str());

  const std::string dupes = system.tagged("Dupes");
  std::FILE* dupesAll = nullptr;
  std::FILE* dupesRun = nullptr;
  bool dupesAllOpened = false, dupesRunOpened = false;
  int duplicates = 0;
  for (int i = 0; i < n; ++i) {
    if (db.haveCount[i] == 0) continue;
    const std::string name = cleanEntryName(db, i);
    std::fprintf(haveList, "%s\n", name.c_str());
    if (db.haveCount[i] > 1) {
      if (!dupesAllOpened) {
        dupesAllOpened = true;
        dupesAll = logs.open(dupes + "G", "w");
      }
      ++duplicates;
      if (dupesAll) std::fprintf(dupesAll, "%s [%ld copies]\n", name.c_str(), long{db.haveCount[i]});
    }
    if (db.foundThisRun[i] > 1) {
      if (!dupesRunOpened) {
        dupesRunOpened = true;
        std::fprintf(console.out, "Multiple copies of the following were found (this session):\n");
        dupesRun = logs.open(dupes + "L", "a");
      }
      std::fprintf(console.out, "%s [%ld copies]\n", name.c_str(), long{db.foundThisRun[i]});
      if (dupesRun) std::fprintf(dupesRun, "%s [%ld copies]\n", name.c_str(), long{db.foundThisRun[i]});
    }
  }
  std::fclose(haveList);
  if (writeDatabase) {
    // The new ZarnGG.db replaces the old one whole.
    const std::vector<uint8_t> database = encodeScanDatabase(db);
    const FsPath path = FsPath::nativeDir(logs.programDirectory).add(databaseName);
    const FsStatus st = logs.disk().replaceAtomically(path.native, database.data(), database.size());
    if (!st.ok())
      std::fprintf(console.err, "Cannot write %s: %s; the previous file is kept\n", path.native.c_str(),
                   st.error ? std::strerror(st.error) : "write failed");
  }
  closeIfOpen(dupesAll);
  closeIfOpen(dupesRun);

  if (duplicates > 0)
    std::fprintf(console.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
}

}  // namespace zarn
