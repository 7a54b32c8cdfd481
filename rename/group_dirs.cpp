#include "rename/group_dirs.h"

namespace zarn {

bool createDirectory(RunContext& ctx, const FsPath& dir) {
  const FsStatus status = ctx.disk.makeDirectory(dir.native);
  bool ok = status.ok();
  if (status.result == FsResult::AlreadyExists) {
    // A regular file under that name is no directory to move into.
    const int handle = ctx.disk.openForRead(dir.native);
    ok = handle < 0;
    if (handle >= 0) ctx.disk.closeRead(handle);
  }
  if (!ok) std::fprintf(ctx.err, "Error creating dir: '%s'\n", dir.shown.c_str());
  return ok;
}

int createGroupDirectories(RunContext& ctx) {
  const FsPath renameDir = FsPath::of(ctx.system.tagged("Ren"));
  if (!createDirectory(ctx, renameDir)) return 0;
  bool lineOpen = false;
  for (size_t i = 0; i < ctx.groups.size(); ++i) {
    const std::string& dir = ctx.groups[i].groupDirectory;
    if (dir.empty()) continue;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = ctx.groups[j].groupDirectory == dir;
    if (seen) continue;
    if (!ctx.opt.quietMode) {
      std::fprintf(ctx.out, "Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
      lineOpen = !lineOpen;
    }
    // Every level, the full directory last.
    FsPath level = renameDir;
    size_t start = 0;
    for (size_t k = 0; k <= dir.size(); ++k) {
      if (k < dir.size() && dir[k] != '\\' && dir[k] != '/') continue;
      if (k > start) {
        level.add(std::string_view(dir).substr(start, k - start));
        if (!createDirectory(ctx, level)) return 0;
      }
      start = k + 1;
    }
  }
  if (lineOpen) std::fprintf(ctx.out, "\n");
  return 1;
}

}  // namespace zarn
