// The group configuration file ZarnInfo.cfg beside the executable.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/system.h"
#include "platform/disk.h"
#include "platform/path.h"

namespace zarn {

inline constexpr const char* kConfigFileName = "ZarnInfo.cfg";

struct GroupRule {
  std::string groupPattern;    // at most 99 characters
  std::string groupDirectory;  // at most 99 characters, ends in '\'
  std::string groupExtension;  // at most 5 characters, no dot
  bool listMissing = true;
};
inline constexpr int kMaxGroups = 64;

// What ZarnInfo.cfg gives a run.
struct Config {
  std::array<GroupRule, kMaxGroups> groups;
  std::string extensionList;  // dot-led extensions of the images
  uint32_t xorKey = 0;        // "KEY=": CRCs are also looked up with this mask
  std::string datFile;        // "DAT=": a DAT that takes the built-in table's place; empty for none
  bool loaded = false;        // the file was read
};

// Where the file is read from, for which system.
struct ConfigSource {
  Disk& disk;
  std::string programDirectory;  // native, ends in '/'
  SystemDescriptor system;
};

// Reads groups, the extension list and the key; returns at once when the
// file was read before. "Cannot open ..." and the complaints about lines go
// to `out`.
void loadConfig(Config& config, const ConfigSource& source, std::FILE* out);

// Where the DAT of a "DAT=" line is: an absolute path as it stands, a
// relative one (split at '\\' and '/') under the program directory, where
// the configuration file is.
FsPath datPath(const Config& config, const std::string& programDirectory);

// Index of the first group whose pattern matches `name` (a name as reports
// show it), or -1.
int matchGroup(const Config& config, std::string_view name);

// Every '*'-separated piece of `pattern` occurs in `name`.
bool patternMatches(std::string_view pattern, std::string_view name);

}  // namespace zarn
