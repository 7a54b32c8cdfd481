// Reader of single-volume ZIP archives with stored or deflated members.
#pragma once

#include <cstdint>
#include <string>

#include "driver/context.h"

namespace zarn {

struct ZipEntry;
struct ZipArchive;

ZipArchive* zipOpen(RunContext& ctx, const std::string& path);
const ZipEntry* zipNextEntry(RunContext& ctx, ZipArchive* archive);
int zipReadMember(RunContext& ctx, ZipArchive* archive, const ZipEntry* entry, uint8_t* buffer);
void zipClose(ZipArchive* archive);

}  // namespace zarn
