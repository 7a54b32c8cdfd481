// The Windows disk layer, in a temporary folder. The fixtures are made
// with the Win32 API itself, never with the code under test.
#include <windows.h>

#include <errno.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/path.h"
#include "platform/test_source_reads.h"

namespace zarn {
namespace {

// Converts UTF-8 to UTF-16 in two passes. The first call passes no buffer and gets back the count
// of wide characters; the second fills a string of exactly that size. Lengths are passed
// explicitly, so no terminator is counted or written into the result.
std::wstring wide(const std::string& s) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The reverse of wide, with the same two-pass sizing: the first call measures the UTF-8 byte count
// and the second writes the bytes. Names the API returns (temp path, found names, module path)
// come back through here as the UTF-8 strings the disk layer takes.
std::string utf8(const std::wstring& w) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Paths of the fixtures go through "\\?\" so that long ones work too.
std::wstring api(const std::string& path) { return L"\\\\?\\" + wide(path); }

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
// first. Without that check, a missing path would read as a directory.
bool isDirectoryAt(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(api(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes depth-first. Each child is emptied or deleted before the folder itself is removed, since
// RemoveDirectoryW only removes an empty folder. Failures are ignored, so cleanup never fails a
// test. Children are built by appending to path, so they keep its "\\?\" form.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW d;
  HANDLE f = ::FindFirstFileW((path + L"\\*").c_str(), &d);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = d.cFileName;
      // The listing includes the folder itself and its parent; recursing into either would climb
      // out of the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // The kind comes from the attributes captured when the entry was found, before the reset
      // above, so a folder is still recognised.
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(child);
      else ::DeleteFileW(child.c_str());
    } while (::FindNextFileW(f, &d));
    ::FindClose(f);
  }
  ::RemoveDirectoryW(path.c_str());
}

// A uniquely named folder under the system temp path. It is removed with everything in it when the
// object is destroyed, so each test starts and ends with nothing left behind.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, base);
    // The counter starts at the tick count and rises until CreateDirectoryW succeeds, so a name
    // already taken by another run is skipped rather than reused.
    for (unsigned i = ::GetTickCount();; ++i) {
      // GetTempPathW returns a path ending in a backslash, so the folder name is appended
      // directly.
      path_ = utf8(base) + "zarn-win-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(i);
      if (::CreateDirectoryW(wide(path_).c_str(), nullptr)) break;
    }
  }
  // Cleanup uses the long-path form because tests such as LongPathsWork leave trees deeper than
  // MAX_PATH.
  ~TempDir() { removeTree(api(path_)); }
  const std::string& path() const { return path_; }
  // The name may itself hold backslashes, e.g. dir / "GGRen\\A.gg" reaches into a subfolder.
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  // UTF-8 path of the folder, without a trailing separator.
  std::string path_;
};

