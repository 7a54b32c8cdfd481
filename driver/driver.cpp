#include "driver/driver.h"

#include <cstdlib>
#include <cstring>

#include "audit/audit.h"
#include "config/config.h"
#include "database/builtin_table.h"
#include "database/database.h"
#include "database/reports.h"
#include "scan/walk.h"

namespace zarn {

namespace {

void closeKeptLogs(RunContext& ctx) {
  for (std::FILE** f : {&ctx.changesLog, &ctx.scanLog, &ctx.zipLog}) {
    if (*f) std::fclose(*f);
    *f = nullptr;
  }
}

void scanRun(RunContext& ctx) {
  ctx.image.prepare();
  if (ctx.image.data) ctx.workBuffer.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
  if (ctx.opt.listMode) ctx.opt.renameMode = true;
  if (ctx.image.data && ctx.workBuffer) {
    std::fprintf(ctx.out, "Scanning .\\*%s\n", ctx.extensionList.c_str());
    walkDirectory(ctx, ".");
    if (ctx.secondPassWanted) {
      ctx.disk.changeDirectory(ctx.startDirectory);
      ctx.secondPass = true;
      walkDirectory(ctx, ".");
    }
    closeKeptLogs(ctx);
  }
  ctx.image.release();
  ctx.workBuffer.reset();
  if (ctx.opt.renameMode) {
    writeMissReport(ctx);
    writeHaveReport(ctx);
  }
}

}  // namespace

void runZarn(RunContext& ctx, const std::vector<std::string>& words) {
  // The words are parsed into a buffer first: an export run sends every
  // message but the export itself to standard error.
  char* parseText = nullptr;
  size_t parseSize = 0;
  std::FILE* parseOut = open_memstream(&parseText, &parseSize);
  ctx.opt = parseOptions(words, ctx.system.systemType, parseOut ? parseOut : ctx.out);
  if (parseOut) std::fclose(parseOut);
  const int modes = countModes(ctx.opt);
  if (modes == 1 && ctx.opt.exportMode == 1) ctx.out = ctx.err;
  if (parseText) {
    std::fputs(parseText, ctx.out);
    std::free(parseText);
  }

  if (modes == 0) {
    ctx.opt.bannerToStdout = true;
    showUsage(ctx);
    parseTable(ctx, std::span<const char* const>(kBuiltinEntries, kBuiltinEntryCount));
    printDatabaseStats(ctx);
    return;
  }
  if (modes > 1) {
    showUsage(ctx);
    std::fprintf(ctx.err, "Cannot use more than one of scan,list,rename\n");
    std::fprintf(ctx.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
    return;
  }
  printBanner(ctx, ctx.opt.bannerToStdout ? ctx.out : ctx.err);
  ctx.startDirectory = ctx.disk.currentDirectory();
  ctx.programDirectory = ctx.disk.executableDirectory();
  loadConfig(ctx);
  if (!loadDatabase(ctx)) {
    std::fprintf(ctx.out, "Database format error detected\n");
    ctx.disk.changeDirectory(ctx.startDirectory);
    return;
  }
  printDatabaseStats(ctx);
  if (ctx.opt.exportMode)
    exportMessCrcFile(ctx);
  else if (ctx.opt.auditMode)
    auditNames(ctx);
  else
    scanRun(ctx);
  ctx.disk.changeDirectory(ctx.startDirectory);
}

}  // namespace zarn
