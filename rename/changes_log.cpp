/*
 * Formats one changes-log line per handled image. The line pairs the new name, after the separator
 * rule, with the stem of the name on disk. It is printed unless quiet and appended to the log,
 * which is opened only when a line is actually written.
 */
#include "rename/changes_log.h"

#include <algorithm>

#include "base/text.h"

namespace zarn {

std::string applySeparator(const RunOptions& opt, std::string name) {
  // Without sepX or nosep the name is returned as it stands, and nosep is not looked at.
  if (!opt.separatorGiven) return name;
  if (opt.noSeparator)
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  else
    std::replace(name.begin(), name.end(), ' ', opt.separatorChar);
  return name;
}

void logNameChange(const RunOptions& opt, std::FILE* out, AppendLog& log, const std::string& sourceName,
                   const std::string& newName) {
  if (!opt.changesLog) return;
  const std::string now = applySeparator(opt, newName);
  const std::string old = nameStem(sourceName);
  // When changesAllOps is off, an old stem equal to the adjusted new name writes nothing and
  // leaves the log unopened; the comparison is case-sensitive.
  if (!opt.changesAllOps && old == now) return;
  log.open();
  // N: "new"  O: "old", or the other way round.
  const std::string line = opt.changesReversed ? "O: \"" + old + "\"  N: \"" + now + "\"\n"
                                               : "N: \"" + now + "\"  O: \"" + old + "\"\n";
  if (!opt.quietMode) std::fputs(line.c_str(), out);
  log.write(line);
}

}  // namespace zarn