// CREATE_ALWAYS creates or truncates the file, and all bytes go in one write. The gtest assertion
// only returns from this helper, so the calling test goes on.
void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(api(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD n = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(h);
}

std::string readFile(const std::string& path) {
  HANDLE h = ::CreateFileW(api(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<none>";
  std::string s;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
  ::CloseHandle(h);
  return s;
}

// Any attributes at all mean something is there, file or folder.
bool exists(const std::string& path) { return ::GetFileAttributesW(api(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
// The result is ignored; tests see the outcome through their later expectations.
void makeDir(const std::string& path) { ::CreateDirectoryW(api(path).c_str(), nullptr); }

// The names a folder lists, exactly as stored, sorted by bytes.
std::vector<std::string> listNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW d;
  // The "*" pattern matches every entry, including "." and "..", which are dropped below.
  HANDLE f = ::FindFirstFileW((api(dir) + L"\\*").c_str(), &d);
  // A missing or unreadable folder lists as empty.
  if (f == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = d.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8(name));
  } while (::FindNextFileW(f, &d));
  ::FindClose(f);
  // Sorted by UTF-8 bytes, so uppercase sorts before lowercase and non-ASCII names come last; the
  // expected vectors in the tests are written in that order.
  std::sort(names.begin(), names.end());
  return names;
}

// Opens with no access rights, only to query metadata. Sharing every mode lets the open succeed
// while others hold the file. Returns the hard-link count, e.g. 1 once a file's other names are
// gone.
DWORD linksOf(const std::string& path) {
  HANDLE h = ::CreateFileW(api(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  return info.nNumberOfLinks;
}

// A process of this program (listing its tests), held before it starts and
// let go, to the end, by end(): killing a process while it starts up would
// disturb Wine's own start of its system processes.
struct HeldProcess {
  // hProcess stays null if creation failed and is reset after end(), so end() can tell there is
  // nothing to wait for.
  PROCESS_INFORMATION info = {};
  // Starts a second copy of this test executable, suspended and without a window, so its process
  // id stays that of a live process until end() runs.
  HeldProcess() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;  // none: it prints nothing
    // The program path is quoted as the first token so spaces in it do not split the command line.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &info);
  }
  ~HeldProcess() { end(); }
  // Resumes the held thread and waits for the process to exit before closing both handles. Once
  // this returns, the recorded id no longer names a running process.
  void end() {
    if (!info.hProcess) return;
    ::ResumeThread(info.hThread);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    // Marks the process as ended, so the destructor's call to end() does nothing.
    info.hProcess = nullptr;
  }
};

const std::string kJapanese = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 (J).gg";  // "ゲーム (J).gg"
const std::string kAccented = "Caf\xc3\xa9 (E).gg";                          // "Café (E).gg"

TEST(WinPath, WindowsSeparatorsAndRealDrives) {
  // The trailing backslash on the directory is absorbed: the expected path has a single separator
  // between parts.
  FsPath p = FsPath::nativeDir("C:\\Games\\");
  p.add("GGRen").add("A (J).gg");
  EXPECT_EQ(p.native, "C:\\Games\\GGRen\\A (J).gg");
  EXPECT_EQ(p.shown, "C:\\Games\\GGRen\\A (J).gg");

  FsPath g = FsPath::of("GGRen");
  // Both separator kinds become backslashes, and the trailing one is dropped.
  g.addRelativeDir("Japanese/Translated\\");
  EXPECT_EQ(g.native, "GGRen\\Japanese\\Translated");

  RealDisk disk(homeDriveRoot());
  EXPECT_EQ(disk.driveRoot(), "");
  // With no root set, a drive letter maps to itself: "C:" plus "GGLog.txt" gives "C:\\GGLog.txt".
  FsPath log = FsPath::drive("C:", disk.driveRoot()).add("GGLog.txt");
  EXPECT_EQ(log.native, "C:\\GGLog.txt");
  EXPECT_EQ(log.shown, "C:\\GGLog.txt");
  // The drive letter keeps the case it was given.
  FsPath copy = FsPath::drive("i:", disk.driveRoot()).add("moveit").add("a.gg");
  EXPECT_EQ(copy.native, "i:\\moveit\\a.gg");
  // A root given (as the tests of the layers above give one) takes every drive.
  EXPECT_EQ(FsPath::drive("i:", RealDisk("D:\\root").driveRoot()).add("x").native, "D:\\root\\x");
}

TEST(WinDisk, ListsUnicodeNamesSortedWithKindHiddenAndSize) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "b.gg", std::string(10, 'x'));
  writeFile(dir / kJapanese, "j");
  writeFile(dir / kAccented, "e");
  // A name starting with a dot is expected to count as hidden even without the hidden attribute.
  writeFile(dir / ".dot", "");
  writeFile(dir / "Hidden.gg", "");
  ::SetFileAttributesW(api(dir / "Hidden.gg").c_str(), FILE_ATTRIBUTE_HIDDEN);
  makeDir(dir / "Sub");
  // Beyond 32 bits the size stays whole.
  HANDLE h = ::CreateFileW(api(dir / "big.gg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  LARGE_INTEGER at;
  // 5 << 30 is 5,368,709,120, above 2^32 (4,294,967,296); a size cut to 32 bits would read
  // 1,073,741,824, so the check below catches truncation.
  at.QuadPart = 5LL << 30;
  ASSERT_TRUE(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
  ::CloseHandle(h);

  const std::vector<DirEntry> list = disk.listDirectory(dir.path());
  std::vector<std::string> names;
  for (const DirEntry& e : list) names.push_back(e.name);
  // The expected order ignores ASCII case (the accented name falls between "big.gg" and
  // "Hidden.gg"), with the non-ASCII-initial name last.
  EXPECT_EQ(names, (std::vector<std::string>{".dot", "b.gg", "big.gg", kAccented, "Hidden.gg", "Sub", kJapanese}));
  // A missing name yields a default DirEntry, so a failed lookup shows up as wrong field values
  // rather than a crash.
  auto find = [&](const std::string& n) {
    for (const DirEntry& e : list)
      if (e.name == n) return e;
    return DirEntry{};
  };
  EXPECT_TRUE(find(".dot").hidden);
  EXPECT_TRUE(find("Hidden.gg").hidden);
  EXPECT_FALSE(find("b.gg").hidden);
  EXPECT_EQ(find("b.gg").size, 10u);
  EXPECT_EQ(find("big.gg").size, 5ull << 30);
  EXPECT_EQ(find(kJapanese).kind, EntryKind::File);
  EXPECT_EQ(find("Sub").kind, EntryKind::Directory);
  EXPECT_TRUE(disk.listDirectory(dir / "missing").empty());
  EXPECT_EQ(disk.fileSize(dir / "big.gg"), 5ull << 30);
  // fileSize gives 0 both for a folder and for a missing path.
  EXPECT_EQ(disk.fileSize(dir / "Sub"), 0u);
  EXPECT_EQ(disk.fileSize(dir / "none"), 0u);

  // openForRead returns a non-negative handle on success and -1 for folders and missing files
  // alike.
  const int r = disk.openForRead(dir / kJapanese);
  ASSERT_GE(r, 0);
  char buf[8] = {};
  // readUpTo returns what was available: a 1-byte file read into an 8-byte buffer gives 1.
  EXPECT_EQ(disk.readUpTo(r, buf, sizeof buf), 1u);
  disk.closeRead(r);
  EXPECT_EQ(disk.openForRead(dir / "Sub"), -1);
  EXPECT_EQ(disk.openForRead(dir / "none"), -1);
}

// No move, copy or new file takes the place of an existing one, whatever
// the case of its name.
TEST(WinDisk, NothingReplacesAnExistingFile) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  writeFile(dir / "b.gg", "BBB");
  // "B.GG" differs from "b.gg" only in case; the file system treats them as one name, so it must
  // be refused too.
  for (const char* target : {"b.gg", "B.GG"}) {
    EXPECT_EQ(disk.moveFile(dir / "a.gg", dir / target).result, FsResult::AlreadyExists) << target;
    EXPECT_EQ(disk.copyFile(dir / "a.gg", dir / target).result, FsResult::AlreadyExists) << target;
    EXPECT_EQ(disk.createExclusive(dir / target, "new", 3).result, FsResult::AlreadyExists) << target;
  }
  EXPECT_EQ(readFile(dir / "a.gg"), "AAA");
  EXPECT_EQ(readFile(dir / "b.gg"), "BBB");
  // No extra name appears, so nothing was created under either spelling.
  EXPECT_EQ(listNames(dir.path()), (std::vector<std::string>{"a.gg", "b.gg"}));
}

TEST(WinDisk, MovesTellFailuresApart) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  writeFile(dir / "b.gg", "BBB");
  makeDir(dir / "GGRen");
  // A move into a subfolder under a non-ASCII name.
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / ("GGRen\\" + kJapanese)).ok());
  EXPECT_EQ(readFile(dir / ("GGRen\\" + kJapanese)), "AAA");
  EXPECT_FALSE(exists(dir / "a.gg"));

  // A missing source is not reported as taken: the result is Other, and the error is ENOENT.
  const FsStatus missing = disk.moveFile(dir / "gone.gg", dir / "x.gg");
  EXPECT_EQ(missing.result, FsResult::Other);
  EXPECT_EQ(missing.error, ENOENT);
  // A missing target folder also gives ENOENT.
  EXPECT_EQ(disk.moveFile(dir / "b.gg", dir / "NoDir\\b.gg").error, ENOENT);
  // A file where a folder should be, as POSIX tells it.
  writeFile(dir / "GGRen\\file", "");
  EXPECT_EQ(disk.moveFile(dir / "b.gg", dir / "GGRen\\file\\b.gg").error, ENOTDIR);

  // A folder at the target's name is taken, as the rename engine sees it.
  makeDir(dir / "Taken.gg");
  // The source stays in place after the refusal, as the next line checks.
  EXPECT_EQ(disk.moveFile(dir / "b.gg", dir / "Taken.gg").result, FsResult::AlreadyExists);
  EXPECT_EQ(readFile(dir / "b.gg"), "BBB");
}

// A file another program holds open stays, with a reason other than "taken".
// A source reads at any offset, from two threads at once, and keeps the
// file movable while it is open.
TEST(WinDisk, SourcesReadAtAnOffsetAndLeaveTheFileMovable) {
  TempDir dir;
  RealDisk disk;
  std::string bytes(200000, 0);
  // The i*7 term alone repeats every 256 bytes; the i/251 term shifts it every 251, so a read from
  // a wrong offset returns different bytes. E.g. i=251 gives 1757+1=1758, stored as 222.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  writeFile(dir / "a.zip", bytes);
  // The failure field tells an open failure apart from other kinds.
  EXPECT_EQ(disk.openSource(dir / "none.zip").failure, SourceFailure::Open);
  SourceOpening o = disk.openSource(dir / "a.zip");
  ASSERT_TRUE(o.ok());
  ByteSource& src = *o.source;
  EXPECT_EQ(src.length(), bytes.size());
  char tail[100];
  // Asking for 100 bytes 10 before the end returns only the 10 available.
  EXPECT_EQ(src.readAt(bytes.size() - 10, tail, sizeof tail), 10u);
  EXPECT_EQ(std::string(tail, 10), bytes.substr(bytes.size() - 10));
  // An offset past the end returns 0 bytes rather than failing.
  EXPECT_EQ(src.readAt(bytes.size() + 5, tail, sizeof tail), 0u);
  EXPECT_TRUE(test::twoThreadsReadAlike(src, bytes, 200));
  // o still holds the source open here, so this shows the file is movable while being read.
  EXPECT_TRUE(disk.moveFile(dir / "a.zip", dir / "b.zip").ok());
}

TEST(WinDisk, OpenFileIsNotMoved) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "open.gg", "data");
  // Share mode 0 forbids any other open, so the layer's rename cannot proceed.
  HANDLE h = ::CreateFileW(api(dir / "open.gg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const FsStatus s = disk.moveFile(dir / "open.gg", dir / "moved.gg");
  ::CloseHandle(h);
  EXPECT_EQ(s.result, FsResult::Other);
  // describeError gives POSIX-style text; the expected text is that of EBUSY.
  EXPECT_EQ(describeError(s.error), "Device or resource busy");
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"open.gg"});
  // Once the handle is closed, the same move succeeds.
  EXPECT_TRUE(disk.moveFile(dir / "open.gg", dir / "moved.gg").ok());
}

