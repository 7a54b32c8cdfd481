// The options record: the switches and values the command line sets, read
// only once parsing is done.
#pragma once

namespace zarn {

struct RunOptions {
  bool renameMode = false;
  bool moveMode = false;
  bool inplaceMode = false;
  bool listMode = false;
  bool listRecurse = false;
  bool scanMode = false;
  bool scanNewOnly = false;
  bool scanRecurse = false;
  bool auditMode = false;
  bool audit2 = false;
  bool audit3 = false;
  bool audit4 = false;
  bool audit5 = false;
  bool quietMode = false;
  bool noDatabase = false;
  bool force63Mode = false;
  bool separatorGiven = false;
  bool noSeparator = false;
  char separatorChar = ' ';
  bool changesLog = false;
  bool changesAllOps = true;
  bool changesReversed = false;
  bool convertMode = false;
  int exportMode = 0;  // 0 none, 1 export, 2 conflicting words
  bool exportWholeNames = false;
  bool dirsMode = false;
  bool deepMode = false;
  bool copyOutMode = false;
  bool looseSnesMatch = false;
  bool bannerToStdout = false;
};

}  // namespace zarn
