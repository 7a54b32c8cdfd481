// The file-system layer: the only code that knows the platform. Logic above
// it takes a Disk&, so tests can run it on the real implementation in a
// temporary folder or on a subclass that fakes one answer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zarn {

enum class FsResult { Ok, AlreadyExists, AccessDenied, Other };

struct FsStatus {
  FsResult result = FsResult::Ok;
  int error = 0;  // errno of the failure, 0 on success
  bool ok() const { return result == FsResult::Ok; }
  static FsStatus fromErrno(int e);
};

enum class EntryKind { File, Directory, Other };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  bool hidden = false;
  uint64_t size = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Current directory as a native absolute path; empty on failure.
  virtual std::string currentDirectory() = 0;
  virtual bool changeDirectory(const std::string& path) = 0;
  // Folder of the running executable, native, ending in '/'.
  virtual std::string executableDirectory() = 0;
  // Where drive prefixes ("C:\", "i:\") land; ends in '/'.
  virtual std::string driveRoot() = 0;

  // The folder's entries (no "." or ".."), taken once, sorted by name compared
  // case-blind (ASCII upper case), ties by bytes. Regular files are File,
  // real directories Directory, everything else (links included) Other.
  virtual std::vector<DirEntry> listDirectory(const std::string& path) = 0;
  // Size of a regular file; 0 when there is none.
  virtual uint64_t fileSize(const std::string& path) = 0;

  // C stream for logs, reports and small files; nullptr on failure.
  virtual std::FILE* openFile(const std::string& path, const char* mode) = 0;
  // Raw reading of images: a handle >= 0, or -1.
  virtual int openForRead(const std::string& path) = 0;
  // Reads up to `length` bytes; returns the count actually read.
  virtual uint64_t readUpTo(int handle, void* buffer, uint64_t length) = 0;
  virtual void closeRead(int handle) = 0;

  virtual FsStatus makeDirectory(const std::string& path) = 0;
  // Never replaces an existing target. A move of a file onto itself succeeds.
  virtual FsStatus moveFile(const std::string& from, const std::string& to) = 0;
  // Never overwrites an existing target.
  virtual FsStatus copyFile(const std::string& from, const std::string& to) = 0;
  // Creates a new file with the bytes; never replaces an existing one.
  virtual FsStatus createExclusive(const std::string& path, const void* data, uint64_t length) = 0;
  // Writes the bytes beside `path`, then renames them over it.
  virtual FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) = 0;
};

// The POSIX implementation.
class RealDisk : public Disk {
 public:
  explicit RealDisk(std::string driveRoot = "/");

  std::string currentDirectory() override;
  bool changeDirectory(const std::string& path) override;
  std::string executableDirectory() override;
  std::string driveRoot() override { return driveRoot_; }
  std::vector<DirEntry> listDirectory(const std::string& path) override;
  uint64_t fileSize(const std::string& path) override;
  std::FILE* openFile(const std::string& path, const char* mode) override;
  int openForRead(const std::string& path) override;
  uint64_t readUpTo(int handle, void* buffer, uint64_t length) override;
  void closeRead(int handle) override;
  FsStatus makeDirectory(const std::string& path) override;
  FsStatus moveFile(const std::string& from, const std::string& to) override;
  FsStatus copyFile(const std::string& from, const std::string& to) override;
  FsStatus createExclusive(const std::string& path, const void* data, uint64_t length) override;
  FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) override;

  // Tests force the link-then-unlink path of moveFile.
  bool forceLinkFallback = false;

 private:
  FsStatus moveByLink(const std::string& from, const std::string& to);
  std::string driveRoot_;
};

// Case-blind (ASCII upper case) name order, ties by bytes.
bool listingOrder(const std::string& a, const std::string& b);

}  // namespace zarn
