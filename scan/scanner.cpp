/*
 * Builds one walk's scanning pipeline and picks its file supply by system type: the read-ahead
 * supply when the build has it and readsAhead allows it, otherwise one that reads each file at its
 * turn. Members are built in declaration order, so rules_ exists before the supply that takes it,
 * and the supply exists before the intake that holds a reference to it.
 */
#include "scan/scanner.h"

#include "scan/read_ahead_supply.h"

namespace zarn {

namespace {

std::unique_ptr<FileSupply> supplyFor(const SystemDescriptor& system, Disk& disk, const IntakeRules& rules) {
#if defined(ZARN_READ_AHEAD)
  if (readsAhead(system)) return std::make_unique<ReadAheadSupply>(disk, rules);
#else
  (void)system;
  (void)rules;
#endif
  return std::make_unique<DirectSupply>(disk);
}

}  // namespace

bool readsAhead(const SystemDescriptor& system) {
#if defined(ZARN_READ_AHEAD)
  // Only these two types are left out; every other system type reads ahead in a read-ahead build.
  return !system.is(SystemType::PcEngine) && !system.is(SystemType::Intellivision);
#else
  (void)system;
  return false;
#endif
}

Scanner::Scanner(const RunOptions& opt, const SystemDescriptor& system, Disk& disk, const Console& console,
                 Database& db, const std::string& extensionList, Buffers& buffers, AppendLog& zipLog,
                 ImageHandler* handler)
    : rules_(opt, system, db, extensionList),
      processor_(opt, system, disk, console, buffers, handler),
      supply_(supplyFor(system, disk, rules_)),
      intake_(rules_, opt, system, disk, console, db, buffers, zipLog, *supply_, &processor_),
      walker_(opt, system, disk, console, extensionList, intake_) {}

// The supply (its thread joined) goes after the intake that uses it.
Scanner::~Scanner() = default;

}  // namespace zarn
