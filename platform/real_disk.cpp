#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"
#include "platform/disk.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace zarn {

FsStatus FsStatus::fromErrno(int e) {
  FsStatus s;
  s.error = e;
  if (e == 0)
    s.result = FsResult::Ok;
  else if (e == EEXIST)
    s.result = FsResult::AlreadyExists;
  else if (e == EACCES)
    s.result = FsResult::AccessDenied;
  else
    s.result = FsResult::Other;
  return s;
}

namespace {


// A target the file system cannot name: a component over NAME_MAX or a path
// over PATH_MAX.
bool nameTooLong(const std::string& path) {
  if (path.size() >= PATH_MAX) return true;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i - start > NAME_MAX) return true;
      start = i + 1;
    }
  }
  return false;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FsStatus writeAll(int fd, const void* data, uint64_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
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

bool listingOrder(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(upperAscii(a[i]));
    const auto y = static_cast<unsigned char>(upperAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

RealDisk::RealDisk(std::string driveRoot) : driveRoot_(std::move(driveRoot)) {
  if (driveRoot_.empty() || driveRoot_.back() != '/') driveRoot_ += '/';
}

std::string RealDisk::currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (!::getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool RealDisk::changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string RealDisk::executableDirectory() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  buf.resize(static_cast<size_t>(n));
  size_t slash = buf.rfind('/');
  return slash == std::string::npos ? "./" : buf.substr(0, slash + 1);
}

std::vector<DirEntry> RealDisk::listDirectory(const std::string& path) {
  std::vector<DirEntry> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  const int dfd = ::dirfd(d);
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    entry.hidden = e->d_name[0] == '.';
    struct stat st;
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
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return listingOrder(a.name, b.name); });
  return out;
}

uint64_t RealDisk::fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::FILE* RealDisk::openFile(const std::string& path, const char* mode) {
  // Only regular files: a folder would open for reading and read nothing,
  // and a FIFO would block the run. The open itself never blocks.
  int flags = O_CLOEXEC | O_NONBLOCK;
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode);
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
    ssize_t n = ::read(handle, p + got, want > (1u << 30) ? (1u << 30) : want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  return got;
}

void RealDisk::closeRead(int handle) { ::close(handle); }

FsStatus RealDisk::makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  return FsStatus::fromErrno(errno);
}

FsStatus RealDisk::moveByLink(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return FsStatus::fromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FsStatus::fromErrno(EOPNOTSUPP);
  if (::link(from.c_str(), to.c_str()) != 0) return FsStatus::fromErrno(errno);
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());  // take the new name back; the file stays where it was
    return FsStatus::fromErrno(e);
  }
  return {};
}

FsStatus RealDisk::moveFile(const std::string& from, const std::string& to) {
  if (nameTooLong(to)) return FsStatus::fromErrno(ENAMETOOLONG);
  if (sameFile(from, to)) return {};
  if (!forceLinkFallback) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return FsStatus::fromErrno(errno);
  }
  return moveByLink(from, to);
}

FsStatus RealDisk::copyFile(const std::string& from, const std::string& to) {
  if (nameTooLong(to)) return FsStatus::fromErrno(ENAMETOOLONG);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FsStatus::fromErrno(errno);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return FsStatus::fromErrno(e);
  }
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
  if (::close(out) != 0 && status.ok()) status = FsStatus::fromErrno(errno);
  if (!status.ok()) ::unlink(to.c_str());  // no half copy left behind
  return status;
}

FsStatus RealDisk::createExclusive(const std::string& path, const void* data, uint64_t length) {
  if (nameTooLong(path)) return FsStatus::fromErrno(ENAMETOOLONG);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FsStatus::fromErrno(errno);
  FsStatus status = writeAll(fd, data, length);
  if (::close(fd) != 0 && status.ok()) status = FsStatus::fromErrno(errno);
  if (!status.ok()) ::unlink(path.c_str());
  return status;
}

FsStatus RealDisk::replaceAtomically(const std::string& path, const void* data, uint64_t length) {
  // A fresh name beside the file: nothing of the user's is ever removed.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return FsStatus::fromErrno(errno);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  FsStatus status = writeAll(fd, data, length);
  if (status.ok() && ::fsync(fd) != 0) status = FsStatus::fromErrno(errno);
  if (::close(fd) != 0 && status.ok()) status = FsStatus::fromErrno(errno);
  if (status.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) status = FsStatus::fromErrno(errno);
  if (!status.ok()) ::unlink(tmp.c_str());
  return status;
}

}  // namespace zarn
