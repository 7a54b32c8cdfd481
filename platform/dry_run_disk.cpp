/*
 * Stands in front of another Disk and, instead of changing anything, prints a "Would ..." line for
 * what a write would do and remembers its effect, so later calls in the same run see the disk
 * below as if the writes had happened. The memory is folders_: for each absolute folder, by
 * nameKey, a map of entries that are files, folders or Removed markers, where a file's content is
 * a path on the disk below plus a tail of bytes held in memory. Calls on a path take mutex_,
 * resolve it against current_, ask standing() what lies there, then answer from a node or pass on
 * to below_. Read handles live in opens_.
 */
#include "platform/dry_run_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/console.h"
#include "platform/path.h"

namespace zarn {

// start_ stays fixed so shown() can print paths relative to where the run began; current_ then
// moves with changeDirectory.
DryRunDisk::DryRunDisk(Disk& below, std::FILE* announce) : below_(below), out_(announce) {
  start_ = absoluteNative(below_.currentDirectory(), ".");
  current_ = start_;
}

DryRunDisk::Place DryRunDisk::place(const std::string& path) const {
  Place p;
  p.path = absoluteNative(current_, path);
  std::tie(p.folder, p.name) = splitNative(p.path);
  return p;
}

// The overlay is asked first: a node gives its own kind, with Removed meaning none. Below a folder
// the run made nothing exists, and the walk up the parents ends in none on meeting a file or
// Removed entry, or a made folder lacking the next name. Only then is the disk below asked,
// without following links, so links and FIFOs stand as Other. After a.gg is moved away, "a.gg/x"
// thus meets a Removed a.gg and stands empty.
DryRunDisk::Standing DryRunDisk::standing(const Place& p) const {
  Standing s;
  if (p.name.empty()) {  // a root
    s.kind = Kind::Directory;
    return s;
  }
  const auto folder = folders_.find(nameKey(p.folder));
  if (folder != folders_.end()) {
    const auto entry = folder->second.entries.find(nameKey(p.name));
    if (entry != folder->second.entries.end()) {
      s.node = &entry->second;
      s.kind = entry->second.state == State::File        ? Kind::File
               : entry->second.state == State::Directory ? Kind::Directory
                                                         : Kind::None;
      return s;
    }
    if (folder->second.made) return s;  // nothing below a folder of the run
  }
  // Nothing either under a name the run wrote as a file or moved away.
  for (std::string at = p.folder;;) {
    const auto [up, name] = splitNative(at);
    if (name.empty()) break;
    const auto f = folders_.find(nameKey(up));
    if (f != folders_.end()) {
      const auto e = f->second.entries.find(nameKey(name));
      if (e != f->second.entries.end()) {
        if (e->second.state != State::Directory) return s;
        break;
      }
      if (f->second.made) return s;
    }
    at = up;
  }
  const std::optional<DirEntry> below = below_.lookUp(p.path, false);
  if (below)
    s.kind = below->kind == EntryKind::File        ? Kind::File
             : below->kind == EntryKind::Directory ? Kind::Directory
                                                   : Kind::Other;
  return s;
}

// Gives 0 only when the place's folder is a directory; a missing folder gives ENOENT and anything
// else ENOTDIR.
int DryRunDisk::folderError(const Place& p) const {
  const Standing folder = standingOf(p.folder);
  if (folder.kind == Kind::None) return ENOENT;
  return folder.kind == Kind::Directory ? 0 : ENOTDIR;
}

int DryRunDisk::writableError(const Place& p) {
  return standingOf(p.folder).node ? 0 : below_.writeError(p.folder);  // a folder of the run is writable
}

// The folder checks come first, so a missing folder reports ENOENT rather than whatever writeError
// gives for it.
int DryRunDisk::creatableError(const Place& p) {
  if (const int e = folderError(p)) return e;
  return writableError(p);
}

// Creates the folder and the entry if absent and stores the caller's spelling as the shown name;
// as both keys go through nameKey, spellings nameKey maps alike share one node.
DryRunDisk::Node& DryRunDisk::nodeAt(const Place& p) {
  Node& node = folders_[nameKey(p.folder)].entries[nameKey(p.name)];
  node.name = p.name;
  return node;
}

// A file the run has not touched is referred to at its own path below, with no tail.
DryRunDisk::Content DryRunDisk::contentOf(const Place& p, const Standing& s) const {
  if (s.node) return s.node->content;
  return Content{p.path, {}};
}

// The size is computed, not stored: a file of 10 bytes below with "one\n" appended gives 14.
uint64_t DryRunDisk::sizeOf(const Content& c) {
  uint64_t size = c.tail.size();
  if (!c.below.empty()) size += below_.fileSize(c.below);
  return size;
}

// Reads the whole file below in 64 KiB chunks and then adds the tail; if it cannot be opened, only
// the tail remains.
std::string DryRunDisk::bytesOf(const Content& c) {
  std::string bytes;
  if (!c.below.empty()) {
    const int h = below_.openForRead(c.below);
    if (h >= 0) {
      char chunk[1 << 16];
      for (uint64_t n; (n = below_.readUpTo(h, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
      below_.closeRead(h);
    }
  }
  return bytes + c.tail;
}

int DryRunDisk::openOn(Open open) {
  const int handle = nextHandle_++;
  opens_.emplace(handle, std::move(open));
  return handle;
}

// Paths within the starting folder are shown relative to it in backslash form; others are shown
// absolute.
std::string DryRunDisk::shown(const std::string& absolute) const {
  bool inside = false;
  std::string below = belowFolder(start_, absolute, &inside);
  return inside ? below : absolute;
}

void DryRunDisk::announce(const char* what, const std::string& absolute) {
  std::fprintf(out_, "Would %s %s\n", what, shown(absolute).c_str());
}

void DryRunDisk::announce(const char* what, const std::string& from, const std::string& to) {
  std::fprintf(out_, "Would %s %s to %s\n", what, shown(from).c_str(), shown(to).c_str());
}

std::string DryRunDisk::currentDirectory() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

bool DryRunDisk::changeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Place p = place(path);
  const Standing s = standing(p);
  // For a folder the run made, only current_ moves, and a file or Removed node refuses; otherwise
  // the disk below must enter the folder too, and current_ follows only if it did.
  if (s.node) {  // a folder of the run: there is none below to enter
    if (s.kind != Kind::Directory) return false;
    current_ = p.path;
    return true;
  }
  if (!below_.changeDirectory(p.path)) return false;
  current_ = p.path;
  return true;
}

// A run folder lists only the overlay; a folder below is listed from below minus every name the
// run has an entry for, then the run's live entries are added and all is sorted, so removed names
// vanish and rewritten files show their new size.
std::vector<DirEntry> DryRunDisk::listDirectory(const std::string& path, int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error) *error = 0;
  const std::string dir = absoluteNative(current_, path);
  const Standing s = standingOf(dir);
  std::vector<DirEntry> entries;
  // Nothing there gives ENOENT, and a run file ENOTDIR; something below that is no folder is left
  // for the disk below to report.
  if (s.kind == Kind::None || (s.node && s.kind != Kind::Directory)) {
    if (error) *error = s.kind == Kind::None ? ENOENT : ENOTDIR;
    return entries;
  }
  const auto folder = folders_.find(nameKey(dir));
  if (!s.node) {
    entries = below_.listDirectory(dir, error);
    if (folder != folders_.end())
      std::erase_if(entries, [&](const DirEntry& e) { return folder->second.entries.count(nameKey(e.name)) != 0; });
  }
  if (folder != folders_.end()) {
    for (const auto& [key, node] : folder->second.entries) {
      if (node.state == State::Removed) continue;
      DirEntry e;
      e.name = node.name;
      e.hidden = !node.name.empty() && node.name[0] == '.';
      e.kind = node.state == State::File ? EntryKind::File : EntryKind::Directory;
      if (node.state == State::File) e.size = sizeOf(node.content);
      entries.push_back(std::move(e));
    }
  }
  sortListing(entries);
  return entries;
}

uint64_t DryRunDisk::fileSize(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Place p = place(path);
  const Standing s = standing(p);
  // A run folder reports 0, and so does a removed name, whose kind is None.
  if (s.node) return s.kind == Kind::File ? sizeOf(s.node->content) : 0;
  return s.kind == Kind::None ? 0 : below_.fileSize(p.path);
}

std::optional<DirEntry> DryRunDisk::lookUp(const std::string& path, bool followLink) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Place p = place(path);
  const Standing s = standing(p);
  if (s.kind == Kind::None) return std::nullopt;
  if (!s.node) return below_.lookUp(p.path, followLink);
  DirEntry e;
  e.name = s.node->name;
  e.hidden = !e.name.empty() && e.name[0] == '.';
  e.kind = s.kind == Kind::File ? EntryKind::File : EntryKind::Directory;
  if (s.kind == Kind::File) e.size = sizeOf(s.node->content);
  return e;
}

int DryRunDisk::writeError(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Place p = place(path);
  const Standing s = standing(p);
  if (s.kind == Kind::None) return ENOENT;
  if (!s.node) return below_.writeError(p.path);
  // A run file made only from bytes in memory counts as writable; one still drawing on a file
  // below answers as that file, at the place it is read from.
  return s.node->content.below.empty() ? 0 : below_.writeError(s.node->content.below);
}

std::FILE* DryRunDisk::openFile(const std::string& path, const char* mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only plain read modes pass; "w", "a" or any "+" fail with EROFS.
  if (mode[0] != 'r' || std::strchr(mode, '+')) {  // writes go through openAppend and the others
    errno = EROFS;
    return nullptr;
  }
  const Place p = place(path);
  const Standing s = standing(p);
  if (!s.node) {
    if (s.kind == Kind::None) {
      errno = ENOENT;
      return nullptr;
    }
    return below_.openFile(p.path, mode);
  }
  if (s.kind != Kind::File) {
    errno = s.kind == Kind::Directory ? EISDIR : ENOENT;
    return nullptr;
  }
  const Content& c = s.node->content;
  // Content wholly below, as after a move or copy, is opened at its source path; anything with a
  // tail is served as a stream of the combined bytes.
  if (c.tail.empty() && !c.below.empty()) return below_.openFile(c.below, mode);
  return streamOfBytes(bytesOf(c));
}

int DryRunDisk::openForRead(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Place p = place(path);
  const Standing s = standing(p);
  // Folders are refused here; an untouched Other, such as a FIFO, is passed on so the disk below
  // can refuse it itself.
  if (s.kind != Kind::File && !(s.kind == Kind::Other && !s.node)) return -1;
  Open open;
  if (!s.node) {
    open.below = below_.openForRead(p.path);
    if (open.below < 0) return -1;
    return openOn(std::move(open));
  }
  const Content& c = s.node->content;
  if (!c.below.empty() && (open.below = below_.openForRead(c.below)) < 0) return -1;
  if (!c.tail.empty()) open.bytes = std::make_shared<const std::string>(c.tail);
  return openOn(std::move(open));
}

uint64_t DryRunDisk::readUpTo(int handle, void* buffer, uint64_t length) {
  // The Open is copied under the lock and the disk below is read without it; only the tail
  // position is written back. With 3 bytes below, a tail "xy" and room for 16, the first call
  // returns 5 and sets the position to 2, and the next returns 0.
  Open open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = opens_.find(handle);
    if (it == opens_.end()) return 0;
    open = it->second;
  }
  uint64_t got = 0;
  if (open.below >= 0) got = below_.readUpTo(open.below, buffer, length);
  if (got < length && open.bytes && open.at < open.bytes->size()) {
    const uint64_t n = std::min<uint64_t>(length - got, open.bytes->size() - open.at);
    std::memcpy(static_cast<char*>(buffer) + got, open.bytes->data() + open.at, n);
    got += n;
    std::lock_guard<std::mutex> lock(mutex_);
    opens_[handle].at = open.at + n;
  }
  return got;
}