TEST(WinDisk, CaseOnlyRenameWorks) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "ALADDIN (J).GG", "image");
  // The names differ only in case.
  EXPECT_TRUE(disk.moveFile(dir / "ALADDIN (J).GG", dir / "Aladdin (J).gg").ok());
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"Aladdin (J).gg"});
  EXPECT_EQ(readFile(dir / "Aladdin (J).gg"), "image");
  // The same name: nothing to do.
  EXPECT_TRUE(disk.moveFile(dir / "Aladdin (J).gg", dir / "Aladdin (J).gg").ok());
  // The ".\\" form names the same file, so this too is treated as nothing to do.
  EXPECT_TRUE(disk.moveFile(dir / "Aladdin (J).gg", dir.path() + "\\.\\Aladdin (J).gg").ok());
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"Aladdin (J).gg"});
  // Not only case: an ordinary move.
  writeFile(dir / "aladdin.GG", "other");
  // "aladdin.GG" and "ALADDIN (J).gg" differ in more than case, so this is an ordinary move onto
  // an existing name and is refused.
  EXPECT_EQ(disk.moveFile(dir / "aladdin.GG", dir / "ALADDIN (J).gg").result, FsResult::AlreadyExists);
  EXPECT_EQ(readFile(dir / "aladdin.GG"), "other");
}

