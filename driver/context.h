// The run context: what one run owns, held by the driver. The modules
// below it are handed the parts they use.
#pragma once

#include <cstdio>

#include "base/console.h"
#include "base/image.h"
#include "base/options.h"
#include "base/system.h"
#include "config/config.h"
#include "config/log.h"
#include "database/database.h"
#include "platform/disk.h"

namespace zarn {

struct RunContext {
  explicit RunContext(Disk& d, const SystemDescriptor& s = kGameGear)
      : system(s),
        disk(d),
        logs(d, stderr),
        changesLog(logs, s.tagged("Log")),
        scanLog(logs, s.tagged("Scan")),
        zipLog(logs, "Zarn_ZIP") {}

  SystemDescriptor system;
  RunOptions opt;
  Disk& disk;

  // Console. In export runs the driver points `console.out` at standard
  // error, and the export alone writes to `exportOut`.
  Console console;
  std::FILE* exportOut = stdout;
  std::FILE* in = stdin;  // the usage screen's pause

  LogOpener logs;  // holds the start and program directories
  Config config;
  Database db;
  Buffers buffers;

  // Logs kept open for the walk; the driver closes them after it.
  AppendLog changesLog;
  AppendLog scanLog;
  AppendLog zipLog;

  ConfigSource configSource() const { return ConfigSource{disk, logs.programDirectory, system}; }
  void closeKeptLogs() {
    changesLog.close();
    scanLog.close();
    zipLog.close();
  }
};

}  // namespace zarn
