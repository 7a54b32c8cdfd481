/*
 * Runs one pass of the program from parsed command words. runZarn parses the options into a memory
 * buffer and prints them once it knows whether this is an export run, which sends every message
 * but the export to standard error. Runs with no mode or with conflicting modes show usage and
 * stop. A valid run loads the config, then an optional DAT, then the database, and dispatches to
 * export, audit or walkRun. walkRun allocates the scan buffers, walks the start directory with the
 * handler that matches the mode, and in rename mode writes the miss and have reports.
 */
#include "driver/driver.h"

#include <cstdlib>
#include <cstring>

#include "audit/audit.h"
#include "database/builtin_table.h"
#include "database/dat_table.h"
#include "database/reports.h"
#include "database/scan_database.h"
#include "platform/console.h"
#include "rename/engine.h"
#include "scan/listing.h"
#include "scan/scanner.h"

namespace zarn {

namespace {

// Every mode but audit and export walks the start directory.
void walkRun(RunContext& ctx) {
  RunOptions& opt = ctx.opt;
  Buffers& buffers = ctx.buffers;
  buffers.image.prepare();
  // The work buffer is only allocated once the image buffer exists; if either allocation fails the
  // walk is skipped.
  if (buffers.image.data) buffers.work.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
  // This must come before the handler choice below, so that list mode is served by the rename
  // engine.
  if (opt.listMode) opt.renameMode = true;
  if (buffers.image.data && buffers.work) {
    std::fprintf(ctx.console.out, "Scanning .\\*%s\n", ctx.config.extensionList.c_str());
    RenameEngine engine(opt, ctx.system, ctx.disk, ctx.console, ctx.db, ctx.config, ctx.changesLog);
    ScanListing listing(opt, ctx.system, ctx.db, ctx.disk, ctx.console, ctx.scanLog);
    // Rename takes precedence over scan; with neither mode set the scanner walks with a null
    // handler.
    ImageHandler* handler = opt.renameMode ? static_cast<ImageHandler*>(&engine)
                            : opt.scanMode ? static_cast<ImageHandler*>(&listing)
                                           : nullptr;
    Scanner scanner(opt, ctx.system, ctx.disk, ctx.console, ctx.db, ctx.config.extensionList, buffers,
                    ctx.zipLog, handler);
    scanner.walk();
    if (engine.secondPassWanted()) {
      // The second walk begins from the start directory, like the first.
      ctx.disk.changeDirectory(ctx.logs.startDirectory);
      engine.secondPass = true;
      scanner.walk(true);
    }
    ctx.closeKeptLogs();
  }
  buffers.image.release();
  buffers.work.reset();
  // These reports are written even when the buffers could not be allocated and nothing was walked.
  if (opt.renameMode) {
    writeMissReport(ctx.db, ctx.config, ctx.system, ctx.logs, ctx.console.out);
    writeHaveReport(ctx.db, ctx.system, opt, ctx.logs, ctx.console);
  }
}

}  // namespace

int runZarn(RunContext& ctx, const std::vector<std::string>& words) {
  Console& console = ctx.console;
  ctx.logs.setErr(console.err);
  // The words are parsed into a buffer first: an export run sends every
  // message but the export itself to standard error.
  MemoryStream parseOut;
  // If the memory stream could not be opened, messages go straight to the console.
  ctx.opt = parseOptions(words, ctx.system.type, parseOut.stream() ? parseOut.stream() : console.out);
  const std::string parseText = parseOut.take();
  const int modes = countModes(ctx.opt);
  // The redirect happens before the buffered text is printed, so that text also goes to standard
  // error.
  if (modes == 1 && ctx.opt.exportMode == 1) console.out = console.err;
  std::fputs(parseText.c_str(), console.out);

  if (modes == 0) {
    ctx.opt.bannerToStdout = true;
    showUsage(ctx.system, ctx.opt.bannerToStdout, console, ctx.in);
    parseTable(ctx.db, ctx.system.type, builtinTable());
    printDatabaseStats(ctx.db, console.out);
    return 0;
  }
  if (modes > 1) {
    showUsage(ctx.system, ctx.opt.bannerToStdout, console, ctx.in);
    std::fprintf(console.err, "Cannot use more than one of scan,list,rename\n");
    std::fprintf(console.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
    return 0;
  }
  printBanner(ctx.system, ctx.opt.bannerToStdout ? console.out : console.err);
  ctx.logs.startDirectory = ctx.disk.currentDirectory();
  ctx.logs.programDirectory = ctx.disk.executableDirectory();
  loadConfig(ctx.config, ctx.configSource(), console.out);
  // The key is copied into the database before loadDatabase reads it.
  ctx.db.xorKey = ctx.config.xorKey;
  // A DAT takes the built-in table's place; one that cannot be read ends
  // the run before anything is walked, moved or written.
  std::shared_ptr<const DatTable> dat;
  if (!ctx.config.datFile.empty()) {
    const FsPath path = datPath(ctx.config, ctx.logs.programDirectory);
    DatTableLoad load = loadDatTable(ctx.disk, path.native, path.native, ctx.system.type);
    if (!load.table) {
      std::fprintf(console.err, "%s\n", load.failure.c_str());
      // An unreadable DAT is the only path that returns 1.
      return 1;
    }
    for (const std::string& line : leftOutLines(*load.table)) std::fprintf(console.out, "%s\n", line.c_str());
    dat = std::move(load.table);
  }
  loadDatabase(ctx.db, ctx.system, ctx.opt, ctx.logs, console.out, std::move(dat));
  if (!ctx.opt.exportMode) printDatabaseStats(ctx.db, console.out);
  if (ctx.opt.exportMode) {
    exportMessCrcFile(ctx.db, ctx.system, ctx.opt.exportWholeNames, ctx.exportOut);
  } else if (ctx.opt.auditMode) {
    const ConfigSource source = ctx.configSource();
    auditNames(ctx.opt, ctx.db, ctx.config, source, console.out);
  } else {
    walkRun(ctx);
  }
  ctx.disk.changeDirectory(ctx.logs.startDirectory);
  return 0;
}

}  // namespace zarn