TEST(WinDisk, SecondNameOfOneFileIsRemovedButNeverTheLast) {
  TempDir dir;
  RealDisk disk;
  makeDir(dir / "GGRen");
  writeFile(dir / "a.gg", "image");
  // a.gg, b.gg and GGRen\A.gg are now three names of one file.
  ASSERT_TRUE(::CreateHardLinkW(api(dir / "b.gg").c_str(), api(dir / "a.gg").c_str(), nullptr));
  ASSERT_TRUE(::CreateHardLinkW(api(dir / "GGRen\\A.gg").c_str(), api(dir / "a.gg").c_str(), nullptr));
  // Moving onto another name of the same file drops the source name; the target name and the data
  // remain.
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / "b.gg").ok());  // same folder, two names
  EXPECT_FALSE(exists(dir / "a.gg"));
  EXPECT_TRUE(disk.moveFile(dir / "b.gg", dir / "GGRen\\A.gg").ok());  // another folder
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"GGRen"});
  EXPECT_EQ(readFile(dir / "GGRen\\A.gg"), "image");
  // After both moves only one name is left, so the link count is back to 1.
  EXPECT_EQ(linksOf(dir / "GGRen\\A.gg"), 1u);
  // Moving the last name onto itself keeps the file.
  EXPECT_TRUE(disk.moveFile(dir / "GGRen\\A.gg", dir / "GGRen\\A.gg").ok());
  EXPECT_EQ(readFile(dir / "GGRen\\A.gg"), "image");
}

