#include "audit/audit.h"

#include <string>
#include <string_view>

#include "config/config.h"
#include "database/database.h"

namespace zarn {

namespace {

constexpr size_t kLongName = 61;  // Joliet limit less the ".gg" ending

// Counts '(' ')' and '[' ']' over the raw name; audit3 and audit4 echo the
// characters inside each kind of group, one group per line.
void checkBalance(RunContext& ctx, std::string_view name) {
  const bool dumpParens = ctx.opt.audit3, dumpBrackets = ctx.opt.audit4;
  int parens = 0, brackets = 0;
  for (char c : name) {
    if (c == '(') ++parens;
    if (dumpParens && parens != 0) std::fputc(c, ctx.out);
    if (c == ')') {
      --parens;
      if (dumpParens) std::fputc('\n', ctx.out);
    } else if (c == '[') {
      ++brackets;
    }
    if (dumpBrackets && brackets != 0) std::fputc(c, ctx.out);
    if (c == ']') {
      --brackets;
      if (dumpBrackets) std::fputc('\n', ctx.out);
    }
  }
  const std::string n(name);
  if (parens != 0) std::fprintf(ctx.out, "unmatched () %s\n", n.c_str());
  if (brackets != 0) std::fprintf(ctx.out, "unmatched [] %s\n", n.c_str());
}

}  // namespace

void auditNames(RunContext& ctx) {
  if (ctx.opt.audit5) {
    exportFlagTable(ctx);
    return;
  }
  const int n = ctx.db.size();
  for (int i = 0; i < n; ++i) checkBalance(ctx, entryName(ctx, i));

  if (ctx.system.systemType == 15) {
    for (int i = 0; i < n; ++i) {
      std::string_view text = ctx.db.entries[i];
      if (text.size() >= 37 && text.substr(34, 3) == "000")
        std::fprintf(ctx.out, "PSize:   %s\n", ctx.db.entries[i]);
    }
  }

  if (ctx.opt.audit2) {
    for (int i = 0; i < n; ++i) {
      const std::string clean = cleanEntryName(ctx, i);
      if (clean.size() > kLongName)
        std::fprintf(ctx.out, "Long: [%02d] %s\n", static_cast<int>(clean.size()), clean.c_str());
    }
  }

  std::fprintf(ctx.out, "Unmatched listings in ZarnInfo.cfg\n");
  loadConfig(ctx);
  if (ctx.groups[0].groupPattern.empty()) {
    std::fprintf(ctx.out, "ZarnInfo.cfg not found\n");
  } else {
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (matchGroup(ctx, i) >= 0) continue;
      std::fprintf(ctx.out, "%s\n", std::string(entryName(ctx, i)).c_str());
      any = true;
    }
    if (!any) std::fprintf(ctx.out, "[None found]\n");
  }
  std::fprintf(ctx.out, " \n");
}

}  // namespace zarn
