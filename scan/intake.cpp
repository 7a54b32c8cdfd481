#include "scan/intake.h"

#include <cctype>

#include "scan/image.h"

namespace zarn {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool endsWithFolded(std::string_view name, std::string_view entry) {
  if (name.size() < entry.size()) return false;
  const std::string_view tail = name.substr(name.size() - entry.size());
  for (size_t i = 0; i < entry.size(); ++i)
    if (lower(tail[i]) != lower(entry[i])) return false;
  return true;
}

}  // namespace

bool extensionListMatches(std::string_view list, std::string_view name) {
  size_t start = list.find('.');
  while (start != std::string_view::npos) {
    const size_t next = list.find('.', start + 1);
    const std::string_view entry =
        list.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    if (entry.size() == 1 || endsWithFolded(name, entry)) return true;
    start = next;
  }
  return false;
}

int intakeFile(RunContext& ctx, const std::string& name, uint64_t length) {
  ctx.imageFromArchive = false;
  ctx.archiveCrc = 0;
  if (extensionListMatches(".zip", name)) {
    uint64_t memberLength = 0;
    if (intakeArchive(ctx, name, &memberLength)) {
      processImage(ctx, name, memberLength);
      return 1;
    }
    // Nothing taken: the archive is judged as a loose file.
    ctx.imageFromArchive = false;
    ctx.archiveCrc = 0;
  }
  if (extensionListMatches(ctx.extensionList, name)) processImage(ctx, name, length);
  return 1;
}

}  // namespace zarn
