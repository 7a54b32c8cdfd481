// The console texts and Zarn_ZIP.txt lines of the ZIP reader's failures.
#pragma once

#include <cstdio>
#include <string>

#include "config/log.h"
#include "zip/zip.h"

namespace zarn {

// Reports `error` of the archive `path`: the inflate detail line first,
// only to a log that is already open; then "Error in zipfile %s\n%s\n" on
// `out` (never silenced) and the reason in the log, opened when needed.
// Nothing for an ok or silent failure.
void reportZipError(const ZipError& error, const std::string& path, std::FILE* out, AppendLog& log);

// The log reason of a failure; nullptr for an ok or silent one.
const char* zipFailureReason(ZipFailure failure);
// The console text of a failure; nullptr for an ok or silent one.
const char* zipFailureText(ZipFailure failure);

}  // namespace zarn
