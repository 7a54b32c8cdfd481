#include "platform/console.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace zarn {

namespace {

struct Sink {
  int fd;
  bool failed = false;
};

// Writes through to the descriptor; after the first failure, pretends.
ssize_t writeThrough(void* cookie, const char* data, size_t size) {
  Sink* sink = static_cast<Sink*>(cookie);
  size_t done = 0;
  while (!sink->failed && done < size) {
    const ssize_t n = ::write(sink->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) sink->failed = true;
    else done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

std::FILE* guard(int fd, std::FILE* fallback, int bufferMode) {
  static Sink sinks[3] = {{0}, {1}, {2}};
  Sink* sink = &sinks[fd];
  cookie_io_functions_t io = {};
  io.write = writeThrough;
  std::FILE* f = ::fopencookie(sink, "w", io);
  if (!f) return fallback;
  std::setvbuf(f, nullptr, bufferMode, BUFSIZ);
  return f;
}

}  // namespace

ConsoleStreams guardedConsoleStreams() {
  ::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  std::fflush(stderr);
  // As the C library buffers them: standard output by line on a terminal,
  // in blocks otherwise; standard error not at all.
  return {guard(1, stdout, ::isatty(1) ? _IOLBF : _IOFBF), guard(2, stderr, _IONBF)};
}

MemoryStream::MemoryStream() { f_ = ::open_memstream(&buffer_, &size_); }

MemoryStream::~MemoryStream() { take(); }

std::string MemoryStream::take() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  std::string text = buffer_ ? std::string(buffer_, size_) : std::string();
  std::free(buffer_);
  buffer_ = nullptr;
  size_ = 0;
  return text;
}

std::FILE* streamOfBytes(const std::string& bytes) {
  // A buffer of the stream's own (freed by fclose) that holds the bytes.
  std::FILE* f = ::fmemopen(nullptr, bytes.size() + 1, "w+b");  // room for the NUL it ends with
  if (!f) return nullptr;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace zarn
