// Options for the engine's tests, from the command words they stand for.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "driver/options.h"

namespace zarn::test {

// Builds options from test words, each adding to the flags that earlier words set; an unknown word
// throws std::invalid_argument carrying that word.
inline RunOptions optionsFor(const std::vector<std::string>& words) {
  RunOptions o;
  // Only changesnew and changesnew- clear a flag (changesAllOps); a four-letter word such as sep_
  // takes its fourth character as the separator, and the last such word wins.
  for (const std::string& w : words) {
    // rename, renameb, move, moveb, moveit, inplace and list all set renameMode as well; renameb
    // and moveb add looseSnesMatch.
    if (w == "rename") o.renameMode = true;
    else if (w == "renameb") o.renameMode = o.looseSnesMatch = true;
    else if (w == "move") o.renameMode = o.moveMode = true;
    else if (w == "moveb") o.renameMode = o.moveMode = o.looseSnesMatch = true;
    else if (w == "moveit") o.renameMode = o.moveMode = o.copyOutMode = true;
    else if (w == "inplace") o.renameMode = o.inplaceMode = true;
    else if (w == "list") o.renameMode = o.listMode = true;
    else if (w == "dirs") o.dirsMode = true;
    else if (w == "force63") o.force63Mode = true;
    else if (w == "quiet") o.quietMode = true;
    else if (w == "nosep") o.separatorGiven = o.noSeparator = true;
    else if (w.size() == 4 && w.compare(0, 3, "sep") == 0) o.separatorGiven = true, o.separatorChar = w[3];
    else if (w == "changes") o.changesLog = true;
    else if (w == "changes-") o.changesLog = o.changesReversed = true;
    else if (w == "changesnew") o.changesLog = true, o.changesAllOps = false;
    else if (w == "changesnew-") o.changesLog = o.changesReversed = true, o.changesAllOps = false;
    else throw std::invalid_argument(w);
  }
  return o;
}

}  // namespace zarn::test
