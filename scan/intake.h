// Per-file intake: which files, and which archive member, become the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/context.h"

namespace zarn {

// True when `name` ends in one of the list's dot-led entries (case-blind);
// a lone "." entry matches every name.
bool extensionListMatches(std::string_view list, std::string_view name);

int intakeFile(RunContext& ctx, const std::string& name, uint64_t length);

// The archive path of the intake (survey, refusal, taking). True when a
// member was taken: ctx.imageFromArchive/archiveCrc are set, the member's
// data (unless taken by its directory CRC alone) is in ctx.image, and
// *memberLength is its length.
bool intakeArchive(RunContext& ctx, const std::string& name, uint64_t* memberLength);

}  // namespace zarn
