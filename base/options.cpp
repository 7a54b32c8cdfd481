#include "base/options.h"

#include "platform/ascii.h"

namespace zarn {

namespace {

// Character at 1-based position `pos`, upper-cased; 0 past the end.
char up(const std::string& w, size_t pos) {
  if (pos == 0 || pos > w.size()) return 0;
  return upperAscii(w[pos - 1]);
}
// Character at 1-based position `pos` as typed; 0 past the end.
char raw(const std::string& w, size_t pos) { return pos == 0 || pos > w.size() ? 0 : w[pos - 1]; }

void applyWord(const std::string& w, SystemType type, std::FILE* out, RunOptions& o) {
  const bool snes = type == SystemType::Snes;
  const char first = up(w, 1);
  if (first == 'V' && up(w, 7) == 'N') o.bannerToStdout = true;
  if (first == 'L') {
    o.listMode = true;
    if (up(w, 5) == 'D') o.listRecurse = true;
  }
  if (first == 'R') {
    o.renameMode = true;
    if (up(w, 7) == 'B' && snes) o.looseSnesMatch = true;
  }
  if (first == 'D' && up(w, 4) == 'S') o.dirsMode = true;
  if (first == 'D' && up(w, 4) == 'P') o.deepMode = true;
  if (first == 'S' && up(w, 4) == 'N') {
    o.scanMode = true;
    if (up(w, 5) == 'N') {
      o.scanNewOnly = true;
      if (up(w, 8) == 'D') o.scanRecurse = true;
    }
    if (up(w, 5) == 'D') o.scanRecurse = true;
  }
  if (first == 'Q') o.quietMode = true;
  if (first == 'A' && up(w, 5) == 'T') {
    o.auditMode = true;
    switch (raw(w, 6)) {
      case '2': o.audit2 = true; break;
      case '3': o.audit3 = true; break;
      case '4': o.audit4 = true; break;
      case '5': o.audit5 = true; break;
      default: break;
    }
  }
  if (first == 'N' && up(w, 4) == 'B') o.noDatabase = true;
  if (first == 'F' && raw(w, 7) == '3') o.force63Mode = true;
  if (first == 'N' && up(w, 5) == 'P') {
    o.separatorGiven = true;
    o.noSeparator = true;
  }
  if (first == 'S' && up(w, 3) == 'P' && w.size() == 4) {
    o.separatorGiven = true;
    o.separatorChar = w[3];
  }
  if (first == 'C' && up(w, 2) == 'H') {
    o.changesLog = true;
    if (up(w, 8) == 'N') {
      o.changesAllOps = false;
      if (raw(w, 11) == '-') o.changesReversed = true;
    }
    if (raw(w, 8) == '-') o.changesReversed = true;
  }
  if (first == 'C' && up(w, 7) == 'T') {
    if (type == SystemType::Genesis) {
      o.convertMode = true;
      o.listMode = true;
    } else {
      std::fprintf(out, "Cannot convert this system to other formats\n");
    }
  }
  if (first == 'M' && up(w, 3) == 'V') {
    o.moveMode = true;
    o.renameMode = true;
    if (up(w, 5) == 'B' && snes) o.looseSnesMatch = true;
    if (up(w, 5) == 'I') o.copyOutMode = true;
  }
  if (first == 'M' && up(w, 9) == 'S') o.exportMode = 1;
  if (first == 'M' && up(w, 5) == 'C') {
    o.exportMode = 1;
    o.exportWholeNames = true;
  }
  if (first == 'I' && up(w, 7) == 'E') {
    o.renameMode = true;
    o.inplaceMode = true;
  }
}

}  // namespace

RunOptions parseOptions(const std::vector<std::string>& words, SystemType type, std::FILE* out) {
  RunOptions o;
  for (const std::string& w : words) applyWord(w, type, out, o);
  if (o.separatorChar != ' ' && o.noSeparator) o.exportMode = 2;
  if (o.dirsMode && o.inplaceMode) o.exportMode = 2;
  if (o.moveMode && o.inplaceMode) o.exportMode = 2;
  return o;
}

int countModes(const RunOptions& o) {
  return o.exportMode + o.scanMode + o.renameMode + o.listMode + o.bannerToStdout + o.auditMode;
}

}  // namespace zarn
