#include "scan/multipart.h"

namespace zarn {

// Placeholders until split images land.
uint64_t joinMultipart(RunContext&, const std::string&, uint64_t length) { return length; }
uint64_t partFileLength(RunContext&, const std::string&) { return 0; }

}  // namespace zarn