// What Windows cannot name is refused before any call: the file stays.
TEST(WinDisk, NamesWindowsCannotHoldAreRefused) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  struct Case {
    std::string name;
    int error;
  };
  // EINVAL covers drive-style colons, wildcard and quoting characters, reserved device names even
  // with an extension, a trailing dot or space, and a control character. The 256-character name is
  // one over the 255 limit that the last line shows is accepted.
  const Case cases[] = {
      {"a:b.gg", EINVAL}, {"what?.gg", EINVAL}, {"x*.gg", EINVAL},   {"pipe|.gg", EINVAL},
      {"q\".gg", EINVAL}, {"<a>.gg", EINVAL},   {"NUL.gg", EINVAL},  {"com1", EINVAL},
      {"dot.", EINVAL},   {"space ", EINVAL},   {"tab\t.gg", EINVAL}, {std::string(256, 'n'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    const FsStatus s = disk.moveFile(dir / "a.gg", dir / c.name);
    EXPECT_EQ(s.result, FsResult::Other) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
    // createExclusive refuses the same names with the same errors.
    EXPECT_EQ(disk.createExclusive(dir / c.name, "x", 1).error, c.error) << c.name;
  }
  // Nothing was created by any case, and the source is still in place.
  EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"a.gg"});
  EXPECT_EQ(describeError(EINVAL), "Invalid argument");
  EXPECT_EQ(describeError(ENAMETOOLONG), "File name too long");
  EXPECT_TRUE(disk.moveFile(dir / "a.gg", dir / std::string(255, 'n')).ok());
}

