// ZarnGG: audits, names and sorts a collection of Game Gear cartridge images.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  zarn::RealDisk disk;
  zarn::RunContext ctx(disk);
  try {
    const std::vector<std::string> words(argv + 1, argv + argc);
    zarn::runZarn(ctx, words);
  } catch (const std::exception& e) {
    ctx.closeKeptLogs();
    std::fprintf(stderr, "%s: run stopped: %s\n", ctx.system.programName, e.what());
  } catch (...) {
    ctx.closeKeptLogs();
    std::fprintf(stderr, "%s: run stopped by an unknown error\n", ctx.system.programName);
  }
  return 0;
}
