// The Windows implementation of the disk layer, on the wide-character Win32
// API: names are UTF-8 inside the program and UTF-16 at the API. Every
// method turns its paths with apiPath() (which refuses what Windows cannot
// name and reaches past MAX_PATH through "\\?\"), and its failures with
// win32Status(); a new Disk method is written the same way.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <new>
#include <optional>

#include "platform/disk.h"

namespace zarn {

namespace {

// ---- names and paths --------------------------------------------------

std::optional<std::wstring> widen(const std::string& s) {
  // An empty name returns before the API is called, so the n <= 0 check below means only that the
  // bytes are not UTF-8.
  if (s.empty()) return std::wstring();
  // The first call, with no buffer, only measures the UTF-16 length. MB_ERR_INVALID_CHARS makes
  // malformed UTF-8 fail instead of being replaced, and apiPath turns the nullopt into EINVAL.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  // The buffer holds exactly n units, and the explicit length means no terminator is counted. For
  // example, the two bytes of "é" give n = 1.
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Converts `length` UTF-16 units, which need not end in a terminator. A failed measure (n <= 0)
// yields an empty string, not an error.
std::string narrow(const wchar_t* w, size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), s.data(), n, nullptr, nullptr);
  return s;
}

std::string narrow(const std::wstring& w) { return narrow(w.data(), w.size()); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Device names that Windows gives every folder (with any extension).
bool isDeviceName(const std::wstring& component) {
  // The stem is the part before the first dot, with trailing spaces removed. So "nul.txt" and "CON
  // .log" both reduce to a device stem.
  std::wstring stem = component.substr(0, component.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  // Only ASCII a-z are uppercased, which makes the match case-blind. COM and LPT match only with a
  // digit 1 to 9, so "COM0" and "COM10" are ordinary names.
  if (stem.size() != 3 && stem.size() != 4) return false;
  for (wchar_t& c : stem)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

// 0 when Windows can hold the component as it is, else the error. A name
// it would change (a trailing dot or space dropped) or read as something
// else (a stream after ':', a device) is refused, never approximated.
int componentError(const std::wstring& c) {
  // "." and ".." pass so that relative steps stay allowed. The caller never passes an empty
  // component, so c.back() below always has a character.
  if (c == L"." || c == L"..") return 0;
  if (c.size() > 255) return ENAMETOOLONG;
  // ':' is refused here, which blocks stream syntax such as "a:b". A drive's "C:" never reaches
  // this check, because rootLength skips it.
  for (wchar_t ch : c)
    if (ch < 32 || std::wcschr(L"<>:\"|?*", ch)) return EINVAL;
  if (c.back() == L'.' || c.back() == L' ' || isDeviceName(c)) return EINVAL;
  return 0;
}

// Where the path's own components start: past "C:", "\\server\share" or
// a leading separator.
size_t rootLength(const std::wstring& w) {
  // "C:\x" gives 3 and "C:x" gives 2, so in "C:x" the "x" is still checked as a component.
  if (w.size() >= 2 && w[1] == L':') return w.size() > 2 && isSeparator(w[2]) ? 3 : 2;
  // For "\\server\share\dir" the root ends just past "share\". A bare "\\server" is all root, so
  // nothing in it is checked.
  if (w.size() >= 2 && isSeparator(w[0]) && isSeparator(w[1])) {
    size_t at = w.find_first_of(L"\\/", 2);  // end of the server name
    if (at != std::wstring::npos) at = w.find_first_of(L"\\/", at + 1);  // end of the share name
    return at == std::wstring::npos ? w.size() : at + 1;
  }
  return !w.empty() && isSeparator(w[0]) ? 1 : 0;
}

// The path as the API takes it, or the errno-style reason it cannot be one.
struct ApiPath {
  std::wstring path;
  // An errno value. When it is nonzero, `path` is left empty.
  int error = 0;
};

// Paths this close to MAX_PATH go through "\\?\" (CreateDirectoryW stops
// twelve characters short of it, and a listing adds "\*").
constexpr size_t kLongPath = MAX_PATH - 14;

// Checks every component, then returns the path unchanged if it is short enough. A longer path is
// made full and given the "\\?\" prefix.
ApiPath apiPath(const std::string& path) {
  std::optional<std::wstring> w = widen(path);
  if (!w) return {{}, EINVAL};
  size_t start = rootLength(*w);
  // The loop runs to size() inclusive, so the last component, which has no separator after it, is
  // checked too. Empty components from doubled separators are skipped by i > start.
  for (size_t i = start; i <= w->size(); ++i) {
    if (i < w->size() && !isSeparator((*w)[i])) continue;
    if (i > start)
      if (const int e = componentError(w->substr(start, i - start))) return {{}, e};
    start = i + 1;
  }
  // A relative path is as long as the current directory makes it.
  const bool absolute = (w->size() >= 3 && (*w)[1] == L':' && isSeparator((*w)[2])) ||
                        (w->size() >= 2 && isSeparator((*w)[0]) && isSeparator((*w)[1]));
  // With a null buffer, GetCurrentDirectoryW returns the needed size, terminator included. A
  // 240-unit current folder plus a 10-unit relative name therefore passes kLongPath (246).
  const size_t length = w->size() + (absolute ? 0 : ::GetCurrentDirectoryW(0, nullptr));
  // A short path stays as given, relative or not.
  if (length < kLongPath) return {std::move(*w), 0};
  // The first call measures, including the terminator. The second returns the length without it,
  // so got >= n means the result no longer fits.
  const DWORD n = ::GetFullPathNameW(w->c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = n ? ::GetFullPathNameW(w->c_str(), n, full.data(), nullptr) : 0;
  if (got == 0 || got >= n) return {{}, ENAMETOOLONG};
  full.resize(got);
  // The "\\?\" prefix turns off the API's own handling of "." and "..". That is why the path is
  // made full first.
  if (full.compare(0, 4, L"\\\\?\\") == 0) return {full, 0};
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.compare(0, 2, L"\\\\") == 0) return {L"\\\\?\\UNC\\" + full.substr(2), 0};
  return {L"\\\\?\\" + full, 0};
}

// The folder and the last component of a path ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // A root separator stays on the folder: "C:\x" splits into "C:\" and "x", and "\x" splits into
  // "\" and "x". The folder part is never empty.
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return {".", path};
  return {path.substr(0, cut == 0 || path[cut - 1] == ':' ? cut + 1 : cut), path.substr(cut + 1)};
}

// `dir` must not be empty. "." joins to the bare name, so splitting and then joining a bare name
// gives it back.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  return dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + '\\' + name;
}

// ---- failures -----------------------------------------------------------

int errnoOf(DWORD e) {
  // Maps Win32 codes to errno values. ERROR_SUCCESS maps to 0, and any code not listed becomes
  // EIO.
  switch (e) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    // A file another program holds open: no other name would help.
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    // ERROR_DIRECTORY falls under EINVAL here. listDirectory maps it to ENOTDIR on its own.
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

// `step` records which stage failed; callers that do not care leave it as None.
FsStatus win32Status(DWORD e, FsStep step = FsStep::None) { return FsStatus::fromErrno(errnoOf(e), step); }
// Must be called right after the failing call, before anything else sets the thread's last error.
FsStatus lastStatus(FsStep step = FsStep::None) { return win32Status(::GetLastError(), step); }

// The failure of a call that makes or moves to `path`. A folder on its way
// that is a file is told apart from one that is missing, as POSIX does.
FsStatus lastStatusFor(const std::wstring& path) {
  // The error is read first, because the GetFileAttributesW calls below overwrite it.
  const DWORD e = ::GetLastError();
  if (e == ERROR_PATH_NOT_FOUND) {
    std::wstring dir = path;
    // Walks up one component at a time, and the first ancestor that exists decides. For
    // "a\f.txt\new" with "a\f.txt" a file, the answer is ENOTDIR. An existing folder leaves the
    // original error. cut > 0 stops the walk before a lone leading separator.
    for (size_t cut; (cut = dir.find_last_of(L"\\/")) != std::wstring::npos && cut > 0;) {
      dir.resize(cut);
      const DWORD a = ::GetFileAttributesW(dir.c_str());
      if (a == INVALID_FILE_ATTRIBUTES) continue;
      if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return FsStatus::fromErrno(ENOTDIR);
      break;
    }
  }
  return win32Status(e);
}

// ---- files --------------------------------------------------------------

struct Handle {
  // INVALID_HANDLE_VALUE is CreateFileW's failure value, so a failed open can be wrapped directly
  // and then tested with ok().
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (ok()) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  // Gives ownership away, so the destructor no longer closes the handle. This is used once a C
  // descriptor or a FileSource takes the handle over.
  HANDLE release() {
    HANDLE r = h;
    h = INVALID_HANDLE_VALUE;
    return r;
  }
};

// Other openers may read, write, delete or rename the file while this handle is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_ATTRIBUTE_NORMAL matters only when the call creates the file.
HANDLE openHandle(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A regular file on a disk: no folder, device, pipe or link.
bool isRegularFile(HANDLE h) {
  // GetFileType rules out pipes and consoles, and the attributes rule out folders, links and
  // devices.
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// Also false when the attributes cannot be read. Callers use it after a failed open to report
// EISDIR.
bool isDirectory(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Which file a name leads to, by identity: volume serial and file index.
struct Identity {
  // Only volume and index are compared. `links`, the count of hard links, is carried along for
  // moveOntoSameFile.
  DWORD volume = 0;
  uint64_t index = 0;
  DWORD links = 0;
  bool operator==(const Identity& o) const { return volume == o.volume && index == o.index; }
};

std::optional<Identity> identityOf(const std::wstring& path) {
  // Access 0 opens for metadata only. Backup semantics lets a folder be opened, and
  // FILE_FLAG_OPEN_REPARSE_POINT identifies a link itself, not its target.
  Handle h(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.ok() || !::GetFileInformationByHandle(h.h, &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                  info.nNumberOfLinks};
}

// Writes at most 1 GiB per WriteFile, since its count is a DWORD; 3 GiB takes three calls. A
// successful call that writes nothing is reported as disk full, so the loop cannot spin.
FsStatus writeAll(HANDLE h, const void* data, uint64_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!::WriteFile(h, p, chunk, &written, nullptr)) return lastStatus(FsStep::Write);
    if (written == 0) return win32Status(ERROR_HANDLE_DISK_FULL, FsStep::Write);
    p += written;
    length -= written;
  }
  return {};
}

// Makes `path` new (never over an existing file) and fills it from `fill`;
// a failure removes what was made.
template <typename Fill>
FsStatus createNew(const std::string& path, Fill fill) {
  const ApiPath to = apiPath(path);
  if (to.error) return FsStatus::fromErrno(to.error);
  // Share 0 with CREATE_NEW fails on an existing file, which errnoOf reports as EEXIST, so nothing
  // already there is touched.
  Handle out(openHandle(to.path, GENERIC_WRITE, 0, CREATE_NEW));
  if (!out.ok()) return lastStatusFor(to.path);
  FsStatus status = fill(out.h);
  // A close error replaces the status only when fill succeeded, so the first failure is the one
  // kept.
  if (!::CloseHandle(out.release()) && status.ok()) status = lastStatus(FsStep::Write);
  // Only the file this call created is deleted.
  if (!status.ok()) ::DeleteFileW(to.path.c_str());
  // Callers of createNew get no step, even when writeAll set one.
  status.step = FsStep::None;
  return status;
}

// Calls `each` with the name and find data of every entry of a folder but
// "." and "..".
template <typename Each>
bool forEachEntry(const std::wstring& dir, Each each) {
  std::wstring pattern = dir;
  // The separator is added only when missing, so "C:\" becomes "C:\*" and "dir" becomes "dir\*".
  if (!pattern.empty() && !isSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  // FindExInfoBasic leaves out the short names, and FIND_FIRST_EX_LARGE_FETCH asks for larger
  // batches.
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  // On false, the thread's last error is left for the caller; listDirectory reads it.
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // Hidden entries are passed too. The loop ends at the first FindNextFileW failure, and an
    // error after the first entry is not told apart from the end of the listing.
    if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) each(data);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return true;
}

// Whether the folder holds an entry of exactly this name (not merely one
// that matches it without case).
bool listsExactly(const std::string& dir, const std::string& name) {
  // Compares UTF-8 bytes, so "File" and "file" differ even where the file system treats them
  // alike. A folder that cannot be read gives false.
  const ApiPath d = apiPath(dir);
  bool found = false;
  if (!d.error) forEachEntry(d.path, [&](const WIN32_FIND_DATAW& e) { found = found || narrow(e.cFileName, std::wcslen(e.cFileName)) == name; });
  return found;
}

bool processGone(long pid) {
  HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // ERROR_INVALID_PARAMETER means no process has that id, which counts as gone. Any other failure,
  // such as access denied, counts as alive, so that process's temporaries stay.
  if (!p) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool gone = ::GetExitCodeProcess(p, &code) && code != STILL_ACTIVE;
  ::CloseHandle(p);
  return gone;
}

// Removes the temporaries in `dir` (any file's) whose writing process is
// gone.
void removeStaleTemporaries(const std::string& dir) {
  const ApiPath d = apiPath(dir);
  if (d.error) return;
  // This process's own temporaries are removed as well as those of processes that have ended.
  const long self = static_cast<long>(::GetCurrentProcessId());
  std::wstring base = d.path;
  if (!base.empty() && !isSeparator(base.back())) base += L'\\';
  forEachEntry(d.path, [&](const WIN32_FIND_DATAW& e) {
    const long pid = temporaryOwner(narrow(e.cFileName, std::wcslen(e.cFileName)));
    // Names whose owner is negative are skipped, as are folders and links. An owner of 0 is kept,
    // unless it equals this process's id.
    if (pid < 0 || (e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return;
    if (pid == self || (pid > 0 && processGone(pid))) ::DeleteFileW((base + e.cFileName).c_str());
  });
}

// Moves without replacing; the API's own answer.
bool moveNoReplace(const std::wstring& from, const std::wstring& to) { return ::MoveFileExW(from.c_str(), to.c_str(), 0); }

// `from` and `to` name one file. Two entries of it: the move completes by
// removing the source name. One entry under two spellings (the file system
// ignores case): a name that differs is renamed through a parking name,
// since no move may replace.
FsStatus moveOntoSameFile(const std::string& from, const std::string& to, const ApiPath& wFrom, const ApiPath& wTo,
                          const Identity& file) {
  const auto [fromDir, fromName] = splitPath(from);
  const auto [toDir, toName] = splitPath(to);
  const ApiPath a = apiPath(fromDir), b = apiPath(toDir);
  // Folder identities decide whether both names sit in one folder, whatever the spelling, so "A\x"
  // and "a\x" count as one folder.
  const std::optional<Identity> da = a.error ? std::nullopt : identityOf(a.path);
  const std::optional<Identity> db = b.error ? std::nullopt : identityOf(b.path);
  const bool sameDir = da && db && *da == *db;
  // For example, hard links "x" and "y" in one folder have links 2, different names, and both are
  // listed, so "x" is deleted. A single-link file "file" moved to "File" is not two entries.
  const bool twoEntries = file.links >= 2 && (!sameDir || (fromName != toName && listsExactly(fromDir, fromName) &&
                                                            listsExactly(toDir, toName)));
  if (twoEntries) {
    // Deleting the source name leaves the file under the target name only, as a completed move
    // would.
    if (!::DeleteFileW(wFrom.path.c_str())) return lastStatus();
    return {};
  }
  // With the same spelling, or different folders, nothing changes and success is returned.
  if (fromName == toName || !sameDir) return {};
  // "file" moving to "File" is parked as "{Zarn}File" in the same folder, then moved on to "File".
  const ApiPath parked = apiPath(joinPath(fromDir, "{Zarn}" + toName));
  // If parking fails, success is still returned and the file keeps its old spelling.
  if (parked.error || !moveNoReplace(wFrom.path, parked.path)) return {};  // the name stays: nothing is lost
  // If the second step fails, the file goes back to its old name, and that failure is not
  // reported.
  if (!moveNoReplace(parked.path, wTo.path)) moveNoReplace(parked.path, wFrom.path);
  return {};
}

}  // namespace

RealDisk::RealDisk(std::string driveRoot) : driveRoot_(std::move(driveRoot)) {
  // "D:" becomes "D:\". An empty root stays empty.
  if (!driveRoot_.empty() && driveRoot_.back() != '\\' && driveRoot_.back() != '/') driveRoot_ += '\\';
}

std::string RealDisk::currentDirectory() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring w(n, L'\0');
  // n includes the terminator, and got >= n means the folder changed between the two calls. Both
  // failures return "".
  const DWORD got = n ? ::GetCurrentDirectoryW(n, w.data()) : 0;
  if (got == 0 || got >= n) return {};
  w.resize(got);
  return narrow(w);
}

bool RealDisk::changeDirectory(const std::string& path) {
  const ApiPath p = apiPath(path);
  return !p.error && ::SetCurrentDirectoryW(p.path.c_str());
}

std::string RealDisk::executableDirectory() {
  std::wstring w(MAX_PATH, L'\0');
  for (;;) {
    // When the name is cut short, the returned count equals the buffer size, so the buffer doubles
    // and the call is retried: 260, 520, and so on.
    const DWORD n = ::GetModuleFileNameW(nullptr, w.data(), static_cast<DWORD>(w.size()));
    if (n == 0) return ".\\";
    if (n < w.size()) {
      w.resize(n);
      break;
    }
    w.resize(w.size() * 2);
  }
  const size_t cut = w.find_last_of(L"\\/");
  // The result keeps its trailing separator. ".\" stands in when the name cannot be read.
  return cut == std::wstring::npos ? ".\\" : narrow(w.substr(0, cut + 1));
}

std::vector<DirEntry> RealDisk::listDirectory(const std::string& path, int* error) {
  std::vector<DirEntry> out;
  // `error` may be null. It is set to 0 first so that a listing that succeeds reports no error.
  if (error) *error = 0;
  const ApiPath dir = apiPath(path);
  if (dir.error) {
    if (error) *error = dir.error;
    return out;
  }
  const bool listed = forEachEntry(dir.path, [&](const WIN32_FIND_DATAW& e) {
    DirEntry entry;
    entry.name = narrow(e.cFileName, std::wcslen(e.cFileName));
    // Names starting with a dot count as hidden too, as on other platforms.
    entry.hidden = e.cFileName[0] == L'.' || (e.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    if (e.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
      entry.kind = EntryKind::Other;  // links are never followed
    } else if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.kind = EntryKind::Directory;
    } else {
      entry.kind = EntryKind::File;
      // Only files get a size; folders and other entries keep the DirEntry default.
      entry.size = uint64_t{e.nFileSizeHigh} << 32 | e.nFileSizeLow;
    }
    out.push_back(std::move(entry));
  });
  // A folder without even "." and ".." (a drive's root) is empty, not unreadable.
  if (!listed && error) {
    const DWORD e = ::GetLastError();
    // ERROR_FILE_NOT_FOUND leaves the error at 0 and the list empty. A path naming a file
    // (ERROR_DIRECTORY) reports ENOTDIR.
    if (e != ERROR_FILE_NOT_FOUND) *error = e == ERROR_DIRECTORY ? ENOTDIR : errnoOf(e);
  }
  sortListing(out);
  return out;
}

// Returns 0 for a failure, an empty file, a folder, a link or a device alike; callers cannot tell
// these apart.
uint64_t RealDisk::fileSize(const std::string& path) {
  const ApiPath p = apiPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (p.error || !::GetFileAttributesExW(p.path.c_str(), GetFileExInfoStandard, &data)) return 0;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return 0;
  return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

std::optional<DirEntry> RealDisk::lookUp(const std::string& path, bool followLink) {
  const ApiPath p = apiPath(path);
  if (p.error) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Without followLink, a link is described by its own attributes and reported as Other.
  if (!::GetFileAttributesExW(p.path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  DWORD attributes = data.dwFileAttributes;
  uint64_t size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  if (followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the system reaches the target and the
    // target's attributes and size are used. An unreachable target gives nullopt.
    Handle h(::CreateFileW(p.path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.ok() || !::GetFileInformationByHandle(h.h, &info)) return std::nullopt;
    attributes = info.dwFileAttributes;
    size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  }
  DirEntry entry;
  // The name comes from the path as given, not from the file system's spelling.
  entry.name = splitPath(path).second;
  entry.hidden = (!entry.name.empty() && entry.name[0] == '.') || (attributes & FILE_ATTRIBUTE_HIDDEN);
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    entry.kind = EntryKind::Other;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry.kind = EntryKind::Directory;
  } else {
    entry.kind = EntryKind::File;
    entry.size = size;
  }
  return entry;
}

int RealDisk::writeError(const std::string& path) {
  const ApiPath p = apiPath(path);
  if (p.error) return p.error;
  // A missing file gives ENOENT through errnoOf. Only the read-only attribute is checked, not
  // access rights.
  const DWORD a = ::GetFileAttributesW(p.path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return errnoOf(::GetLastError());
  // A read-only file refuses writing; on a folder the attribute means nothing.
  return !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

std::FILE* RealDisk::openFile(const std::string& path, const char* mode) {
  // Only regular files, always in binary: the program writes LF as on any
  // other platform, and its readers take CR LF.
  const bool plus = std::strchr(mode, '+') != nullptr;
  // The first mode character picks access and disposition, and '+' adds the other direction. "w"
  // truncates, "a" creates if needed and appends, and "r+b" opens an existing file for reading and
  // writing. Any other mode gives EINVAL.
  DWORD access = 0, disposition = 0;
  int flags = _O_BINARY;
  switch (mode[0]) {
    case 'r': access = GENERIC_READ | (plus ? GENERIC_WRITE : 0); disposition = OPEN_EXISTING;
      flags |= plus ? _O_RDWR : _O_RDONLY; break;
    case 'w': access = GENERIC_WRITE | (plus ? GENERIC_READ : 0); disposition = CREATE_ALWAYS;
      flags |= plus ? _O_RDWR : _O_WRONLY; break;
    case 'a': access = GENERIC_WRITE | (plus ? GENERIC_READ : 0); disposition = OPEN_ALWAYS;
      flags |= (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const ApiPath p = apiPath(path);
  if (p.error) {
    errno = p.error;
    return nullptr;
  }
  // The file stays open to other readers, writers and renamers.
  Handle h(openHandle(p.path, access, kShareAll, disposition));
  if (!h.ok()) {
    // Opening a folder this way fails, so isDirectory turns that failure into EISDIR.
    errno = isDirectory(p.path) ? EISDIR : errnoOf(::GetLastError());
    return nullptr;
  }
  // Anything else that opens here, such as a device or pipe, is also reported as EISDIR.
  if (!isRegularFile(h.h)) {
    errno = EISDIR;
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.h), flags);
  // On failure, `h` still owns the handle and closes it.
  if (fd < 0) return nullptr;
  h.release();
  // The mode is rebuilt without 'b' or 't' and then ends in 'b': "rt" becomes "rb" and "a+"
  // becomes "a+b".
  std::string binaryMode;
  for (const char* c = mode; *c; ++c)
    if (*c != 'b' && *c != 't') binaryMode += *c;
  binaryMode += 'b';
  std::FILE* f = ::_fdopen(fd, binaryMode.c_str());
  // Closing the descriptor also closes the handle it took over.
  if (!f) ::_close(fd);
  return f;
}

int RealDisk::openForRead(const std::string& path) {
  const ApiPath p = apiPath(path);
  if (p.error) return -1;
  // -1 gives no reason. FILE_FLAG_SEQUENTIAL_SCAN is a hint for front-to-back reading.
  Handle h(openHandle(p.path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!h.ok() || !isRegularFile(h.h)) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.h), _O_RDONLY | _O_BINARY);
  if (fd >= 0) h.release();
  return fd;
}

uint64_t RealDisk::readUpTo(int handle, void* buffer, uint64_t length) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
  char* p = static_cast<char*>(buffer);
  uint64_t got = 0;
  // Reads from the descriptor's current position, at most 1 GiB per call. A count below `length`
  // means end of file or a failure.
  while (got < length) {
    const uint64_t want = length - got;
    DWORD n = 0;
    if (!::ReadFile(h, p + got, want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want), &n, nullptr) || n == 0)
      break;
    got += n;
  }
  return got;
}

void RealDisk::closeRead(int handle) { ::_close(handle); }

namespace {

// A file read at an offset given with each ReadFile, so reads from two
// threads never depend on the handle's file position.
class FileSource : public ByteSource {
 public:
  // Takes ownership of `h`. The length is fixed when the file is opened.
  FileSource(HANDLE h, uint64_t length) : h_(h), length_(length) {}
  ~FileSource() override { ::CloseHandle(h_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t length() const override { return length_; }
  uint64_t readAt(uint64_t offset, void* buffer, uint64_t count) override {
    char* p = static_cast<char*>(buffer);
    uint64_t got = 0;
    while (got < count) {
      const uint64_t want = count - got;
      const uint64_t at = offset + got;
      // The offset goes into OVERLAPPED on every call. The handle was opened without
      // FILE_FLAG_OVERLAPPED, so ReadFile waits and reads there. For example, at = 0x100000010
      // gives OffsetHigh 1 and Offset 0x10.
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD n = 0;
      // Stops at end of file (n == 0) or on an error. Reading past length_ returns a short count,
      // not a failure.
      if (!::ReadFile(h_, p + got, want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want), &n, &where) || n == 0)
        break;
      got += n;
    }
    return got;
  }

 private:
  HANDLE h_;
  uint64_t length_;
};

}  // namespace

SourceOpening RealDisk::openSource(const std::string& path) {
  SourceOpening o;
  // Open is preset, so every early return, a failed allocation included, reports it.
  o.failure = SourceFailure::Open;
  const ApiPath p = apiPath(path);
  if (p.error) return o;
  Handle h(openHandle(p.path, GENERIC_READ, kShareAll, OPEN_EXISTING));
  if (!h.ok() || !isRegularFile(h.h)) return o;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(h.h, &size)) {
    o.failure = SourceFailure::SeekToEnd;
    return o;
  }
  if (size.QuadPart < 0) {
    o.failure = SourceFailure::Length;
    return o;
  }
  // With nothrow, a failed allocation leaves `source` empty while `h` still owns and closes the
  // handle.
  o.source.reset(new (std::nothrow) FileSource(h.h, static_cast<uint64_t>(size.QuadPart)));
  if (!o.source) return o;
  // Released only once the FileSource owns the handle.
  h.release();
  o.failure = SourceFailure::None;
  return o;
}

FsStatus RealDisk::makeDirectory(const std::string& path) {
  const ApiPath p = apiPath(path);
  if (p.error) return FsStatus::fromErrno(p.error);
  if (::CreateDirectoryW(p.path.c_str(), nullptr)) return {};
  // An existing entry gives EEXIST. A file standing where a parent folder should be gives ENOTDIR
  // through lastStatusFor.
  return lastStatusFor(p.path);
}

FsStatus RealDisk::moveFile(const std::string& from, const std::string& to) {
  const ApiPath wTo = apiPath(to);
  if (wTo.error) return FsStatus::fromErrno(wTo.error);
  const ApiPath wFrom = apiPath(from);
  if (wFrom.error) return FsStatus::fromErrno(wFrom.error);
  const std::optional<Identity> a = identityOf(wFrom.path);
  // The target's identity is looked up only when the source's is known. Two names of one file go
  // to moveOntoSameFile, since the plain move below would refuse the existing target.
  const std::optional<Identity> b = a ? identityOf(wTo.path) : std::nullopt;
  if (a && b && *a == *b) return moveOntoSameFile(from, to, wFrom, wTo, *a);
  if (moveNoReplace(wFrom.path, wTo.path)) return {};
  // The failure is judged against the target's path, so a file in the target's folder chain gives
  // ENOTDIR.
  return lastStatusFor(wTo.path);
}

FsStatus RealDisk::copyFile(const std::string& from, const std::string& to) {
  const ApiPath src = apiPath(from);
  if (src.error) return FsStatus::fromErrno(src.error);
  // Sharing only for reading keeps other writers out while the copy runs.
  Handle in(openHandle(src.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in.ok()) return lastStatus();
  return createNew(to, [&](HANDLE out) {
    // Copies in 64 KiB pieces until ReadFile returns 0. A failure deletes the partial target
    // through createNew.
    std::vector<char> buf(1 << 16);
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(in.h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return lastStatus();
      if (n == 0) return FsStatus{};
      if (FsStatus s = writeAll(out, buf.data(), n); !s.ok()) return s;
    }
  });
}

FsStatus RealDisk::createExclusive(const std::string& path, const void* data, uint64_t length) {
  // Fails with EEXIST when `path` exists, and never leaves a partial file.
  return createNew(path, [&](HANDLE out) { return writeAll(out, data, length); });
}

FsStatus RealDisk::replaceAtomically(const std::string& path, const void* data, uint64_t length) {
  // The single piece's result is not needed here, because replaceAtomicallyFrom keeps the failure
  // itself.
  return RealDisk::replaceAtomicallyFrom(path, [&](const PieceWriter& write) { write(data, length); });
}

FsStatus RealDisk::replaceAtomicallyFrom(const std::string& path, const PieceProducer& produce) {
  const ApiPath target = apiPath(path);
  if (target.error) return FsStatus::fromErrno(target.error, FsStep::Create);
  // Only a regular file is replaced: a folder, a link or a device stays.
  const DWORD standing = ::GetFileAttributesW(target.path.c_str());
  // A missing target passes and is created by the move. A link or device gives EPERM, and a folder
  // gives EISDIR.
  if (standing != INVALID_FILE_ATTRIBUTES &&
      (standing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
    return FsStatus::fromErrno(standing & FILE_ATTRIBUTE_REPARSE_POINT || standing & FILE_ATTRIBUTE_DEVICE ? EPERM : EISDIR,
                               FsStep::Create);
  const auto [dir, base] = splitPath(path);
  removeStaleTemporaries(dir);
  // The temporary sits in the target's own folder, so the final move stays on one volume. Its name
  // carries this process's id.
  const ApiPath temporary = apiPath(joinPath(dir, temporaryNameFor(base, ::GetCurrentProcessId())));
  if (temporary.error) return FsStatus::fromErrno(temporary.error, FsStep::Create);

  // The new version is written under the temporary name and moved over
  // the old file in one step; until then the old file is untouched.
  Handle h(openHandle(temporary.path, GENERIC_WRITE, 0, CREATE_NEW));
  // CREATE_NEW with share 0 fails if a file of the temporary's name already exists.
  if (!h.ok()) return lastStatus(FsStep::Create);
  // Closes the handle if it is still open, deletes the temporary, and tags the stage.
  auto fail = [&](FsStatus s, FsStep step) {
    if (h.ok()) ::CloseHandle(h.release());
    ::DeleteFileW(temporary.path.c_str());
    s.step = step;
    return s;
  };
  FsStatus written;
  produce([&](const void* data, uint64_t length) {
    // After the first failure, later pieces are ignored and the writer returns false, so the
    // producer can stop.
    if (written.ok()) written = writeAll(h.h, data, length);
    return written.ok();
  });
  if (!written.ok()) return fail(written, FsStep::Write);
  // The contents are flushed before the name points to them.
  if (!::FlushFileBuffers(h.h)) return fail(lastStatus(), FsStep::Write);
  if (!::CloseHandle(h.release())) return fail(lastStatus(), FsStep::Write);
  // MOVEFILE_REPLACE_EXISTING replaces the old file in one move. MOVEFILE_WRITE_THROUGH returns
  // only once the move is flushed to disk.
  if (!::MoveFileExW(temporary.path.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FsStatus s = lastStatus();
    // A folder that appeared at the target meanwhile is reported as EISDIR.
    if (isDirectory(target.path)) s = FsStatus::fromErrno(EISDIR);
    return fail(s, FsStep::Replace);
  }
  return {};
}

int RealDisk::openAppend(const std::string& path, int* error) {
  // `error` must not be null. A missing file is created, and an existing one is kept as it is.
  const ApiPath p = apiPath(path);
  if (p.error) {
    *error = p.error;
    return -1;
  }
  // A link is opened as itself, and refused as no regular file.
  Handle h(openHandle(p.path, GENERIC_WRITE, kShareAll, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.ok()) {
    *error = isDirectory(p.path) ? EISDIR : errnoOf(::GetLastError());
    return -1;
  }
  if (!isRegularFile(h.h)) {
    *error = EPERM;
    return -1;
  }
  // The descriptor has no _O_APPEND; append() moves to the end itself on every call.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    *error = EMFILE;
    return -1;
  }
  h.release();
  return fd;
}

FsStatus RealDisk::append(int handle, const void* data, uint64_t length) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
  LARGE_INTEGER zero, before;
  zero.QuadPart = 0;
  // The end is found anew on each call, so bytes added by others in between stay before these.
  if (!::SetFilePointerEx(h, zero, &before, FILE_END)) return lastStatus(FsStep::Write);
  FsStatus status = writeAll(h, data, length);
  // For example, if a 100-byte file fails after 40 more bytes are written, the pointer returns to
  // 100 and the file is cut back there.
  if (!status.ok()) {  // no part of the bytes stays
    ::SetFilePointerEx(h, before, nullptr, FILE_BEGIN);
    ::SetEndOfFile(h);
  }
  return status;
}

FsStatus RealDisk::closeAppend(int handle) {
  // Any close failure is reported as EIO at the Write stage.
  if (::_close(handle) != 0) return FsStatus::fromErrno(EIO, FsStep::Write);
  return {};
}

// The 64-bit forms allow offsets past 2 GiB.
int seekStream(std::FILE* f, int64_t offset, int whence) { return ::_fseeki64(f, offset, whence); }

int64_t tellStream(std::FILE* f) { return ::_ftelli64(f); }

std::string describeError(int error) {
  // The C library's words on Linux, for the errors this layer gives.
  struct Text {
    int error;
    const char* text;
  };
  // Errors this layer produces get these fixed texts, so messages read the same on every platform.
  // Any other value goes to strerror.
  static constexpr Text kTexts[] = {
      {EPERM, "Operation not permitted"},  {ENOENT, "No such file or directory"},
      {EIO, "Input/output error"},         {EBADF, "Bad file descriptor"},
      {ENOMEM, "Cannot allocate memory"},  {EACCES, "Permission denied"},
      {EBUSY, "Device or resource busy"},  {EEXIST, "File exists"},
      {EXDEV, "Invalid cross-device link"}, {ENOTDIR, "Not a directory"},
      {EISDIR, "Is a directory"},          {EINVAL, "Invalid argument"},
      {EMFILE, "Too many open files"},     {ENOSPC, "No space left on device"},
      {EROFS, "Read-only file system"},    {ENAMETOOLONG, "File name too long"},
      {ENOTEMPTY, "Directory not empty"},
  };
  for (const Text& t : kTexts)
    if (t.error == error) return t.text;
  return std::strerror(error);
}

// Always empty here.
std::string homeDriveRoot() { return {}; }

// 0 when apiPath accepts the name. Long paths still go through full-path resolution.
int pathNameError(const std::string& path) { return apiPath(path).error; }

// Builds a key for comparing names without case, for example "readme.txt" becomes "README.TXT".
// Empty names and names that are not UTF-8 come back unchanged.
std::string nameKey(const std::string& name) {
  std::optional<std::wstring> w = widen(name);
  if (!w || w->empty()) return name;
  ::CharUpperBuffW(w->data(), static_cast<DWORD>(w->size()));
  return narrow(*w);
}

}  // namespace zarn
