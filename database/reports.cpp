#include "database/reports.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/log.h"
#include "database/database.h"
#include "database/scan_database.h"
#include "platform/path.h"

namespace zarn {

namespace {

bool imagesNoun(int type, bool haveSummary) {
  switch (type) {
    case 13: case 16: case 17: case 25: case 26: return true;
    case 22: return haveSummary;
    default: return false;
  }
}

const char* noun(const RunContext& ctx, bool haveSummary) {
  return imagesNoun(ctx.system.systemType, haveSummary) ? "Images" : "ROMS";
}

// Missing entries of a group marked N are counted apart, not listed.
bool excluded(const RunContext& ctx, int entry) {
  const int g = matchGroup(ctx, entry);
  return g >= 0 && !ctx.groups[g].listMissing;
}

void closeIfOpen(std::FILE* f) {
  if (f) std::fclose(f);
}

}  // namespace

void writeMissReport(RunContext& ctx) {
  const int n = ctx.db.size();
  std::vector<bool> listed(n, false);
  int missing = 0, excludedCount = 0;
  for (int i = 0; i < n; ++i) {
    if (ctx.db.haveCount[i] != 0) continue;
    if (excluded(ctx, i)) {
      ++excludedCount;
    } else {
      listed[i] = true;
      ++missing;
    }
  }
  char excludedPart[40] = "";
  if (excludedCount > 0) std::snprintf(excludedPart, sizeof excludedPart, " (%d excluded)", excludedCount);

  const std::string missName = ctx.system.tagged("Miss");
  std::FILE* miss = openLog(ctx, missName, "w");
  std::FILE* groupInfo = ctx.system.systemType == 3 ? openLog(ctx, missName + "-groupinfo", "w") : nullptr;
  if (!miss) {
    closeIfOpen(groupInfo);
    return;
  }

  char summary[256];
  std::snprintf(summary, sizeof summary, "You are missing %d of %d known %s (%s) %s%s\n\n", missing,
                n - excludedCount, ctx.system.displayName, ctx.system.version, noun(ctx, false),
                excludedPart);
  std::fputs(summary, ctx.out);
  std::fprintf(miss, " %s", summary);
  if (groupInfo) std::fprintf(groupInfo, " %s", summary);

  for (int i = 0; i < n; ++i) {
    if (!listed[i]) continue;
    std::fprintf(miss, "%s\n", cleanEntryName(ctx, i).c_str());
    if (groupInfo) std::fprintf(groupInfo, "%s\n", std::string(entryName(ctx, i)).c_str());
  }
  std::fclose(miss);
  closeIfOpen(groupInfo);
}

void writeHaveReport(RunContext& ctx) {
  const Database& db = ctx.db;
  const int n = db.size();
  int have = 0;
  for (int i = 0; i < n; ++i) have += db.haveCount[i] != 0;
  if (have == 0) return;

  std::FILE* haveList = openLog(ctx, ctx.system.tagged("Have"), "w");
  if (!haveList) return;
  // The new ZarnGG.db is built in memory and replaces the old one whole.
  const bool writeDatabase = !ctx.opt.noDatabase;
  std::vector<uint8_t> database;

  char summary[256];
  std::snprintf(summary, sizeof summary, "You have %d of %d known %s (%s) %s\n\n", have, n,
                ctx.system.displayName, ctx.system.version, noun(ctx, true));
  std::fputs(summary, ctx.out);
  std::fprintf(haveList, " %s", summary);

  const std::string databaseName = scanDatabaseName(ctx);
  if (!writeDatabase) std::fprintf(ctx.out, "NODB specified, %s NOT updated\n", databaseName.c_str());

  const std::string dupes = ctx.system.tagged("Dupes");
  std::FILE* dupesAll = nullptr;
  std::FILE* dupesRun = nullptr;
  bool dupesAllOpened = false, dupesRunOpened = false;
  int duplicates = 0;
  for (int i = 0; i < n; ++i) {
    if (db.haveCount[i] == 0) continue;
    const std::string name = cleanEntryName(ctx, i);
    std::fprintf(haveList, "%s\n", name.c_str());
    if (writeDatabase) {
      if (database.empty()) appendScanDatabaseHeader(ctx, database);
      appendScanDatabaseRecord(ctx, i, database);
    }
    if (db.haveCount[i] > 1) {
      if (!dupesAllOpened) {
        dupesAllOpened = true;
        dupesAll = openLog(ctx, dupes + "G", "w");
      }
      ++duplicates;
      if (dupesAll) std::fprintf(dupesAll, "%s [%ld copies]\n", name.c_str(), long{db.haveCount[i]});
    }
    if (db.foundThisRun[i] > 1) {
      if (!dupesRunOpened) {
        dupesRunOpened = true;
        std::fprintf(ctx.out, "Multiple copies of the following were found (this session):\n");
        dupesRun = openLog(ctx, dupes + "L", "a");
      }
      std::fprintf(ctx.out, "%s [%ld copies]\n", name.c_str(), long{db.foundThisRun[i]});
      if (dupesRun) std::fprintf(dupesRun, "%s [%ld copies]\n", name.c_str(), long{db.foundThisRun[i]});
    }
  }
  std::fclose(haveList);
  if (writeDatabase) {
    const FsPath path = FsPath::nativeDir(ctx.programDirectory).add(databaseName);
    const FsStatus st = ctx.disk.replaceAtomically(path.native, database.data(), database.size());
    if (!st.ok())
      std::fprintf(ctx.err, "Cannot write %s: %s; the previous file is kept\n", path.native.c_str(),
                   st.error ? std::strerror(st.error) : "write failed");
  }
  closeIfOpen(dupesAll);
  closeIfOpen(dupesRun);

  if (duplicates > 0)
    std::fprintf(ctx.out, "%d duplicates in total were found (previous + this session)\n", duplicates);
}

}  // namespace zarn
