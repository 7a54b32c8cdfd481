// ZarnGG: audits, names and sorts a collection of Game Gear cartridge images.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"

// Drive prefixes land under the user's home directory (or "/"), and the export shares guarded
// standard output with the console, so a closed pipe never ends the run.
int main(int argc, char** argv) {
  zarn::RealDisk disk(zarn::homeDriveRoot());
  zarn::RunContext ctx(disk);
  const zarn::ConsoleStreams console = zarn::guardedConsoleStreams();
  ctx.console.out = ctx.exportOut = console.out;
  ctx.console.err = console.err;
  int status = 0;
  try {
    const std::vector<std::string> words(argv + 1, argv + argc);
    status = zarn::runZarn(ctx, words);
  } catch (const std::exception& e) {
    // The logs the context keeps open are closed before the message is printed.
    ctx.closeKeptLogs();
    std::fprintf(console.err, "%s: run stopped: %s\n", ctx.system.programName, e.what());
  } catch (...) {
    ctx.closeKeptLogs();
    std::fprintf(console.err, "%s: run stopped by an unknown error\n", ctx.system.programName);
  }
  // Standard output is block-buffered when it is not a terminal, so pending text is written here
  // before main returns.
  std::fflush(console.out);
  std::fflush(console.err);
  return status;
}
