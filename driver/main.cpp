// ZarnGG: audits, names and sorts a collection of Game Gear cartridge images.
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  zarn::RealDisk disk;
  zarn::RunContext ctx(disk);
  std::vector<std::string> words(argv + 1, argv + argc);
  zarn::runZarn(ctx, words);
  return 0;
}
