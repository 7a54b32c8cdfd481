#include "zip/zip.h"

namespace zarn {

// Placeholders until the reader lands.
ZipArchive* zipOpen(RunContext&, const std::string&) { return nullptr; }
const ZipEntry* zipNextEntry(RunContext&, ZipArchive*) { return nullptr; }
int zipReadMember(RunContext&, ZipArchive*, const ZipEntry*, uint8_t*) { return -1; }
void zipClose(ZipArchive*) {}

}  // namespace zarn