// The entry is erased under the lock, and the handle below is closed only after the lock is
// released.
void DryRunDisk::closeRead(int handle) {
  int below = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = opens_.find(handle);
    if (it == opens_.end()) return;
    below = it->second.below;
    opens_.erase(it);
  }
  if (below >= 0) below_.closeRead(below);
}

// A file the run has not written is the disk below's own source; one it
// moved is read at its old place; one it wrote is served from memory.
SourceOpening DryRunDisk::openSource(const std::string& path) {
  // The choice is made under the lock, but the disk below opens its source after release; content
  // with a tail is read into bytes now and handed to a MemorySource.
  std::string below, bytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Place p = place(path);
    const Standing s = standing(p);
    if (s.kind != Kind::File && !(s.kind == Kind::Other && !s.node)) {
      SourceOpening failed;
      failed.failure = SourceFailure::Open;
      return failed;
    }
    if (!s.node) {
      below = p.path;
    } else if (s.node->content.tail.empty() && !s.node->content.below.empty()) {
      below = s.node->content.below;
    } else {
      bytes = bytesOf(s.node->content);
    }
  }
  if (!below.empty()) return below_.openSource(below);
  SourceOpening o;
  o.source.reset(new (std::nothrow) MemorySource(std::move(bytes)));
  if (!o.source) o.failure = SourceFailure::Open;
  return o;
}

