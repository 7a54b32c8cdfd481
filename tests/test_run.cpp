/*
 * Builds the pieces a module under test receives from a run: a real disk under a temporary drive
 * root, captured output and error streams, the GGLog, GGScan and Zarn_ZIP append logs, and the
 * built-in table parsed into db for the system's type, then makes startDir current.
 */
#include "tests/test_run.h"

#include <unistd.h>

#include <stdexcept>

#include "database/builtin_table.h"

namespace zarn::test {

TestRun::TestRun(const std::string& startDir, const std::string& programDir)
    : disk(driveRoot.path()),
      logs(disk, err.stream()),
      changesLog(logs, "GGLog"),
      scanLog(logs, "GGScan"),
      zipLog(logs, "Zarn_ZIP") {
  console.out = out.stream();
  console.err = err.stream();
  logs.startDirectory = startDir;
  logs.programDirectory = programDir.empty() ? startDir + "/" : programDir;
  // The program directory always ends in '/': "/tmp/p" becomes "/tmp/p/".
  if (logs.programDirectory.back() != '/') logs.programDirectory += '/';
  config.extensionList = system.defaultExtensions();
  parseTable(db, system.type, builtinTable());
  // Entered last, after the table is parsed; a failure throws rather than leaving tests in the
  // wrong folder.
  if (::chdir(startDir.c_str()) != 0) throw std::runtime_error("chdir failed");
}

void TestRun::useSystem(SystemType type) {
  system = withSystemType(kGameGear, type);
  db.type = type;
  config.extensionList = system.defaultExtensions();
}

}  // namespace zarn::test
