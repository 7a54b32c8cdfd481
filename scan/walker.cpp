// The directory walk: hands every regular file to the intake.
#include "scan/walker.h"

#include <cstdio>
#include <vector>

namespace zarn {

namespace {

constexpr const char kSecondPassMark[] = "{Zarn}";

bool descends(const RunOptions& o) { return o.listRecurse || o.scanRecurse || o.copyOutMode; }

}  // namespace

Walker::Walker(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
               const std::string& extensionList, FileSink& sink)
    : opt_(opt), system_(system), disk_(disk), console_(console), extensionList_(extensionList), sink_(sink) {}

// A marker counts as present when it opens for reading; it is never read.
// Only a regular file is a marker: a FIFO of that name must not block the
// walk, and a folder of that name is no file.
bool Walker::hasNoScanMarker() {
  const std::string names[] = {"_noscan.Zarn", std::string("_noscan.") + system_.programName};
  for (const std::string& name : names) {
    const int handle = disk_.openForRead(name);
    if (handle >= 0) {
      disk_.closeRead(handle);
      return true;
    }
  }
  return false;
}

// Enters one sub-directory, walks it unless it holds a marker, and comes
// back to where the walk was.
void Walker::walkSubdirectory(const FsPath& base, const std::string& name, bool secondPass) {
  const std::string saved = disk_.currentDirectory();
  const FsPath sub = base.with(name);
  std::fprintf(console_.out, "Scanning %s\\*%s\n", sub.shown.c_str(), extensionList_.c_str());
  if (!disk_.changeDirectory(sub.native)) {
    if (!saved.empty()) disk_.changeDirectory(saved);
    return;
  }
  if (hasNoScanMarker()) {
    if (!opt_.quietMode) std::fprintf(console_.out, "Skipping %s (noscan file found)\n", sub.shown.c_str());
  } else {
    walkFolder(FsPath::of("."), secondPass);
  }
  // Without a recorded path (deeper than the platform can name), the parent
  // of a real directory is the way back.
  disk_.changeDirectory(saved.empty() ? std::string("..") : saved);
}

void Walker::walkFolder(const FsPath& base, bool secondPass) {
  // Taken once: files the walk renames or creates do not come round again.
  int error = 0;
  const std::vector<DirEntry> entries = disk_.listDirectory(base.native, &error);
  if (error) {
    const std::string where = disk_.currentDirectory();
    std::fprintf(console_.err, "Cannot read folder %s: %s\n", where.empty() ? base.shown.c_str() : where.c_str(),
                 describeError(error).c_str());
  }
  // The files before a folder that is entered go to the intake first.
  std::vector<const DirEntry*> files;
  for (const DirEntry& e : entries) {
    switch (e.kind) {
      case EntryKind::File:
        if (!secondPass || e.name.find(kSecondPassMark) != std::string::npos) files.push_back(&e);
        break;
      case EntryKind::Directory:
        if (descends(opt_) && !e.hidden) {
          if (!files.empty()) sink_.files(files);
          files.clear();
          walkSubdirectory(base, e.name, secondPass);
        }
        break;
      case EntryKind::Other:  // links, FIFOs, sockets, devices
        break;
    }
  }
  if (!files.empty()) sink_.files(files);
}

void Walker::walk(bool secondPass) { walkFolder(FsPath::of("."), secondPass); }

}  // namespace zarn
