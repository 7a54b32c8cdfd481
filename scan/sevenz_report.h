// The console texts and Zarn_ZIP.txt lines of the 7z reader's failures, in
// the style of the ZIP reader's (scan/zip_report.h).
#pragma once

#include <cstdio>
#include <string>

#include "config/log.h"
#include "sevenz/error.h"

namespace zarn {

// Reports `error` of the archive `path`: "Error in 7z archive %s\n%s\n" on
// `out` (never silenced), and "Error in 7z archive %s: %s\n" with the
// reason (and the library's detail in parentheses) in the log, opened when
// needed. Nothing for an ok failure or a member larger than the buffer.
void reportSevenZipError(const SevenZipError& error, const std::string& path, std::FILE* out, AppendLog& log);

// The log reason of a failure; nullptr for an ok or silent one.
const char* sevenZipFailureReason(SevenZipFailure failure);
// The console text of a failure; nullptr for an ok or silent one.
const char* sevenZipFailureText(SevenZipFailure failure);

}  // namespace zarn