// Anything at the name, file or folder, gives EEXIST. The new folder is marked made, so standing()
// never looks below it for entries.
FsStatus DryRunDisk::makeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int e = pathNameError(path)) return FsStatus::fromErrno(e);
  const Place p = place(path);
  if (standing(p).kind != Kind::None) return FsStatus::fromErrno(EEXIST);
  if (const int e = creatableError(p)) return FsStatus::fromErrno(e);
  nodeAt(p) = Node{State::Directory, p.name, {}};
  folders_[nameKey(p.path)].made = true;
  announce("create folder", p.path);
  return {};
}

// Checks run in order: names, source present and no folder, the same-entry case, target folder,
// target free, then both folders writable. A Removed marker hides the old name, and the target
// gets the same content, which still refers to the old place below, so reads of the target read
// there.
FsStatus DryRunDisk::moveFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int e = pathNameError(to)) return FsStatus::fromErrno(e);
  if (const int e = pathNameError(from)) return FsStatus::fromErrno(e);
  const Place source = place(from), target = place(to);
  const Standing s = standing(source);
  if (s.kind == Kind::None) return FsStatus::fromErrno(ENOENT);
  if (s.kind == Kind::Directory) return FsStatus::fromErrno(EISDIR);
  // Paths nameKey maps alike name one entry: a different spelling only relabels the node, keeping
  // its content, and an identical one changes and prints nothing.
  if (nameKey(source.path) == nameKey(target.path)) {  // one entry: only a name that differs is renamed
    if (source.name != target.name) {
      const Content c = contentOf(source, s);
      nodeAt(target) = Node{State::File, target.name, c};
      announce("move", source.path, target.path);
    }
    return {};
  }
  if (const int e = folderError(target)) return FsStatus::fromErrno(e);
  if (standing(target).kind != Kind::None) return FsStatus::fromErrno(EEXIST);
  if (const int e = writableError(target)) return FsStatus::fromErrno(e);
  if (const int e = writableError(source)) return FsStatus::fromErrno(e);
  const Content c = contentOf(source, s);
  nodeAt(source) = Node{State::Removed, source.name, {}};
  nodeAt(target) = Node{State::File, target.name, c};
  announce("move", source.path, target.path);
  return {};
}

