// The console streams on Windows. There is no signal for a closed pipe: a
// write to a console that went away fails and the run goes on. The C
// library's check of its arguments (which would end the process on a
// standard handle that was never opened) is turned into a plain failure.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "platform/console.h"

namespace zarn {

namespace {

void ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

bool isConsole(int fd) {
  DWORD mode = 0;
  const intptr_t h = ::_get_osfhandle(fd);
  return h != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode);
}

// The console shows the program's UTF-8 names; its own code page comes
// back when the process ends.
void useUtf8Console() {
  static const UINT original = ::GetConsoleOutputCP();
  if (original == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) return;
  std::atexit([] { ::SetConsoleOutputCP(original); });
}

}  // namespace

ConsoleStreams guardedConsoleStreams() {
  ::_set_invalid_parameter_handler(ignoreInvalidParameter);
  std::fflush(stdout);
  std::fflush(stderr);
  // The same bytes as on any other platform: LF, no CR added.
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
  if (isConsole(1) || isConsole(2)) useUtf8Console();
  // On a console every message shows at once (this C library has no line
  // buffering); elsewhere standard output is buffered in blocks.
  if (isConsole(1)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  return {stdout, stderr};
}

namespace {

// A temporary file that the system deletes when it is closed (this C
// library keeps no stream in memory).
std::FILE* temporaryStream() {
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  if (!::GetTempPathW(MAX_PATH + 1, dir) || !::GetTempFileNameW(dir, L"zrn", 0, name)) return nullptr;
  HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ::DeleteFileW(name);
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = ::_fdopen(fd, "w+b");
  if (!f) ::_close(fd);
  return f;
}

}  // namespace

MemoryStream::MemoryStream() { f_ = temporaryStream(); }

MemoryStream::~MemoryStream() { take(); }

std::FILE* streamOfBytes(const std::string& bytes) {
  std::FILE* f = temporaryStream();
  if (!f) return nullptr;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::string MemoryStream::take() {
  std::string text;
  if (!f_) return text;
  std::fflush(f_);
  std::rewind(f_);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f_)) > 0;) text.append(chunk, n);
  std::fclose(f_);
  f_ = nullptr;
  return text;
}

}  // namespace zarn
