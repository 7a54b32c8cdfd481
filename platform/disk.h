// The file-system layer: the only code that knows the platform. Logic above
// it takes a Disk&, so tests can run it on the real implementation in a
// temporary folder or on a subclass that fakes one answer.
//
// Threads: a Disk belongs to the main thread, except for the calls that read
// a file: openForRead, readUpTo, closeRead and openSource (with the source it
// returns). Those also run on the read-ahead's thread, at the same time as
// any call of the main thread, on names in the current directory, which the
// main thread does not change meanwhile. An implementation, and a decorator
// that forwards them, keeps those four calls free of state shared between
// calls. A source may be opened on one thread and read on another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace zarn {

enum class FsResult { Ok, AlreadyExists, AccessDenied, Other };

// The step of a replacement that failed: making its new file, writing it,
// or putting it in place of the old one.
enum class FsStep { None, Create, Write, Replace };

struct FsStatus {
  FsResult result = FsResult::Ok;
  int error = 0;  // errno of the failure, 0 on success
  FsStep step = FsStep::None;
  bool ok() const { return result == FsResult::Ok; }
  static FsStatus fromErrno(int e, FsStep step = FsStep::None);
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
  // Folder of the running executable, native, ending in a separator.
  virtual std::string executableDirectory() = 0;
  // Where drive prefixes ("C:\", "i:\") land; ends in a separator. Empty:
  // each prefix is its own drive (Windows).
  virtual std::string driveRoot() = 0;

  // The folder's entries (no "." or ".."), taken once, sorted by name compared
  // case-blind (ASCII upper case), ties by bytes. Regular files are File,
  // real directories Directory, everything else (links included) Other.
  // `error`, when given, is 0 when the folder was read, else the reason it
  // could not be (the listing is then empty).
  virtual std::vector<DirEntry> listDirectory(const std::string& path, int* error = nullptr) = 0;
  // Size of a regular file; 0 when there is none.
  virtual uint64_t fileSize(const std::string& path) = 0;
  // What stands at `path`: nothing, or its kind (and a regular file's
  // size). A symbolic link is Other unless `followLink`.
  virtual std::optional<DirEntry> lookUp(const std::string& path, bool followLink) = 0;
  // 0 when the program may write `path` (a file, or a folder to make and
  // remove entries in), else the reason (EACCES, EROFS, ENOENT ...).
  virtual int writeError(const std::string& path) = 0;

  // C stream for reading the configuration, the state file, the have list
  // and archives; nullptr on failure. Only regular files open.
  virtual std::FILE* openFile(const std::string& path, const char* mode) = 0;
  // Raw reading of images: a handle >= 0, or -1.
  virtual int openForRead(const std::string& path) = 0;
  // Reads up to `length` bytes; returns the count actually read.
  virtual uint64_t readUpTo(int handle, void* buffer, uint64_t length) = 0;
  virtual void closeRead(int handle) = 0;
  // A regular file as a source read at an offset, open while the source
  // lives; its length is taken at opening. Reads of one source may come
  // from two threads at once. This default reads through openFile's stream
  // (seeks included, so a stream that fails one is told apart); the
  // platform's own reads at an offset without a file position.
  virtual SourceOpening openSource(const std::string& path);

