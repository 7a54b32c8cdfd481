/*
 * Prints the banner and the usage screen through the console streams it is given. The screen
 * itself always goes to standard error; only the banner can go to standard output instead. Its
 * lines follow the descriptor's system type: the convert mode appears only for Genesis, the [deep]
 * note on the scan modes only for Nintendo 64, and the output file names are built from the
 * descriptor. With `prompt` set it pauses for one line of input before listing the output files;
 * without it, the dry-run line is shown instead and nothing is read.
 */
#include "driver/driver.h"

namespace zarn {

void printBanner(const SystemDescriptor& system, std::FILE* to) {
  std::fprintf(to, "%s: Game Gear collection auditor and renamer V %s\n", system.programName, system.version);
  std::fprintf(to, "Keep a backup of your collection; this program moves files.\n");
}

void showUsage(const SystemDescriptor& system, bool bannerToStdout, const Console& console, std::FILE* in,
               bool prompt) {
  std::FILE* e = console.err;
  // Used twice: for the "|convert" tail of the usage line and for the convert line.
  const bool genesis = system.is(SystemType::Genesis);
  printBanner(system, bannerToStdout ? console.out : e);
  // The first line ends without a newline; the "\n\n" below ends it and leaves a blank line.
  std::fprintf(e,
               "Usage: %s [rename|move|scan[d]|scannew[d]|list[d]|audit[2]%s\n"
               "       [changes[-]] [changesnew[-]] [quiet] [dirs|inplace] [deep] [sep_]",
               system.programName, genesis ? "|convert" : "");
  std::fprintf(e, "\n\n");
  std::fprintf(e, "rename     = rename ROMs\n");
  std::fprintf(e, "move       = move ROMs\n");
  if (system.is(SystemType::Nintendo64)) {
    std::fprintf(e, "scan       = generate listing of all ROMs [w/dirs] [deep]\n");
    std::fprintf(e, "scannew    = generate listing of unknown ROMs [w/dirs] [deep]\n");
  } else {
    std::fprintf(e, "scan       = generate listing of all ROMs [w/dirs]\n");
    std::fprintf(e, "scannew    = generate listing of unknown ROMs [w/dirs]\n");
  }
  std::fprintf(e, "list       = lists ROMs you have/need [w/dirs]\n");
  std::fprintf(e, "audit      = prints names not matching any line in Zarninfo.cfg\n");
  if (genesis) std::fprintf(e, "convert    = convert SMD format files to BIN format\n");
  std::fprintf(e, "inplace    = renames files in same dir, not making 'Ren' dir\n");
  std::fprintf(e, "changes    = log rename/move operations (- reverses)\n");
  std::fprintf(e, "changesnew = log rename/move operations that change a filename\n");
  std::fprintf(e, "dirs       = move to dirs using Zarninfo.cfg info\n");
  std::fprintf(e, "quiet      = suppress most non-error messages\n");
  std::fprintf(e, "sepX       = replaces space in filenames with char X\n");
  std::fprintf(e, "deep       = adds more detail to scanfiles where applicable\n");
  std::fprintf(e, "force63    = force all filenames into Joliet CD format\n");
  // The screen shown without being asked for stays as it always was; asked
  // for (or on a refused word) it also lists the options added since.
  if (!prompt) std::fprintf(e, "--dry-run  = show what would be done, change nothing (also -n)\n");
  if (prompt) {
    std::fprintf(e, "Hit ENTER to continue ");
    // Flushed so the prompt is visible before the read blocks, whatever buffering the stream has.
    std::fflush(e);
    if (in) {
      char line[16];
      // On end of file or a read error the stream's flags are cleared, so later reads of `in` do
      // not find a stale end-of-file.
      if (!std::fgets(line, sizeof line, in)) std::clearerr(in);
    }
  }
  std::fprintf(e, "\n");
  std::fprintf(e, "Several output files are created depending on selected options:\n");
  std::fprintf(e, "\n");
  // Names are padded to 13 columns: "GGMiss" is 6 characters, so 7 spaces follow it before the
  // "=".
  std::fprintf(e, "%-13s= database of scanned ROMs\n", system.databaseFileName().c_str());
  std::fprintf(e, "%-13s= ROMs missing (if in rename/move/list mode)\n", system.tagged("Miss").c_str());
  std::fprintf(e, "%-13s= ROMS present (if in rename/move/list mode)\n", system.tagged("Have").c_str());
  std::fprintf(e, "%-13s= log of 'scan' and 'scannew'\n", system.tagged("Scan").c_str());
  std::fprintf(e, "%-13s= log of 'changes' and 'changesnew'\n", system.tagged("Log").c_str());
  // This name is fixed; it does not take the system's tag.
  std::fprintf(e, "%-13s= log of ZIP errors\n", "Zarn_ZIP");
  std::fprintf(e, "\n");
}

}  // namespace zarn
