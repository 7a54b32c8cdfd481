// A dry run's disk: reads go through to the disk below, writes stay in
// memory. Each write is announced on a stream ("Would move a.gg to
// GGRen\A (J).gg") and nothing reaches the disk below, while every read
// after it (listings, sizes, existence, contents) sees it, so a run on it
// takes the same path as a real one. Safe for the read-ahead's thread.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/disk.h"

namespace zarn {

class DryRunDisk : public Disk {
 public:
  // Paths in the announcements are shown below the current directory of
  // `below` (the start folder), or whole.
  DryRunDisk(Disk& below, std::FILE* announce);

  std::string currentDirectory() override;
  bool changeDirectory(const std::string& path) override;
  std::string executableDirectory() override { return below_.executableDirectory(); }
  std::string driveRoot() override { return below_.driveRoot(); }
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
  int openAppend(const std::string& path, int* error) override;
  FsStatus append(int handle, const void* data, uint64_t length) override;
  FsStatus closeAppend(int handle) override;

 private:
  // A file's bytes: those of a file below (none when `below` is empty),
  // then `tail`.
  struct Content {
    std::string below;
    std::string tail;
  };
  enum class State { Removed, File, Directory };
  // What the run wrote at one name: it hides the entry below of that name.
  struct Node {
    State state = State::Removed;
    std::string name;  // as last written
    Content content;
  };
  struct Folder {
    bool made = false;                    // made by the run: nothing below
    std::map<std::string, Node> entries;  // by nameKey
  };
  // A path resolved against the current directory.
  struct Place {
    std::string path;    // native, absolute
    std::string folder;  // its folder
    std::string name;    // its last level
  };
  enum class Kind { None, File, Directory, Other };
  struct Standing {
    Kind kind = Kind::None;
    const Node* node = nullptr;  // the run's, or none: the disk below
  };
  struct Open {
    int below = -1;                            // a handle of the disk below
    std::shared_ptr<const std::string> bytes;  // read after it
    uint64_t at = 0;
    std::string appendFolder, appendName;  // a log: where it stands
    bool created = false, appended = false;
  };

  Place place(const std::string& path) const;
  Standing standing(const Place& p) const;
  Standing standingOf(const std::string& absolute) const { return standing(place(absolute)); }
  // 0 when the place's folder stands, else the reason.
  int folderError(const Place& p) const;
  // 0 when entries may be made and removed in the place's folder.
  int writableError(const Place& p);
  // Both: 0 when an entry can be made at the place.
  int creatableError(const Place& p);
  Node& nodeAt(const Place& p);
  Content contentOf(const Place& p, const Standing& s) const;
  uint64_t sizeOf(const Content& c);
  std::string bytesOf(const Content& c);
  int openOn(Open open);
  std::string shown(const std::string& absolute) const;
  void announce(const char* what, const std::string& absolute);
  void announce(const char* what, const std::string& from, const std::string& to);

  Disk& below_;
  std::FILE* out_;
  std::string start_;  // the folder the announcements show paths below
  std::mutex mutex_;   // the rest, for the read-ahead's thread
  std::string current_;
  std::map<std::string, Folder> folders_;  // by nameKey of the folder's path
  std::map<int, Open> opens_;
  int nextHandle_ = 1;
};

}  // namespace zarn