  virtual FsStatus makeDirectory(const std::string& path) = 0;
  // Never replaces an existing target. A move of a directory entry onto
  // itself succeeds (a name that differs only in case on a file system
  // that ignores case is renamed). When `from` and `to` are two entries of
  // one file, the move completes by removing `from`; the last name of a
  // file is never removed.
  virtual FsStatus moveFile(const std::string& from, const std::string& to) = 0;
  // Never overwrites an existing target.
  virtual FsStatus copyFile(const std::string& from, const std::string& to) = 0;
  // Creates a new file with the bytes; never replaces an existing one.
  virtual FsStatus createExclusive(const std::string& path, const void* data, uint64_t length) = 0;
  // Writes the bytes to a new file beside `path` and puts it in place of
  // the old one in one step: a failure at any step (told by `step`) keeps
  // the old file. A run killed at any point leaves at most a temporary name
  // (temporaryNameFor) that a later replacement in the same folder removes.
  // Only a regular file is replaced: a folder (EISDIR) or anything else
  // (EPERM: a link, FIFO, socket, device) at the name fails at FsStep::Create.
  virtual FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) = 0;
  // The same with the bytes handed over in pieces by `produce`, which calls
  // `write` for each (false once a write failed: it may stop then), so that
  // a large file is never held whole. This base form gathers the pieces and
  // calls replaceAtomically; the real disks write them as they come.
  using PieceWriter = std::function<bool(const void* data, uint64_t length)>;
  using PieceProducer = std::function<void(const PieceWriter& write)>;
  virtual FsStatus replaceAtomicallyFrom(const std::string& path, const PieceProducer& produce);

  // A log to append to: a handle >= 0, or -1 with `error` set. Only a
  // regular file or a new one opens (never through a link), and the open
  // never blocks.
  virtual int openAppend(const std::string& path, int* error) = 0;
  // Appends the bytes whole: a failure cuts the file back to what it held.
  virtual FsStatus append(int handle, const void* data, uint64_t length) = 0;
  virtual FsStatus closeAppend(int handle) = 0;
};

// The implementation of the platform the program is built for: POSIX
// (real_disk.cpp) or the wide-character Win32 API (win_disk.cpp).
class RealDisk : public Disk {
 public:
  explicit RealDisk(std::string driveRoot = "/");

  std::string currentDirectory() override;
  bool changeDirectory(const std::string& path) override;
  std::string executableDirectory() override;
  std::string driveRoot() override { return driveRoot_; }
  std::vector<DirEntry> listDirectory(const std::string& path, int* error = nullptr) override;
  uint64_t fileSize(const std::string& path) override;
  std::optional<DirEntry> lookUp(const std::string& path, bool followLink) override;
  int writeError(const std::string& path) override;
  std::FILE* openFile(const std::string& path, const char* mode) override;
  int openForRead(const std::string& path) override;
  uint64_t readUpTo(int handle, void* buffer, uint64_t length) override;
  void closeRead(int handle) override;
  SourceOpening openSource(const std::string& path) override;
  FsStatus makeDirectory(const std::string& path) override;
  FsStatus moveFile(const std::string& from, const std::string& to) override;
  FsStatus copyFile(const std::string& from, const std::string& to) override;
  FsStatus createExclusive(const std::string& path, const void* data, uint64_t length) override;
  FsStatus replaceAtomically(const std::string& path, const void* data, uint64_t length) override;
  FsStatus replaceAtomicallyFrom(const std::string& path, const PieceProducer& produce) override;
  int openAppend(const std::string& path, int* error) override;
  FsStatus append(int handle, const void* data, uint64_t length) override;
  FsStatus closeAppend(int handle) override;

  // POSIX: tests force the link-then-unlink path of moveFile, and the
  // named temporary file of replaceAtomically.
  bool forceLinkFallback = false;
  bool forceNamedTemporary = false;

 private:
  std::string driveRoot_;
};

// The drive root of the product. POSIX: the user's home directory ($HOME),
// or "/" when it is not set, so that no fallback writes into the system
// root. Windows: empty, the real drives.
std::string homeDriveRoot();

// The text of an FsStatus error, for messages: the same words on every
// platform.
std::string describeError(int error);

// 0 when the platform can name `path` as it is, else the reason
// (ENAMETOOLONG; on Windows also EINVAL for a name it would change).
int pathNameError(const std::string& path);

// A name as the platform's file system compares it: the name itself
// (POSIX), or its upper case (Windows, which ignores case).
std::string nameKey(const std::string& name);

// The name a replacement of `file` gets while it is written: "<file>" +
// ".zarntmp-" + the writing process's id. A replacement removes those in
// its folder that processes now gone left behind.
std::string temporaryNameFor(const std::string& file, long processId);

// 64-bit positions in a stream of openFile, as fseek and ftell take them
// (0 on success; the position, or -1).
int seekStream(std::FILE* f, int64_t offset, int whence);
int64_t tellStream(std::FILE* f);

// The process id in a name temporaryNameFor made; -1 for any other name.
long temporaryOwner(const std::string& name);

// Case-blind (ASCII upper case) name order, ties by bytes.
bool listingOrder(const std::string& a, const std::string& b);
void sortListing(std::vector<DirEntry>& entries);

}  // namespace zarn
