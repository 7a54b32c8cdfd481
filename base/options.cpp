/*
 * Turns command-line words into a RunOptions record by letter rules: a word sets switches by its
 * first letter and by characters at fixed positions, never by its whole spelling. parseOptions
 * runs every word through those rules, then folds conflicting combinations into exportMode 2.
 * Acceptance is decided apart from parsing: acceptedWord takes option words, documented words in
 * any case, and shorter leading parts whose letter-rule effect equals that of a word they begin.
 */
#include "base/options.h"

#include "platform/ascii.h"

namespace zarn {

namespace {

// Character at 1-based position `pos`, upper-cased; 0 past the end.
char up(const std::string& w, size_t pos) {
  // Position 0 and positions past the end give 0, so a short word never meets a later-letter rule:
  // "r" has no seventh letter to be 'B'.
  if (pos == 0 || pos > w.size()) return 0;
  return upperAscii(w[pos - 1]);
}
// Character at 1-based position `pos` as typed; 0 past the end.
char raw(const std::string& w, size_t pos) { return pos == 0 || pos > w.size() ? 0 : w[pos - 1]; }

// Applies one word's letter rules. True when the word is `convert` in a
// build that cannot convert (the caller prints the refusal).
bool applyWord(const std::string& w, SystemType type, RunOptions& o) {
  bool convertRefused = false;
  const bool snes = type == SystemType::Snes;
  const char first = up(w, 1);
  if (first == 'V' && up(w, 7) == 'N') o.bannerToStdout = true;
  if (first == 'L') {
    o.listMode = true;
    if (up(w, 5) == 'D') o.listRecurse = true;
  }
  if (first == 'R') {
    o.renameMode = true;
    if (up(w, 7) == 'B' && snes) o.looseSnesMatch = true;
  }
  if (first == 'D' && up(w, 4) == 'S') o.dirsMode = true;
  if (first == 'D' && up(w, 4) == 'P') o.deepMode = true;
  // S with N fourth is "scan"; "scannew" adds N fifth, "scannewd" D eighth and "scand" D fifth.
  // "sepn" also matches, so it is a scan word too.
  if (first == 'S' && up(w, 4) == 'N') {
    o.scanMode = true;
    if (up(w, 5) == 'N') {
      o.scanNewOnly = true;
      if (up(w, 8) == 'D') o.scanRecurse = true;
    }
    if (up(w, 5) == 'D') o.scanRecurse = true;
  }
  if (first == 'Q') o.quietMode = true;
  if (first == 'A' && up(w, 5) == 'T') {
    o.auditMode = true;
    // The digit is read as typed; any other sixth character, as in "audit7", leaves only auditMode
    // set.
    switch (raw(w, 6)) {
      case '2': o.audit2 = true; break;
      case '3': o.audit3 = true; break;
      case '4': o.audit4 = true; break;
      case '5': o.audit5 = true; break;
      default: break;
    }
  }
  if (first == 'N' && up(w, 4) == 'B') o.noDatabase = true;
  if (first == 'F' && raw(w, 7) == '3') o.force63Mode = true;
  if (first == 'N' && up(w, 5) == 'P') {
    o.separatorGiven = true;
    o.noSeparator = true;
  }
  // Only the first and third letters and the length are tested; the fourth character is kept as
  // typed, so "sep_" gives '_'.
  if (first == 'S' && up(w, 3) == 'P' && w.size() == 4) {
    o.separatorGiven = true;
    o.separatorChar = w[3];
  }
  // "changesnew" has N eighth and "changesnew-" a dash eleventh; "changes-" has its dash eighth.
  if (first == 'C' && up(w, 2) == 'H') {
    o.changesLog = true;
    if (up(w, 8) == 'N') {
      o.changesAllOps = false;
      if (raw(w, 11) == '-') o.changesReversed = true;
    }
    if (raw(w, 8) == '-') o.changesReversed = true;
  }
  // The seventh letter of "convert"; only a Genesis build converts, and converting also lists.
  if (first == 'C' && up(w, 7) == 'T') {
    if (type == SystemType::Genesis) {
      o.convertMode = true;
      o.listMode = true;
    } else {
      convertRefused = true;
    }
  }
  if (first == 'M' && up(w, 3) == 'V') {
    o.moveMode = true;
    o.renameMode = true;
    if (up(w, 5) == 'B' && snes) o.looseSnesMatch = true;
    if (up(w, 5) == 'I') o.copyOutMode = true;
  }
  if (first == 'M' && up(w, 9) == 'S') o.exportMode = 1;
  if (first == 'M' && up(w, 5) == 'C') {
    o.exportMode = 1;
    o.exportWholeNames = true;
  }
  if (first == 'I' && up(w, 7) == 'E') {
    o.renameMode = true;
    o.inplaceMode = true;
  }
  return convertRefused;
}

const char* const kDryRunWords[] = {"--dry-run", "-n"};
const char* const kHelpWords[] = {"-h", "--help"};

bool isDryRunWord(const std::string& w) { return w == kDryRunWords[0] || w == kDryRunWords[1]; }
bool isHelpWord(const std::string& w) { return w == kHelpWords[0] || w == kHelpWords[1] || equalsFolded(w, "help"); }

// "sep" and any fourth character.
bool isSeparatorWord(const std::string& w) { return w.size() == 4 && equalsFolded(std::string_view(w).substr(0, 3), "sep"); }

// What a word sets by the letter rules on its own.
struct Effect {
  RunOptions options;
  bool convertRefused = false;
  bool operator==(const Effect&) const = default;
};
// Starts from default options, so the effect depends on the word and type alone.
Effect effectOf(const std::string& w, SystemType type) {
  Effect e;
  e.convertRefused = applyWord(w, type, e.options);
  return e;
}

// The letter words of the usage screen and the manual.
std::vector<std::string> letterWords(SystemType type) {
  std::vector<std::string> words = {
      "list",    "listd",     "rename",     "move",        "moveit",  "inplace", "scan",   "scand",
      "scannew", "scannewd",  "audit",      "audit2",      "audit3",  "audit4",  "audit5", "messcrc",
      "messyears", "version", "convert",    "changes",     "changes-", "changesnew", "changesnew-",
      "quiet",   "dirs",      "deep",       "nosep",       "force63", "nodb"};
  // Only a SNES build sets looseSnesMatch for these, so only there do they set more than rename
  // and move.
  if (type == SystemType::Snes) {  // the five-character retry
    words.push_back("renameb");
    words.push_back("moveb");
  }
  return words;
}

}  // namespace

RunOptions parseOptions(const std::vector<std::string>& words, SystemType type, std::FILE* out) {
  RunOptions o;
  for (const std::string& w : words) {
    if (applyWord(w, type, o)) std::fprintf(out, "Cannot convert this system to other formats\n");
    // The dry-run words are matched exactly, beside the letter rules: "-n" starts with '-' and
    // meets none of them.
    if (isDryRunWord(w)) o.dryRun = true;
  }
  // Conflicts set exportMode 2, replacing a 1 from an export word; "nosep" alone leaves
  // separatorChar at ' ' and is no conflict.
  if (o.separatorChar != ' ' && o.noSeparator) o.exportMode = 2;
  if (o.dirsMode && o.inplaceMode) o.exportMode = 2;
  if (o.moveMode && o.inplaceMode) o.exportMode = 2;
  return o;
}

int countModes(const RunOptions& o) {
  // Each bool adds 0 or 1 and exportMode adds its value, so "dirs", "inplace", "rename" count 3.
  return o.exportMode + o.scanMode + o.renameMode + o.listMode + o.bannerToStdout + o.auditMode;
}

std::vector<std::string> documentedWords(SystemType type) {
  std::vector<std::string> words = letterWords(type);
  words.push_back("sepX");
  for (const char* w : kDryRunWords) words.push_back(w);
  for (const char* w : kHelpWords) words.push_back(w);
  words.push_back("help");
  return words;
}

bool acceptedWord(const std::string& word, SystemType type) {
  if (isDryRunWord(word) || isHelpWord(word) || isSeparatorWord(word)) return true;
  const std::vector<std::string> words = letterWords(type);
  for (const std::string& d : words)
    if (equalsFolded(word, d)) return true;
  // An abbreviation stands for a word only when it sets what that word sets.
  const Effect effect = effectOf(word, type);
  for (const std::string& d : words)
    if (word.size() < d.size() && equalsFolded(word, std::string_view(d).substr(0, word.size())) &&
        effect == effectOf(d, type))
      return true;
  return false;
}

WordCheck checkWords(const std::vector<std::string>& words, SystemType type) {
  WordCheck check;
  for (const std::string& w : words) {
    if (!acceptedWord(w, type)) check.unknown.push_back(w);
    if (isHelpWord(w)) check.help = true;
  }
  return check;
}

}  // namespace zarn
