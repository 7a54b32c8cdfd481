// The options record: the switches and values the command-line words set,
// read only once parsing is done.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/system.h"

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
  bool dryRun = false;  // --dry-run, -n: nothing is written

  bool operator==(const RunOptions&) const = default;
};

// Fills the record from the command-line words (without the program name)
// and applies the conflict rules. The refusal of `convert` (types other
// than 0) goes to `out`.
RunOptions parseOptions(const std::vector<std::string>& words, SystemType type, std::FILE* out);

// Number of selected modes, as the driver counts them.
int countModes(const RunOptions& o);

// The words of the usage screen and the manual for a build of `type`: the
// letter words ("sepX" stands for "sep" and any fourth character) and the
// options.
std::vector<std::string> documentedWords(SystemType type);

// A word is accepted when it is a documented word (letters compared
// case-blind; the audit digit and the separator character as typed) or the
// leading part of documented words that sets exactly what one of them sets.
bool acceptedWord(const std::string& word, SystemType type);

// The command line checked before anything else happens.
struct WordCheck {
  std::vector<std::string> unknown;  // refused words, in command-line order
  bool help = false;                 // -h, --help or help
};
WordCheck checkWords(const std::vector<std::string>& words, SystemType type);

}  // namespace zarn
