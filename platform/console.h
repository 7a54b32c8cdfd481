// The process's console streams, made safe for a run: a console that goes
// away (a closed pipe) never ends the run.
#pragma once

#include <cstdio>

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

}  // namespace zarn