// Past MAX_PATH the layer goes through "\\?\" paths.
TEST(WinDisk, LongPathsWork) {
  TempDir dir;
  RealDisk disk;
  std::string deep = dir.path();
  // Six levels of 50 characters plus separators add 306 characters, so deep passes MAX_PATH (260)
  // whatever the temp path is.
  for (int i = 0; i < 6; ++i) {
    deep += "\\" + std::string(50, static_cast<char>('a' + i));
    ASSERT_TRUE(disk.makeDirectory(deep).ok()) << deep.size();
  }
  ASSERT_GT(deep.size(), static_cast<size_t>(MAX_PATH));
  // Creating, moving, listing, replacing and opening a stream all have to work at this depth.
  EXPECT_TRUE(disk.createExclusive(deep + "\\x.gg", "long", 4).ok());
  EXPECT_TRUE(disk.moveFile(deep + "\\x.gg", deep + "\\" + kJapanese).ok());
  EXPECT_EQ(readFile(deep + "\\" + kJapanese), "long");
  ASSERT_EQ(disk.listDirectory(deep).size(), 1u);
  EXPECT_TRUE(disk.replaceAtomically(deep + "\\ZarnGG.db", "db", 2).ok());
  std::FILE* f = disk.openFile(deep + "\\GGLog.txt", "a");
  ASSERT_TRUE(f);
  std::fputs("line\n", f);
  std::fclose(f);
  EXPECT_EQ(readFile(deep + "\\GGLog.txt"), "line\n");

  // Short names in a deep current directory, as a run in a deep collection
  // folder uses them.
  const std::string before = disk.currentDirectory();
  std::string middle = dir.path();
  // Four levels add 204 characters. The paths used below are short relative names, but they
  // resolve to absolute paths past MAX_PATH.
  for (int i = 0; i < 4; ++i) middle += "\\" + std::string(50, static_cast<char>('a' + i));
  ASSERT_TRUE(disk.changeDirectory(middle));
  EXPECT_TRUE(disk.makeDirectory("GGRen").ok());
  EXPECT_TRUE(disk.createExclusive("short.gg", "s", 1).ok());
  // 6 + 60 + 3 = 69 characters, enough for the assertion below to hold on top of middle.
  const std::string canonical = "GGRen\\" + std::string(60, 'N') + ".gg";
  ASSERT_GT(middle.size() + canonical.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_TRUE(disk.moveFile("short.gg", canonical).ok());
  EXPECT_EQ(disk.fileSize(canonical), 1u);
  // The current directory is shared by the whole process, so it is restored before later tests
  // run.
  EXPECT_TRUE(disk.changeDirectory(before));
  EXPECT_EQ(readFile(middle + "\\" + canonical), "s");
}

TEST(WinDisk, FilesAreWrittenInBinaryAndOnlyRegularFilesOpen) {
  TempDir dir;
  RealDisk disk;
  std::FILE* f = disk.openFile(dir / "GGLog.txt", "w");
  ASSERT_TRUE(f);
  std::fputs("one\ntwo\n", f);
  std::fclose(f);
  f = disk.openFile(dir / "GGLog.txt", "a");
  std::fputs("three\n", f);
  std::fclose(f);
  // A text-mode stream would write CR LF; the expected bytes show the stream is binary.
  EXPECT_EQ(readFile(dir / "GGLog.txt"), "one\ntwo\nthree\n");  // LF, no CR
  f = disk.openFile(dir / "GGLog.txt", "r");
  ASSERT_TRUE(f);
  char line[16] = {};
  std::fgets(line, sizeof line, f);
  std::fclose(f);
  EXPECT_STREQ(line, "one\n");
  makeDir(dir / "ZarnInfo.cfg");
  // Every mode fails on a folder, read modes and write modes alike.
  for (const char* mode : {"r", "rb", "a", "w"}) EXPECT_EQ(disk.openFile(dir / "ZarnInfo.cfg", mode), nullptr);
  EXPECT_EQ(disk.openFile(dir / "none", "r"), nullptr);
  // "w" truncates, leaving the 4 bytes "one\n" for the seek test below.
  f = disk.openFile(dir / "GGLog.txt", "w");
  std::fputs("one\n", f);
  std::fclose(f);

  // 64-bit positions in a stream.
  f = disk.openFile(dir / "GGLog.txt", "rb");
  // seekStream returns 0 on success, and tellStream then reports the size, 4.
  EXPECT_EQ(seekStream(f, 0, SEEK_END), 0);
  EXPECT_EQ(tellStream(f), 4);
  std::fclose(f);
}

TEST(WinDisk, CopiesAndNewFiles) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  EXPECT_TRUE(disk.copyFile(dir / "a.gg", dir / kAccented).ok());
  EXPECT_EQ(readFile(dir / kAccented), "AAA");
  EXPECT_EQ(readFile(dir / "a.gg"), "AAA");
  // A copy from a missing source fails as Other and creates nothing at the target.
  EXPECT_EQ(disk.copyFile(dir / "none", dir / "d.gg").result, FsResult::Other);
  EXPECT_FALSE(exists(dir / "d.gg"));
  EXPECT_TRUE(disk.createExclusive(dir / kJapanese, "new", 3).ok());
  EXPECT_EQ(readFile(dir / kJapanese), "new");
}

// Collects names holding the ".zarntmp-" marker, the form the tests expect for replaceAtomically's
// temporaries.
std::vector<std::string> temporariesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listNames(dir))
    if (name.find(".zarntmp-") != std::string::npos) found.push_back(name);
  return found;
}

