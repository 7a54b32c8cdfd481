#include "config/log.h"

#include "platform/path.h"

namespace zarn {

std::FILE* openLog(RunContext& ctx, const std::string& shortName, const char* mode) {
  if (shortName.find(".db") != std::string::npos)
    return ctx.disk.openFile(FsPath::nativeDir(ctx.programDirectory).add(shortName).native, mode);
  std::string file = shortName;
  if (file.find(".txt") == std::string::npos) file += ".txt";
  if (std::FILE* f = ctx.disk.openFile(FsPath::nativeDir(ctx.startDirectory).add(file).native, mode))
    return f;
  FsPath fallback = FsPath::drive("C:", ctx.disk.driveRoot()).add(file);
  std::FILE* f = ctx.disk.openFile(fallback.native, mode);
  if (f) std::fprintf(ctx.err, "Using default log: %s\n", fallback.shown.c_str());
  return f;
}

}  // namespace zarn