// Unlike moveFile, the source keeps its entry; the target shares its content, so a copy of an
// untouched file refers to the original below.
FsStatus DryRunDisk::copyFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int e = pathNameError(to)) return FsStatus::fromErrno(e);
  const Place source = place(from), target = place(to);
  const Standing s = standing(source);
  if (s.kind == Kind::None) return FsStatus::fromErrno(ENOENT);
  if (s.kind == Kind::Directory) return FsStatus::fromErrno(EISDIR);
  if (standing(target).kind != Kind::None) return FsStatus::fromErrno(EEXIST);
  if (const int e = creatableError(target)) return FsStatus::fromErrno(e);
  nodeAt(target) = Node{State::File, target.name, contentOf(source, s)};
  announce("copy", source.path, target.path);
  return {};
}

FsStatus DryRunDisk::createExclusive(const std::string& path, const void* data, uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int e = pathNameError(path)) return FsStatus::fromErrno(e);
  const Place p = place(path);
  if (standing(p).kind != Kind::None) return FsStatus::fromErrno(EEXIST);
  if (const int e = creatableError(p)) return FsStatus::fromErrno(e);
  nodeAt(p) = Node{State::File, p.name, Content{{}, std::string(static_cast<const char*>(data), length)}};
  announce("create", p.path);
  return {};
}

