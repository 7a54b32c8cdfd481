// One opener for every log, report and list the program writes or reads back.
#pragma once

#include <cstdio>
#include <string>

#include "driver/context.h"

namespace zarn {

// Names holding ".db" open beside the executable; every other name opens in
// the start directory with ".txt" added (unless present), falling back to
// the root of drive C:. nullptr when neither opens.
std::FILE* openLog(RunContext& ctx, const std::string& shortName, const char* mode);

}  // namespace zarn
