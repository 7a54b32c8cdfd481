// A DAT on disk: a Logiqx or clrmamepro text, or a ZIP archive whose one
// .dat or .xml member is such a text (inflated as it is read, never held
// whole).
#pragma once

#include <string>

#include "dat/dat.h"
#include "platform/disk.h"

namespace zarn {

struct DatReadResult {
  std::string file;  // as messages name it: the path, and the member of an archive
  DatError error;    // parse failures, and what an archive lacked
  int systemError = 0;  // the file could not be read (errno)
  bool ok() const { return error.ok() && systemError == 0; }
};

// Reads the DAT at `path` (native) through `sink`; `shown` is how messages
// name the file.
DatReadResult readDatFile(Disk& disk, const std::string& path, const std::string& shown, DatSink& sink,
                          const DatLimits& limits = DatLimits{});

// The one line that tells why a DAT was not read, without line break:
//   Cannot read DAT <file>: <reason>
//   Bad DAT <file>, line <n>, column <n>: expected <what>
//   Bad DAT <file>: expected <what>            (no place in the text)
std::string describeDatFailure(const DatReadResult& result);

}  // namespace zarn