TEST(WinDisk, ReplaceKeepsTheOldFileOnFailureAndLeavesNoTemporary) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "ZarnGG.db", "old");
  EXPECT_TRUE(disk.replaceAtomically(dir / "ZarnGG.db", "new", 3).ok());
  EXPECT_EQ(readFile(dir / "ZarnGG.db"), "new");
  // With no file there before, replace simply creates it.
  EXPECT_TRUE(disk.replaceAtomically(dir / "GGHave.txt", "first", 5).ok());  // none before
  EXPECT_EQ(readFile(dir / "GGHave.txt"), "first");

  makeDir(dir / "GGMiss.txt");  // a folder where the file should be
  const FsStatus s = disk.replaceAtomically(dir / "GGMiss.txt", "text", 4);
  // A folder at the target name fails at the Create step with EISDIR and is left in place.
  EXPECT_EQ(s.step, FsStep::Create);
  EXPECT_EQ(s.error, EISDIR);
  EXPECT_TRUE(isDirectoryAt(dir / "GGMiss.txt"));
  // A missing parent folder also fails at the Create step.
  EXPECT_EQ(disk.replaceAtomically(dir / "no folder\\GGHave.txt", "text", 4).step, FsStep::Create);

  // A reader that shares nothing: the old file stays whole.
  HANDLE h = ::CreateFileW(api(dir / "ZarnGG.db").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The reader shares nothing, so the swap cannot take place and replace fails.
  EXPECT_FALSE(disk.replaceAtomically(dir / "ZarnGG.db", "newer", 5).ok());
  ::CloseHandle(h);
  EXPECT_EQ(readFile(dir / "ZarnGG.db"), "new");
  // The failed replace leaves no temporary behind.
  EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

TEST(WinDisk, RemovesStaleTemporariesOnly) {
  TempDir dir;
  RealDisk disk;
  // running is held, while gone is ended at once, so its id belongs to no running process.
  HeldProcess running, gone;
  ASSERT_NE(running.info.dwProcessId, 0u);
  // The id is copied before end() runs.
  const long goneId = static_cast<long>(gone.info.dwProcessId);
  gone.end();
  const std::string stale = temporaryNameFor("ZarnGG.db", goneId);
  const std::string otherFile = temporaryNameFor("GGHave.txt", goneId);
  const std::string live = temporaryNameFor("ZarnGG.db", static_cast<long>(running.info.dwProcessId));
  // The last two names do not fit the pattern temporaryNameFor produces.
  for (const std::string& name : {stale, otherFile, live, std::string("ZarnGG.db.zarntmp-12x"), std::string(".zarntmp-1")})
    writeFile(dir / name, "x");
  // Replacing one file sweeps temporaries: those of an ended process go, even those made for
  // another file; those of a live process and names not fitting the pattern stay.
  EXPECT_TRUE(disk.replaceAtomically(dir / "ZarnGG.db", "new", 3).ok());
  EXPECT_FALSE(exists(dir / stale));
  EXPECT_FALSE(exists(dir / otherFile));
  for (const std::string& name : {live, std::string("ZarnGG.db.zarntmp-12x"), std::string(".zarntmp-1")})
    EXPECT_TRUE(exists(dir / name)) << name;
}

TEST(WinDisk, DirectoriesCurrentDirectoryAndExecutable) {
  TempDir dir;
  RealDisk disk;
  EXPECT_TRUE(disk.makeDirectory(dir / kJapanese).ok());
  // A second make reports AlreadyExists, as it does when a file holds the name.
  EXPECT_EQ(disk.makeDirectory(dir / kJapanese).result, FsResult::AlreadyExists);
  writeFile(dir / "file", "");
  EXPECT_EQ(disk.makeDirectory(dir / "file").result, FsResult::AlreadyExists);
  // A missing parent gives Other rather than AlreadyExists.
  EXPECT_EQ(disk.makeDirectory(dir / "no\\such").result, FsResult::Other);

  const std::string before = disk.currentDirectory();
  ASSERT_TRUE(disk.changeDirectory(dir / kJapanese));
  // currentDirectory returns the UTF-8 path in the same form that dir / name builds.
  EXPECT_EQ(disk.currentDirectory(), dir / kJapanese);
  EXPECT_FALSE(disk.changeDirectory(dir / "none"));
  EXPECT_TRUE(disk.changeDirectory(before));

  wchar_t module[MAX_PATH];
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::string exe = disk.executableDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '\\');
  // The executable directory is a prefix of the module path, ends with a backslash and is followed
  // by no further separator, so it is exactly the folder holding the program.
  EXPECT_EQ(utf8(module).rfind(exe, 0), 0u);
  EXPECT_EQ(utf8(module).find('\\', exe.size()), std::string::npos);
}

TEST(WinPath, AbsolutePathsAndNameKeys) {
  EXPECT_EQ(absoluteNative("C:\\Games", "GGRen\\x.gg"), "C:\\Games\\GGRen\\x.gg");
  // "." and ".." are resolved against the base, and forward slashes are converted: C:\Games\Sub
  // plus .\..\x/y gives C:\Games\x\y.
  EXPECT_EQ(absoluteNative("C:\\Games\\Sub", ".\\..\\x/y"), "C:\\Games\\x\\y");
  // A drive-qualified path ignores the base.
  EXPECT_EQ(absoluteNative("C:\\Games", "D:/other/./y"), "D:\\other\\y");
  // A rooted path without a drive takes the drive of the base.
  EXPECT_EQ(absoluteNative("C:\\Games", "\\rooted"), "C:\\rooted");
  EXPECT_EQ(absoluteNative("C:\\", "."), "C:\\");
  EXPECT_EQ(splitNative("C:\\Games\\x.gg"), (std::pair<std::string, std::string>{"C:\\Games", "x.gg"}));
  // Splitting a file at the root keeps the root's backslash in the folder part.
  EXPECT_EQ(splitNative("C:\\x.gg"), (std::pair<std::string, std::string>{"C:\\", "x.gg"}));
  EXPECT_EQ(splitNative("C:\\").second, "");
  bool inside = false;
  EXPECT_EQ(belowFolder("C:\\Games", "C:\\Games\\GGRen\\x.gg", &inside), "GGRen\\x.gg");
  EXPECT_TRUE(inside);
  // "C:\\GamesX" shares the text prefix but is not below "C:\\Games", so the check works on whole
  // components.
  belowFolder("C:\\Games", "C:\\GamesX\\x.gg", &inside);
  EXPECT_FALSE(inside);
  // The file system ignores case, beyond ASCII too.
  EXPECT_EQ(nameKey("Aladdin (J).gg"), nameKey("ALADDIN (j).GG"));
  EXPECT_EQ(nameKey("\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"), "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0");  // no case
  EXPECT_EQ(nameKey("\xc3\xa9.gg"), "\xc3\x89.GG");  // e acute
}

