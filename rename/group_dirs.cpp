#include "rename/group_dirs.h"

#include "base/text.h"

namespace zarn {

bool createDirectory(Disk& disk, std::FILE* err, const FsPath& dir) {
  const FsStatus status = disk.makeDirectory(dir.native);
  bool ok = status.ok();
  if (status.result == FsResult::AlreadyExists) {
    // A regular file under that name is no directory to move into.
    const int handle = disk.openForRead(dir.native);
    ok = handle < 0;
    if (handle >= 0) disk.closeRead(handle);
  }
  if (!ok) std::fprintf(err, "Error creating dir: '%s'\n", dir.shown.c_str());
  return ok;
}

bool createGroupDirectories(Disk& disk, const Console& console, bool quiet, const Config& config,
                            const FsPath& renameDir) {
  if (!createDirectory(disk, console.err, renameDir)) return false;
  // Two announcements share a console line; the line is printed once it is
  // whole (or the work ends), so nothing else lands inside it.
  std::string line;
  bool lineOpen = false;
  auto flush = [&] {
    std::fputs(line.c_str(), console.out);
    line.clear();
  };
  for (size_t i = 0; i < config.groups.size(); ++i) {
    const std::string& dir = config.groups[i].groupDirectory;
    if (dir.empty()) continue;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = config.groups[j].groupDirectory == dir;
    if (seen) continue;
    if (!quiet) {
      line += format("Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
      lineOpen = !lineOpen;
    }
    // Every level, the full directory last.
    FsPath level = renameDir;
    size_t start = 0;
    for (size_t k = 0; k <= dir.size(); ++k) {
      if (k < dir.size() && dir[k] != '\\' && dir[k] != '/') continue;
      if (k > start) {
        level.add(std::string_view(dir).substr(start, k - start));
        if (!createDirectory(disk, console.err, level)) {
          flush();
          return false;
        }
      }
      start = k + 1;
    }
    if (!lineOpen) flush();
  }
  if (lineOpen) line += "\n";
  flush();
  return true;
}

}  // namespace zarn
