#include "scan/walk.h"

#include <cstdio>
#include <vector>

#include "platform/path.h"
#include "scan/intake.h"

namespace zarn {

namespace {

constexpr const char kSecondPassMark[] = "{Zarn}";

// A marker counts as present when it opens for reading; it is never read.
// Only a regular file is a marker: a FIFO of that name must not block the
// walk, and a folder of that name is no file.
bool hasNoScanMarker(RunContext& ctx) {
  const std::string names[] = {"_noscan.Zarn", std::string("_noscan.") + ctx.system.programName};
  for (const std::string& name : names) {
    const int handle = ctx.disk.openForRead(name);
    if (handle >= 0) {
      ctx.disk.closeRead(handle);
      return true;
    }
  }
  return false;
}

bool descends(const RunOptions& o) { return o.listRecurse || o.scanRecurse || o.copyOutMode; }

void walk(RunContext& ctx, const FsPath& base);

// Enters one sub-directory, walks it unless it holds a marker, and comes
// back to where the walk was.
void walkSubdirectory(RunContext& ctx, const FsPath& base, const std::string& name) {
  const std::string saved = ctx.disk.currentDirectory();
  const FsPath sub = base.with(name);
  std::fprintf(ctx.out, "Scanning %s\\*%s\n", sub.shown.c_str(), ctx.extensionList.c_str());
  auto back = [&] {
    // Without a recorded path (deeper than the platform can name), the
    // parent of a real directory is the way back.
    ctx.disk.changeDirectory(saved.empty() ? std::string("..") : saved);
  };
  if (!ctx.disk.changeDirectory(sub.native)) {
    if (!saved.empty()) ctx.disk.changeDirectory(saved);
    return;
  }
  if (hasNoScanMarker(ctx)) {
    if (!ctx.opt.quietMode)
      std::fprintf(ctx.out, "Skipping %s (noscan file found)\n", sub.shown.c_str());
  } else {
    walk(ctx, FsPath::of("."));
  }
  back();
}

void walk(RunContext& ctx, const FsPath& base) {
  // Taken once: files the walk renames or creates do not come round again.
  const std::vector<DirEntry> entries = ctx.disk.listDirectory(base.native);
  for (const DirEntry& e : entries) {
    switch (e.kind) {
      case EntryKind::File:
        if (!ctx.secondPass || e.name.find(kSecondPassMark) != std::string::npos)
          intakeFile(ctx, e.name, e.size);
        break;
      case EntryKind::Directory:
        if (descends(ctx.opt) && !e.hidden) walkSubdirectory(ctx, base, e.name);
        break;
      case EntryKind::Other:  // links, FIFOs, sockets, devices
        break;
    }
  }
}

}  // namespace

int walkDirectory(RunContext& ctx, const std::string& base) {
  walk(ctx, FsPath::of(base));
  return 0;
}

}  // namespace zarn
