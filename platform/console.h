// The process's console streams, made safe for a run: a console that goes
// away (a closed pipe) never ends the run.
#pragma once

#include <cstdio>
#include <string>

namespace zarn {

// Streams for standard output and standard error that behave as the C
// library's (the same buffering) until a write fails; from then on that
// stream takes every write and discards it, and the run goes on. A closed
// pipe no longer sends the signal that would end the process.
struct ConsoleStreams {
  std::FILE* out;
  std::FILE* err;
};
ConsoleStreams guardedConsoleStreams();

// A stream that keeps what is written to it in memory. stream() is null
// when none could be made.
class MemoryStream {
 public:
  MemoryStream();
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  std::FILE* stream() const { return f_; }
  // Closes the stream and returns everything written to it.
  std::string take();

 private:
  std::FILE* f_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

// A stream that reads `bytes` from the start; fclose frees it. nullptr
// when none could be made.
std::FILE* streamOfBytes(const std::string& bytes);

}  // namespace zarn