TEST(WinDisk, LogsAppendOnlyToRegularFiles) {
  TempDir dir;
  RealDisk disk;
  int error = 0;
  for (const char* line : {"one\n", "two\n"}) {
    // Each line opens, appends and closes again, so the second open appends to what the first
    // wrote.
    const int h = disk.openAppend(dir / "GGLog.txt", &error);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(disk.append(h, line, 4).ok());
    EXPECT_TRUE(disk.closeAppend(h).ok());
  }
  EXPECT_EQ(readFile(dir / "GGLog.txt"), "one\ntwo\n");
  makeDir(dir / "GGScan.txt");
  // A folder at the log's name yields a negative handle, with EISDIR in error.
  EXPECT_LT(disk.openAppend(dir / "GGScan.txt", &error), 0);
  EXPECT_EQ(error, EISDIR);
  EXPECT_LT(disk.openAppend(dir / "none\\GGScan.txt", &error), 0);
  EXPECT_NE(error, 0);
  // The same folder also blocks replaceAtomically, at the Create step.
  EXPECT_EQ(disk.replaceAtomically(dir / "GGScan.txt", "x", 1).step, FsStep::Create);
}

TEST(WinDisk, LookUpAndFoldersThatCannotBeListed) {
  TempDir dir;
  RealDisk disk;
  writeFile(dir / "a.gg", "AAA");
  makeDir(dir / "sub");
  const std::optional<DirEntry> file = disk.lookUp(dir / "a.gg", false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->size, 3u);
  ASSERT_TRUE(disk.lookUp(dir / "sub", true));
  EXPECT_EQ(disk.lookUp(dir / "sub", true)->kind, EntryKind::Directory);
  EXPECT_FALSE(disk.lookUp(dir / "none", false));
  // writeError gives 0 for a writable existing file and nonzero for a missing one.
  EXPECT_EQ(disk.writeError(dir / "a.gg"), 0);
  EXPECT_NE(disk.writeError(dir / "none"), 0);
  int error = -1;
  // The error out-parameter tells an empty folder (0) apart from a missing one (ENOENT) and from a
  // file (nonzero).
  EXPECT_TRUE(disk.listDirectory(dir / "sub", &error).empty());
  EXPECT_EQ(error, 0);  // empty, and read
  EXPECT_TRUE(disk.listDirectory(dir / "none", &error).empty());
  EXPECT_EQ(error, ENOENT);
  disk.listDirectory(dir / "a.gg", &error);
  EXPECT_NE(error, 0);
}

TEST(WinConsole, StreamOfBytesReadsThemBack) {
  // The embedded zero byte must survive, so all 7 bytes read back.
  std::FILE* f = streamOfBytes(std::string("one\0two", 7));
  ASSERT_TRUE(f);
  char got[16] = {};
  EXPECT_EQ(std::fread(got, 1, sizeof got, f), 7u);
  EXPECT_EQ(std::string(got, 7), std::string("one\0two", 7));
  std::fclose(f);
}

TEST(WinConsole, MemoryStreamKeepsWhatWasWritten) {
  MemoryStream m;
  ASSERT_TRUE(m.stream());
  std::fprintf(m.stream(), "line %d\n%s\n", 1, kJapanese.c_str());
  // take returns everything written and closes the stream, so stream() is null afterwards.
  EXPECT_EQ(m.take(), "line 1\n" + kJapanese + "\n");
  EXPECT_EQ(m.stream(), nullptr);
}

}  // namespace
}  // namespace zarn
