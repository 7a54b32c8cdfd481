// The parts of a run, as the driver would hand them out, for the unit tests
// of the modules that take them: a real disk in a temporary folder whose
// drive root is mapped to another, captured console streams, the Game Gear
// descriptor, the built-in table parsed and the default extensions.
#pragma once

#include <string>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/config.h"
#include "config/log.h"
#include "database/database.h"
#include "tests/test_support.h"

namespace zarn::test {

struct TestRun {
  // Makes `startDir` the current directory; the program directory is
  // `programDir`, or the start directory when empty.
  explicit TestRun(const std::string& startDir, const std::string& programDir = "");

  // Another system type: the descriptor, the table's rules and the default
  // extensions follow it.
  void useSystem(SystemType type);
  ConfigSource configSource() { return ConfigSource{disk, logs.programDirectory, system}; }

  TempDir driveRoot;  // "C:\" and "i:\" land here, never in the real root
  RealDisk disk;
  Capture out, err;
  Console console;
  SystemDescriptor system = kGameGear;
  RunOptions opt;
  LogOpener logs;
  Config config;
  Database db;
  Buffers buffers;
  AppendLog changesLog;
  AppendLog scanLog;
  AppendLog zipLog;
};

}  // namespace zarn::test
