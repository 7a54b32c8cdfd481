/*
 * Implements the Disk interface on POSIX calls, with Linux specifics: renameat2, O_TMPFILE and
 * /proc. Moves never replace an existing target: they use renameat2 with RENAME_NOREPLACE, or link
 * then unlink, and a target that is the same file as the source takes a path of its own. Copies,
 * exclusive creates and appends remove or truncate what they wrote when they fail, and a
 * replacement writes a temporary, syncs it and renames it over the target. Reads open without
 * blocking and refuse anything but a regular file, so a FIFO never stalls the run.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/disk.h"

#ifndef RENAME_NOREPLACE
// Where the headers lack the flag, renameat2 is still reached through syscall with the kernel's
// flag bit.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace zarn {

namespace {

// A target the file system cannot name: a component over NAME_MAX or a path
// over PATH_MAX.
bool nameTooLong(const std::string& path) {
  // ">=" because PATH_MAX counts the terminating NUL.
  if (path.size() >= PATH_MAX) return true;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      // i - start is the length of the component just ended; in "x/" followed by 300 'n' the
      // second component is 300 bytes, over NAME_MAX.
      if (i - start > NAME_MAX) return true;
      start = i + 1;
    }
  }
  return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder and the last component of a path ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare name lies in the current folder.
  if (slash == std::string::npos) return {".", path};
  // "/x" splits to {"/", "x"}; "a/b/c" splits to {"a/b", "c"}.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the folder holds an entry of exactly this name (bytes compared).
bool listsExactly(const std::string& dir, const std::string& name) {
  // readdir gives each name as stored, so a file system that ignores case lists only one spelling
  // while lstat finds both. A folder that cannot be opened counts as not holding the name.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = ::readdir(d))
    if (name == e->d_name) {
      found = true;
      break;
    }
  ::closedir(d);
  return found;
}

// O_DIRECTORY makes this fail on anything but a folder; the handle is only used to sync the
// folder.
int openDirectory(const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// 0 when `path` is a regular file or nothing; else why it is never replaced:
// a folder (EISDIR) or anything else, a link included (EPERM).
int notRegularError(const std::string& path) {
  struct stat st;
  // Nothing at the path gives 0, so a new file may be made there; lstat does not follow links, so
  // a link to a regular file still gives EPERM.
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

// Removes the temporaries in `dir` (any file's) whose writing process is
// gone.
void removeStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (struct dirent* e = ::readdir(d)) {
    const long pid = temporaryOwner(e->d_name);
    if (pid < 0) continue;
    // A temporary is kept when its owner is another process that kill(pid, 0) finds alive, or that
    // kill cannot rule out (any error but ESRCH, such as EPERM); those of this process are
    // removed.
    if (pid != ::getpid() && (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    struct stat st;
    // Only regular files, looked at without following links, are removed.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

FsStatus writeAll(int fd, const void* data, uint64_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // Each write is capped at 1 GiB; short writes continue from where they stopped and EINTR
    // retries the same piece.
    ssize_t n = ::write(fd, p, length > (1u << 30) ? (1u << 30) : length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FsStatus::fromErrno(errno);
    }
    p += n;
    length -= static_cast<uint64_t>(n);
  }
  return {};
}

}  // namespace

RealDisk::RealDisk(std::string driveRoot) : driveRoot_(std::move(driveRoot)) {
  // The root always ends in '/'; an empty one becomes "/".
  if (driveRoot_.empty() || driveRoot_.back() != '/') driveRoot_ += '/';
}

std::string RealDisk::currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  // A current folder that cannot be named, such as one removed or deeper than PATH_MAX, gives an
  // empty string.
  if (!::getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool RealDisk::changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string RealDisk::executableDirectory() {
  std::string buf(PATH_MAX, '\0');
  // readlink writes no NUL, so the length it returns sizes the string; any failure gives "./". The
  // result keeps its trailing slash.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  buf.resize(static_cast<size_t>(n));
  size_t slash = buf.rfind('/');
  return slash == std::string::npos ? "./" : buf.substr(0, slash + 1);
}

std::vector<DirEntry> RealDisk::listDirectory(const std::string& path, int* error) {
  std::vector<DirEntry> out;
  // Reset first, so a successful listing reports 0.
  if (error) *error = 0;
  DIR* d = ::opendir(path.c_str());
  if (!d) {
    if (error) *error = errno;
    return out;
  }
  const int dfd = ::dirfd(d);
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {  // what was read of it is no listing
        if (error) *error = errno;
        out.clear();
      }
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    entry.hidden = e->d_name[0] == '.';
    struct stat st;
    // Links are not followed. An entry that cannot be examined, or is neither a file nor a folder,
    // keeps the kind and size DirEntry starts with.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::File;
        entry.size = static_cast<uint64_t>(st.st_size);
      } else if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::Directory;
      }
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  sortListing(out);
  return out;
}

uint64_t RealDisk::fileSize(const std::string& path) {
  struct stat st;
  // stat follows links; a missing path or anything but a regular file gives 0, the same as an
  // empty file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<DirEntry> RealDisk::lookUp(const std::string& path, bool followLink) {
  struct stat st;
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  DirEntry entry;
  // The name is the last component of the path as given.
  entry.name = splitPath(path).second;
  entry.hidden = !entry.name.empty() && entry.name[0] == '.';
  if (S_ISREG(st.st_mode)) {
    entry.kind = EntryKind::File;
    entry.size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = EntryKind::Directory;
  }
  return entry;
}

int RealDisk::writeError(const std::string& path) {
  struct stat st;
  // A missing path gives its errno, such as ENOENT.
  if (::stat(path.c_str(), &st) != 0) return errno;
  // Making or removing entries in a folder needs search permission as well as write; AT_EACCESS
  // checks with the effective ids.
  const int mode = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

std::FILE* RealDisk::openFile(const std::string& path, const char* mode) {
  // Only regular files: a folder would open for reading and read nothing,
  // and a FIFO would block the run. The open itself never blocks.
  int flags = O_CLOEXEC | O_NONBLOCK;
  // '+' may stand anywhere in the mode, as in "rb+".
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    // A mode starting with anything but 'r', 'w' or 'a' is refused with EINVAL and nothing is
    // opened.
    default: errno = EINVAL; return nullptr;
  }
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Anything but a regular file, a FIFO included, is reported as EISDIR.
    errno = EISDIR;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode);
  // On failure the descriptor is closed here, since no stream owns it.
  if (!f) ::close(fd);
  return f;
}

int RealDisk::openForRead(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // never block on a FIFO
    ::close(fd);
    return -1;
  }
  return fd;
}

uint64_t RealDisk::readUpTo(int handle, void* buffer, uint64_t length) {
  char* p = static_cast<char*>(buffer);
  uint64_t got = 0;
  while (got < length) {
    uint64_t want = length - got;
    // Reads in chunks of at most 1 GiB and stops at end of file or at an error, returning the
    // bytes got so far; a read error looks the same as a shorter file.
    ssize_t n = ::read(handle, p + got, want > (1u << 30) ? (1u << 30) : want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  return got;
}

void RealDisk::closeRead(int handle) { ::close(handle); }

namespace {

// A file read with pread: no file position, so reads from two threads never
// meet.
class FileSource : public ByteSource {
 public:
  // Owns the descriptor and closes it once on destruction; copying is deleted so no second copy
  // closes it too.
  FileSource(int fd, uint64_t length) : fd_(fd), length_(length) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The length is fixed from fstat at opening; a file that grows afterwards is read only up to its
  // opening length by callers that go by this.
  uint64_t length() const override { return length_; }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    char* p = static_cast<char*>(buffer);
    uint64_t got = 0;
    while (got < count) {
      const uint64_t want = count - got;
      // Each piece is read at offset + got, so a short read resumes at the right place.
      const ssize_t n = ::pread(fd_, p + got, want > (1u << 30) ? (1u << 30) : want, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
    return got;
  }

 private:
  int fd_;
  uint64_t length_;
};

}  // namespace

SourceOpening RealDisk::openSource(const std::string& path) {
  SourceOpening o;
  // Failure is preset, so every early return reports Open; it is cleared only once the source
  // exists.
  o.failure = SourceFailure::Open;
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return o;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // never block on a FIFO
    ::close(fd);
    return o;
  }
  // With nothrow, an allocation failure gives a null source instead of throwing, and the
  // descriptor, still unowned, is closed below.
  o.source.reset(new (std::nothrow) FileSource(fd, static_cast<uint64_t>(st.st_size)));
  if (!o.source) {
    ::close(fd);
    return o;
  }
  o.failure = SourceFailure::None;
  return o;
}

FsStatus RealDisk::makeDirectory(const std::string& path) {
  // An existing name fails with EEXIST, passed on through fromErrno.
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  return FsStatus::fromErrno(errno);
}

namespace {

FsStatus moveByLink(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return FsStatus::fromErrno(errno);
  // Folders cannot be hard-linked, so they are refused before any change.
  if (S_ISDIR(st.st_mode)) return FsStatus::fromErrno(EOPNOTSUPP);
  // link fails with EEXIST when the target exists, so this path never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return FsStatus::fromErrno(errno);
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());  // take the new name back; the file stays where it was
    return FsStatus::fromErrno(e);
  }
  return {};
}

// `from` and `to` name one file. Two entries of it: the move completes by
// removing the source name. One entry under two spellings (a file system
// that ignores case): a name that differs is renamed through a parking
// name, since no rename may replace.
FsStatus moveOntoSameFile(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return FsStatus::fromErrno(errno);
  const auto [fromDir, fromName] = splitPath(from);
  const auto [toDir, toName] = splitPath(to);
  struct stat a, b;
  // The folders are compared by device and inode, so "dir" and "dir/." count as one folder.
  const bool sameDir = ::stat(fromDir.c_str(), &a) == 0 && ::stat(toDir.c_str(), &b) == 0 && sameFile(a, b);
  // Two entries: more than one link, and either different folders or, in one folder, two names
  // that each appear in the listing byte for byte. A file system that ignores case lists only one
  // of two spellings and so fails this check.
  const bool twoEntries = st.st_nlink >= 2 && (!sameDir || (fromName != toName && listsExactly(fromDir, fromName) &&
                                                             listsExactly(toDir, toName)));
  if (twoEntries) {
    if (::unlink(from.c_str()) != 0) return FsStatus::fromErrno(errno);
    return {};
  }
  // The same name in the same folder is one entry: nothing is done. In different folders with one
  // link there is likewise nothing to change.
  if (fromName == toName || !sameDir) return {};
  // A parking name in the same folder: moving "dir/a.gg" to "dir/A.gg" goes through
  // "dir/{Zarn}A.gg".
  const std::string parked = (fromDir == "." ? std::string() : fromDir + "/") + "{Zarn}" + toName;
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, parked.c_str(), RENAME_NOREPLACE) != 0)
    return {};  // the name stays as it is: nothing is lost
  // If the second rename fails the file is renamed back to `from`; either way the result is
  // success, since the file keeps a name.
  if (::syscall(SYS_renameat2, AT_FDCWD, parked.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    ::syscall(SYS_renameat2, AT_FDCWD, parked.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE);
  return {};
}

}  // namespace

FsStatus RealDisk::moveFile(const std::string& from, const std::string& to) {
  // Checked before anything on disk is touched.
  if (nameTooLong(to)) return FsStatus::fromErrno(ENAMETOOLONG);
  struct stat sf, st;
  // Source and target are the same inode (a second hard link, or one file under two spellings),
  // which a non-replacing rename would refuse.
  if (::lstat(from.c_str(), &sf) == 0 && ::lstat(to.c_str(), &st) == 0 && sameFile(sf, st))
    return moveOntoSameFile(from, to);
  if (!forceLinkFallback) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return {};
    // These errors mean the call or its flag is unsupported, and the link fallback is tried; any
    // other error, such as EEXIST or ENOENT, is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return FsStatus::fromErrno(errno);
  }
  return moveByLink(from, to);
}

FsStatus RealDisk::copyFile(const std::string& from, const std::string& to) {
  if (nameTooLong(to)) return FsStatus::fromErrno(ENAMETOOLONG);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FsStatus::fromErrno(errno);
  // O_EXCL refuses an existing target with EEXIST, so a copy never overwrites.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return FsStatus::fromErrno(e);
  }
  // Copies in 64 KiB pieces.
  std::vector<char> buf(1 << 16);
  FsStatus status;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = FsStatus::fromErrno(errno);
      break;
    }
    if (n == 0) break;
    status = writeAll(out, buf.data(), static_cast<uint64_t>(n));
    if (!status.ok()) break;
  }
  ::close(in);
  // A failure at close is reported only when nothing failed earlier, so the first error wins.
  if (::close(out) != 0 && status.ok()) status = FsStatus::fromErrno(errno);
  if (!status.ok()) ::unlink(to.c_str());  // no half copy left behind
  return status;
}

FsStatus RealDisk::createExclusive(const std::string& path, const void* data, uint64_t length) {
  if (nameTooLong(path)) return FsStatus::fromErrno(ENAMETOOLONG);
  // O_EXCL: a name that exists already fails with EEXIST.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FsStatus::fromErrno(errno);
  FsStatus status = writeAll(fd, data, length);
  if (::close(fd) != 0 && status.ok()) status = FsStatus::fromErrno(errno);
  // A file that could not be fully written is removed.
  if (!status.ok()) ::unlink(path.c_str());
  return status;
}

FsStatus RealDisk::replaceAtomically(const std::string& path, const void* data, uint64_t length) {
  // The whole buffer is handed to the writer as a single piece.
  return RealDisk::replaceAtomicallyFrom(path, [&](const PieceWriter& write) { write(data, length); });
}

FsStatus RealDisk::replaceAtomicallyFrom(const std::string& path, const PieceProducer& produce) {
  // Checked first, before any temporary exists: a folder gives EISDIR, a link or FIFO gives EPERM,
  // both at the Create step.
  if (const int e = notRegularError(path)) return FsStatus::fromErrno(e, FsStep::Create);
  const auto [dir, base] = splitPath(path);
  removeStaleTemporaries(dir);
  // The temporary sits in the target's folder, so the final rename never crosses file systems.
  const std::string temporary = (dir == "." ? std::string() : dir + "/") + temporaryNameFor(base, ::getpid());

  // The new version is written to an unnamed file and linked in under the
  // temporary name only just before the rename; where the file system has
  // no unnamed files, the temporary name is made at once.
  int fd = forceNamedTemporary ? -1 : ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  bool named = false;
  // These errors mean the folder's file system has no unnamed files; any other error, such as a
  // missing folder, is reported at the Create step below.
  if (fd < 0 && (forceNamedTemporary || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    named = true;
    ::unlink(temporary.c_str());  // one of this process id is stale by definition
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return FsStatus::fromErrno(errno, FsStep::Create);

  // Every failure closes the file and removes the temporary once it has a name.
  auto fail = [&](int e, FsStep step) {
    ::close(fd);
    if (named) ::unlink(temporary.c_str());
    return FsStatus::fromErrno(e, step);
  };
  FsStatus status;
  // After the first failed piece later pieces are skipped, and the writer returns false so the
  // producer can stop.
  produce([&](const void* data, uint64_t length) {
    if (status.ok()) status = writeAll(fd, data, length);
    return status.ok();
  });
  if (!status.ok()) return fail(status.error, FsStep::Write);
  // The contents are synced before the name is switched, so the new name never points at unwritten
  // data.
  if (::fsync(fd) != 0) return fail(errno, FsStep::Write);
  if (!named) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ::unlink(temporary.c_str());
    // Links the unnamed file in through its /proc entry; when that fails, linking the descriptor
    // itself with AT_EMPTY_PATH is tried.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) != 0)
      return fail(errno, FsStep::Replace);
    named = true;
  }
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return FsStatus::fromErrno(e, FsStep::Write);
  }
  // rename swaps the target for the temporary in one step, so readers see the old file or the new
  // one, never a mix.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return FsStatus::fromErrno(e, FsStep::Replace);
  }
  // The rename itself reaches the disk with its folder.
  const int dfd = openDirectory(dir);
  // A failure to sync the folder is not reported; the replacement has already happened.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

int RealDisk::openAppend(const std::string& path, int* error) {
  int fd;
  // O_NOFOLLOW fails with ELOOP on a link at the name; O_NONBLOCK keeps the open from waiting on a
  // FIFO.
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = errno == ELOOP ? EPERM : errno;  // a link at the name
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a FIFO with a reader, a device
    *error = EPERM;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FsStatus RealDisk::append(int handle, const void* data, uint64_t length) {
  // The size before the write is where a failed write is cut back to.
  const off_t before = ::lseek(handle, 0, SEEK_END);
  if (before < 0) return FsStatus::fromErrno(errno, FsStep::Write);
  FsStatus status = writeAll(handle, data, length);
  if (!status.ok()) {
    const int cut = ::ftruncate(handle, before);  // no part of the bytes stays
    (void)cut;
    // A failed write always reports the Write step.
    status.step = FsStep::Write;
  }
  return status;
}

FsStatus RealDisk::closeAppend(int handle) {
  if (::close(handle) != 0) return FsStatus::fromErrno(errno, FsStep::Write);
  return {};
}

// 0 when the path can be named, else ENAMETOOLONG.
int pathNameError(const std::string& path) { return nameTooLong(path) ? ENAMETOOLONG : 0; }

// Names are keys as they stand: they are compared byte for byte, matching a file system that tells
// case apart.
std::string nameKey(const std::string& name) { return name; }

// fseeko and ftello take off_t, so offsets past 2 GiB work where off_t is 64-bit.
int seekStream(std::FILE* f, int64_t offset, int whence) { return ::fseeko(f, static_cast<off_t>(offset), whence); }

int64_t tellStream(std::FILE* f) { return ::ftello(f); }

std::string describeError(int error) { return std::strerror(error); }

std::string homeDriveRoot() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives "/".
  return home && *home ? std::string(home) : std::string("/");
}

}  // namespace zarn
