// Helpers shared by the tests: temporary folders, captured streams, images
// with a chosen CRC, and running the built binary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace zarn::test {

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A stream whose text can be read back.
class Capture {
 public:
  Capture();
  ~Capture();
  std::FILE* stream() { return f_; }
  std::string text();  // everything written so far

 private:
  std::FILE* f_ = nullptr;
};

// Four bytes, most significant first (ZarnGG.db records).
std::string bigEndian32(uint32_t v);

void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeDir(const std::string& path);
// Sorted names in a folder (no "." and "..").
std::vector<std::string> listNames(const std::string& dir);

// A Game Gear image of `size` bytes ("TMR SEGA" at 0x7FF0 when size allows,
// else "GG Nibbles" at 9), filled from `seed`.
std::vector<uint8_t> gameGearImage(size_t size, uint32_t seed = 1);
// Overwrites the four bytes at `at` so that the CRC-32 of the whole buffer
// becomes `crc` (verified with zlib).
void forgeCrc(std::vector<uint8_t>& data, size_t at, uint32_t crc);
// A Game Gear image whose CRC-32 is `crc` (patched at 0x100).
std::vector<uint8_t> imageWithCrc(uint32_t crc, size_t size = 256 * 1024);

// The built executable (ZARN_EXE, started through ZARN_RUNNER when set) run
// in `dir` with stdin closed: a copy of the binary is placed in
// `programDir` (so ZarnInfo.cfg and ZarnGG.db live there). HOME is `home`
// (where the fallbacks and the copy-out land), or a fresh temporary folder
// of this run when empty: nothing in the real home folder is ever read.
struct RunResult {
  int status = -1;
  std::string out, err;
};
RunResult runProgram(const std::string& programDir, const std::string& dir,
                     const std::vector<std::string>& words, const std::string& home = "");
// Runs `command` (a program and its words) in `dir` with stdin closed and
// HOME set to `home`.
RunResult runCommand(const std::vector<std::string>& command, const std::string& dir, const std::string& home);
// Every entry under `dir` by its path below it, prefixed with `prefix`:
// a file's bytes; a folder (its name ending in '/') empty.
std::map<std::string, std::string> treeOf(const std::string& dir, const std::string& prefix = "");
// Copies the built executable into `programDir` once; returns its path.
std::string installProgram(const std::string& programDir);
// The program under test is the Windows build, run through ZARN_RUNNER
// (Wine): paths it prints are Windows paths, and what only POSIX can make
// (links, FIFOs, permissions) is not there.
bool windowsProgram();
// The file name of the program under test ("ZarnGG", "ZarnGG.exe").
std::string programFile();
// An absolute path as the program under test prints it.
std::string shownPath(const std::string& path);

}  // namespace zarn::test
