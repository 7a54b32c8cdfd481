// The archive formats of the build: a file whose name ends in one of these
// extensions is read by that format's reader.
#include "scan/archive.h"

namespace zarn {

const std::vector<ArchiveFormat>& archiveFormats() {
  static const std::vector<ArchiveFormat> formats = {{".zip", makeZipArchive}, {".7z", makeSevenZipArchive}};
  return formats;
}

}  // namespace zarn
