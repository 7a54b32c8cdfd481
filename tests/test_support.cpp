/*
 * Test helpers on POSIX calls and zlib: scratch folders removed recursively on destruction,
 * captured streams backed by tmpfile, file helpers, synthetic Game Gear images and a forger that
 * patches four bytes to give an image a chosen CRC-32. runProgram copies the ZARN_EXE binary into
 * the program folder, puts the ZARN_RUNNER words first, and runs it with closed stdin, a private
 * HOME and temporary files for stdout and stderr; under a runner, a failed run that never printed
 * the program's name is retried once.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>


namespace zarn::test {

namespace {

void removeTree(const std::string& path) {
  struct stat st;
  // lstat, so a symbolic link is unlinked itself rather than followed; a link to "." cannot make
  // this recurse forever.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (struct dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        removeTree(path + "/" + e->d_name);
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// ZARN_RUNNER, split at spaces: what starts the program (Wine for the
// Windows build); empty for a native one.
std::vector<std::string> runnerWords() {
  std::vector<std::string> words;
  const char* runner = std::getenv("ZARN_RUNNER");
  // Words split on whitespace: "a b" gives {"a", "b"}; unset or blank gives none.
  std::istringstream in(runner ? runner : "");
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

uint32_t zcrc(const std::vector<uint8_t>& d) {
  return static_cast<uint32_t>(::crc32(0L, d.data(), static_cast<uInt>(d.size())));
}

}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/zarn-test-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() { removeTree(path_); }

Capture::Capture() { f_ = std::tmpfile(); }
Capture::~Capture() {
  if (f_) std::fclose(f_);
}
std::string Capture::text() {
  // Flush so buffered writes reach the file; the end position is the length, and seeking back to
  // the end afterwards lets later writes append.
  std::fflush(f_);
  long end = std::ftell(f_);
  std::string s(static_cast<size_t>(end), '\0');
  std::rewind(f_);
  size_t n = std::fread(s.data(), 1, s.size(), f_);
  s.resize(n);
  std::fseek(f_, 0, SEEK_END);
  return s;
}

// Each char keeps only the low byte of its shift: 0x01020304 gives bytes 01 02 03 04.
std::string bigEndian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// lstat: a dangling symbolic link still counts as existing.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void makeDir(const std::string& path) { ::mkdir(path.c_str(), 0777); }

std::vector<std::string> listNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> gameGearImage(size_t size, uint32_t seed) {
  std::vector<uint8_t> d(size);
  // The seed is mixed first so neighbouring seeds start far apart; each byte is bits 16-23 of a
  // linear congruential step.
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : d) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  if (size >= 0x8000) {
    std::memcpy(d.data() + 0x7FF0, "TMR SEGA", 8);
    d[0x7FFF] = 0x4C;  // region nibble 4: "(UE)"
  } else if (size >= 19) {
    std::memcpy(d.data() + 9, "GG Nibbles", 10);
  }
  return d;
}

void forgeCrc(std::vector<uint8_t>& data, size_t at, uint32_t crc) {
  // The CRC is affine in the 32 patch bits: solve L(x) = crc ^ CRC(patch 0).
  std::memset(data.data() + at, 0, 4);
  // With the patch zeroed, base is CRC(patch 0); column j is how setting only patch bit j (bit j%8
  // of byte j/8) changes the CRC, so CRC(patch x) = base ^ the XOR of the columns of x's set bits.
  const uint32_t base = zcrc(data);
  uint32_t column[32];
  for (int j = 0; j < 32; ++j) {
    data[at + j / 8] = static_cast<uint8_t>(1u << (j % 8));
    column[j] = zcrc(data) ^ base;
    data[at + j / 8] = 0;
  }
  // Gaussian elimination over GF(2); `combo[k]` records which patch bits
  // make up reduced row k.
  uint32_t rows[32], combo[32];
  for (int j = 0; j < 32; ++j) rows[j] = column[j], combo[j] = 1u << j;
  uint32_t want = crc ^ base, x = 0;
  // Throughout, rows[k] is the XOR of the columns in combo[k] and want is crc ^ CRC(patch x); each
  // pivot bit set in want is cleared by XORing its row in and its combo into x.
  for (int bit = 31, r = 0; bit >= 0; --bit) {
    int p = -1;
    for (int k = r; k < 32; ++k)
      if (rows[k] >> bit & 1) { p = k; break; }
    // No row left with this bit: it is passed over, and the check at the end catches an unsolved
    // patch.
    if (p < 0) continue;
    std::swap(rows[p], rows[r]);
    std::swap(combo[p], combo[r]);
    for (int k = 0; k < 32; ++k)
      if (k != r && (rows[k] >> bit & 1)) rows[k] ^= rows[r], combo[k] ^= combo[r];
    if (want >> bit & 1) want ^= rows[r], x ^= combo[r];
    ++r;
  }
  // x is stored low byte first, matching the bit numbering of the columns.
  for (int k = 0; k < 4; ++k) data[at + k] = static_cast<uint8_t>(x >> (8 * k));
  if (zcrc(data) != crc) throw std::runtime_error("CRC forging failed");
}

std::vector<uint8_t> imageWithCrc(uint32_t crc, size_t size) {
  std::vector<uint8_t> d = gameGearImage(size, crc);
  // Offset 0x100 lies clear of the 0x7FF0 header mark; seeding with the crc gives different CRCs
  // different fill.
  forgeCrc(d, 0x100, crc);
  return d;
}

std::string programFile() {
  const char* exe = std::getenv("ZARN_EXE");
  if (!exe) throw std::runtime_error("ZARN_EXE is not set");
  // Name after the last '/'; with no '/', find_last_of gives npos and npos + 1 wraps to 0, so the
  // whole value is kept.
  return std::string(exe).substr(std::string(exe).find_last_of('/') + 1);
}

std::string shownPath(const std::string& path) {
  if (!windowsProgram()) return path;
  std::string shown = "Z:" + path;  // Wine's drive for the Linux root
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string installProgram(const std::string& programDir) {
  const char* exe = std::getenv("ZARN_EXE");
  if (!exe) throw std::runtime_error("ZARN_EXE is not set");
  const std::string target = programDir + "/" + programFile();
  // An existing copy is kept, so repeated runs into one program folder copy once.
  if (!exists(target)) {
    writeFile(target, readFile(exe));
    ::chmod(target.c_str(), 0755);
  }
  return target;
}

bool windowsProgram() { return std::getenv("ZARN_RUNNER") && *std::getenv("ZARN_RUNNER"); }

RunResult runCommand(const std::vector<std::string>& command, const std::string& dir, const std::string& home) {
  char outName[] = "/tmp/zarn-out-XXXXXX";
  char errName[] = "/tmp/zarn-err-XXXXXX";
  int outFd = ::mkstemp(outName), errFd = ::mkstemp(errName);
  // Copied so argv can hold non-const char pointers into strings that live until exec.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  // Child: stdin closed, stdout and stderr sent to the temp files, HOME replaced; exit 126 when
  // dir cannot be entered, 127 when exec fails.
  if (pid == 0) {
    ::close(0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::setenv("HOME", home.c_str(), 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult r;
  // A death by signal maps to 128 + signal: SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read by name after the child has exited, so all its writes are in the files.
  r.out = readFile(outName);
  r.err = readFile(errName);
  ::close(outFd);
  ::close(errFd);
  ::unlink(outName);
  ::unlink(errName);
  return r;
}

std::map<std::string, std::string> treeOf(const std::string& dir, const std::string& prefix) {
  std::map<std::string, std::string> tree;
  for (const std::string& name : listNames(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A folder gets a key ending in '/' with an empty value, so empty folders still show.
      tree[prefix + name + "/"] = "";
      tree.merge(treeOf(path, prefix + name + "/"));
    } else {
      tree[prefix + name] = readFile(path);
    }
  }
  return tree;
}

namespace {

RunResult runOnce(const std::string& exe, const std::string& dir, const std::vector<std::string>& words,
                  const std::string& home) {
  std::vector<std::string> command = runnerWords();
  // Runner words first, then the program, then its words: runner "w" gives {w, exe, words...}.
  command.push_back(exe);
  command.insert(command.end(), words.begin(), words.end());
  return runCommand(command, dir, home);
}

}  // namespace

RunResult runProgram(const std::string& programDir, const std::string& dir,
                     const std::vector<std::string>& words, const std::string& home) {
  const std::string exe = installProgram(programDir);
  std::unique_ptr<TempDir> ownHome;
  if (home.empty()) ownHome = std::make_unique<TempDir>();
  const std::string& runHome = home.empty() ? ownHome->path() : home;
  RunResult r = runOnce(exe, dir, words, runHome);
  // The program always ends with status 0 after printing at least its
  // banner. Under Wine, a start that races Wine's own system processes can
  // end with status 1 before the program runs: such a run, which printed
  // nothing of the program's, is started once more.
  const bool neverStarted = r.status != 0 && r.out.find("ZarnGG") == std::string::npos &&
                            r.err.find("ZarnGG") == std::string::npos;
  // At most one retry, and only under a runner.
  if (windowsProgram() && neverStarted) r = runOnce(exe, dir, words, runHome);
  return r;
}

}  // namespace zarn::test
