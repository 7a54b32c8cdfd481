/*
 * Audits a dump table's names and writes every finding to one stream. It checks each raw name for
 * balanced parentheses and brackets, lists NES entries whose characters 34 to 36 are "000", and
 * reports long cleaned names under audit2. It then loads the configuration and lists the entries
 * that no group matches. With audit5 the flag-table export runs instead.
 */
#include "audit/audit.h"

#include <string>
#include <string_view>


namespace zarn {

namespace {

constexpr size_t kLongName = 61;  // Joliet limit less the ".gg" ending

// Counts '(' ')' and '[' ']' over the raw name; audit3 and audit4 echo the
// characters inside each kind of group, one group per line.
void checkBalance(const RunOptions& opt, std::string_view name, std::FILE* out) {
  const bool dumpParens = opt.audit3, dumpBrackets = opt.audit4;
  int parens = 0, brackets = 0;
  for (char c : name) {
    if (c == '(') ++parens;
    // The opening '(' is echoed because the count rises before this line, and ')' is echoed
    // because the count falls only after it, so "X ((a) b)" prints "((a)" and then " b)".
    if (dumpParens && parens != 0) std::fputc(c, out);
    if (c == ')') {
      --parens;
      if (dumpParens) std::fputc('\n', out);
    } else if (c == '[') {
      ++brackets;
    }
    if (dumpBrackets && brackets != 0) std::fputc(c, out);
    if (c == ']') {
      --brackets;
      if (dumpBrackets) std::fputc('\n', out);
    }
  }
  const std::string n(name);
  // A group that is never closed leaves its dump without a newline, so this message continues that
  // line.
  if (parens != 0) std::fprintf(out, "unmatched () %s\n", n.c_str());
  if (brackets != 0) std::fprintf(out, "unmatched [] %s\n", n.c_str());
}

}  // namespace

void auditNames(const RunOptions& opt, const DumpTable& db, Config& config, const ConfigSource& source,
                std::FILE* out) {
  if (opt.audit5) {
    exportFlagTable(db, source.system, out);
    return;
  }
  const int n = db.size();
  for (int i = 0; i < n; ++i) checkBalance(opt, entryName(db, i), out);

  if (db.type == SystemType::Nes) {
    for (int i = 0; i < n; ++i) {
      std::string_view text = db.entries[i];
      if (text.size() >= 37 && text.substr(34, 3) == "000") std::fprintf(out, "PSize:   %s\n", db.entries[i]);
    }
  }

  if (opt.audit2) {
    for (int i = 0; i < n; ++i) {
      const std::string clean = cleanEntryName(db, i);
      // Strictly greater: a cleaned name of exactly 61 characters passes.
      if (clean.size() > kLongName)
        std::fprintf(out, "Long: [%02d] %s\n", static_cast<int>(clean.size()), clean.c_str());
    }
  }

  std::fprintf(out, "Unmatched listings in ZarnInfo.cfg\n");
  loadConfig(config, source, out);
  // An empty first pattern counts as no configuration, whether the file was missing or simply had
  // no groups.
  if (config.groups[0].groupPattern.empty()) {
    std::fprintf(out, "ZarnInfo.cfg not found\n");
  } else {
    bool any = false;
    for (int i = 0; i < n; ++i) {
      // The match runs on the cleaned name while the listing shows the raw name; a negative result
      // means no group matched.
      if (matchGroup(config, cleanEntryName(db, i)) >= 0) continue;
      std::fprintf(out, "%s\n", std::string(entryName(db, i)).c_str());
      any = true;
    }
    if (!any) std::fprintf(out, "[None found]\n");
  }
  std::fprintf(out, " \n");
}

}  // namespace zarn