FsStatus DryRunDisk::replaceAtomically(const std::string& path, const void* data, uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int e = pathNameError(path)) return FsStatus::fromErrno(e, FsStep::Create);
  const Place p = place(path);
  const Kind standingKind = standing(p).kind;
  // A folder gives EISDIR and a link or FIFO EPERM, all at the Create step, as the real disk
  // reports. A file already there, the run's or one below, is replaced by the new bytes alone.
  if (standingKind == Kind::Directory) return FsStatus::fromErrno(EISDIR, FsStep::Create);
  if (standingKind == Kind::Other) return FsStatus::fromErrno(EPERM, FsStep::Create);
  if (const int e = creatableError(p)) return FsStatus::fromErrno(e, FsStep::Create);
  nodeAt(p) = Node{State::File, p.name, Content{{}, std::string(static_cast<const char*>(data), length)}};
  announce("write", p.path);
  return {};
}

int DryRunDisk::openAppend(const std::string& path, int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  *error = pathNameError(path);
  if (*error) return -1;
  const Place p = place(path);
  const Standing s = standing(p);
  Open open;
  switch (s.kind) {
    case Kind::Directory: *error = EISDIR; return -1;
    case Kind::Other: *error = EPERM; return -1;
    case Kind::File:
      // A file below must be writable; it then becomes a run node whose content is that file plus
      // an empty tail, so appends grow only the tail. A run file keeps its node as it is.
      if (!s.node && (*error = below_.writeError(p.path))) return -1;
      if (!s.node) nodeAt(p) = Node{State::File, p.name, Content{p.path, {}}};
      break;
    case Kind::None:
      if ((*error = creatableError(p))) return -1;
      nodeAt(p) = Node{State::File, p.name, {}};
      open.created = true;
      break;
  }
  // The handle keeps folder and name rather than a node, and append finds the node again through
  // nodeAt each time.
  open.appendFolder = p.folder;
  open.appendName = p.name;
  return openOn(std::move(open));
}

FsStatus DryRunDisk::append(int handle, const void* data, uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = opens_.find(handle);
  // Read handles have no appendName and are refused with EBADF.
  if (it == opens_.end() || it->second.appendName.empty()) return FsStatus::fromErrno(EBADF, FsStep::Write);
  Open& open = it->second;
  const Place p{absoluteNative(open.appendFolder, open.appendName), open.appendFolder, open.appendName};
  const std::string text(static_cast<const char*>(data), length);
  nodeAt(p).content.tail += text;
  open.appended = true;
  // Line by line, as the lines the log takes.
  const std::string where = shown(p.path);
  // Each newline-ended piece prints one line: "one\n" prints "one" once, as start then equals the
  // length; a last piece without a newline still prints, and empty data prints nothing yet counts
  // as appended.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(out_, "Would append to %s: %s\n", where.c_str(), text.substr(start, end - start).c_str());
    start = end + 1;
  }
  return {};
}

FsStatus DryRunDisk::closeAppend(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = opens_.find(handle);
  if (it == opens_.end()) return FsStatus::fromErrno(EBADF, FsStep::Write);
  // Appends were already announced line by line, so creation is announced only for a new file left
  // empty.
  if (it->second.created && !it->second.appended)
    announce("create", absoluteNative(it->second.appendFolder, it->second.appendName));
  opens_.erase(it);
  return {};
}

}  // namespace zarn
