// The parts of a run over a small table of the test's own entry strings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/audit.h"
#include "base/system.h"
#include "database/database.h"
#include "tests/test_run.h"
#include "tests/test_support.h"

namespace zarn::test {

struct SmallTable : ::testing::Test {
  TempDir dir;
  TestRun run{dir.path()};
  RunOptions& opt = run.opt;
  Config& config = run.config;
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  // Entries in table order, for a build of system type `type`.
  void use(std::vector<std::string> entries, SystemType type = SystemType::GameGear) {
    run.useSystem(type);
    texts = std::move(entries);
    pointers.clear();
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    parseTable(run.db, type, std::span<const char* const>(pointers.data(), pointers.size()));
  }

  // The audit, the flag table and the MESS export of the table, to the
  // captured standard output (the export to `to` when given).
  void audit() { auditNames(run.opt, run.db, run.config, run.configSource(), run.out.stream()); }
  void flagTable() { exportFlagTable(run.db, run.system, run.out.stream()); }
  void messExport(std::FILE* to = nullptr) {
    exportMessCrcFile(run.db, run.system, run.opt.exportWholeNames, to ? to : run.out.stream());
  }

  // Standard output written since the last call.
  std::string out() {
    std::string all = run.out.text();
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  size_t seen = 0;
};

}  // namespace zarn::test
