#include "rename/changes_log.h"

#include <algorithm>

#include "config/log.h"
#include "scan/name_stem.h"

namespace zarn {

std::string applySeparator(const RunOptions& opt, std::string name) {
  if (!opt.separatorGiven) return name;
  if (opt.noSeparator)
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  else
    std::replace(name.begin(), name.end(), ' ', opt.separatorChar);
  return name;
}

void logNameChange(RunContext& ctx, const std::string& sourceName, const std::string& newName) {
  const RunOptions& opt = ctx.opt;
  if (!opt.changesLog) return;
  const std::string now = applySeparator(opt, newName);
  const std::string old = nameStem(sourceName);
  if (!opt.changesAllOps && old == now) return;
  if (!ctx.changesLog) ctx.changesLog = openLog(ctx, ctx.system.tagged("Log"), "a");
  const std::string& first = opt.changesReversed ? old : now;
  const std::string& second = opt.changesReversed ? now : old;
  const char* format = opt.changesReversed ? "O: \"%s\"  N: \"%s\"\n" : "N: \"%s\"  O: \"%s\"\n";
  if (!opt.quietMode) std::fprintf(ctx.out, format, first.c_str(), second.c_str());
  if (ctx.changesLog) std::fprintf(ctx.changesLog, format, first.c_str(), second.c_str());
}

}  // namespace zarn
