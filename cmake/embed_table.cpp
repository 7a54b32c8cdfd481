// Build tool: turns the table file (one "crc name" entry a line, LF or CRLF)
// into a C++ array. Exits non-zero, failing the build, on a wrong entry count
// or a malformed line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

static int fail(const std::string& why) {
  std::fprintf(stderr, "embed_table: %s\n", why.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: embed_table IN OUT COUNT");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + argv[1]);
  const long want = std::strtol(argv[3], nullptr, 10);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (static_cast<long>(lines.size()) != want)
    return fail(std::to_string(lines.size()) + " entries, expected " + argv[3]);
  std::string body;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& s = lines[i];
    bool ok = s.size() > 9 && s[8] == ' ' && s[9] != ' ';
    for (size_t k = 0; ok && k < 8; ++k)
      ok = (s[k] >= '0' && s[k] <= '9') || (s[k] >= 'a' && s[k] <= 'f');
    for (size_t k = 0; ok && k < s.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      ok = c >= 0x20 && c != 0x7f;
    }
    if (!ok) return fail("malformed entry " + std::to_string(i) + ": '" + s + "'");
    body += "    \"";
    for (char c : s) {
      if (c == '"' || c == '\\' || c == '?') body += '\\';  // '?' avoids trigraphs
      body += c;
    }
    body += "\",\n";
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  std::ofstream out(tmp, std::ios::binary);
  out << "// Generated from database/data/gamegear-dumps.txt; do not edit.\n"
         "#include \"database/builtin_table.h\"\n\nnamespace zarn {\n"
         "const char* const kBuiltinEntries[kBuiltinEntryCount] = {\n"
      << body << "};\n}  // namespace zarn\n";
  out.close();
  if (!out || std::rename(tmp.c_str(), argv[2]) != 0) return fail("cannot write output");
  return 0;
}
