// The fixdat: a Logiqx DAT of the entries a run misses, for other tools and
// download helpers. Written as GGMiss.dat beside GGMiss.txt by runs against
// a DAT:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/dtds/datafile.dtd">
//   <datafile>
//   	<header>
//   		<name>NAME fixdat</name>
//   		<description>fixdat of FILE: the N entries missing</description>
//   		<version>VERSION</version>
//   		<author>ZarnGG</author>
//   		<comment>fixdat made by ZarnGG from FILE</comment>
//   	</header>
//   	<game name="GAME">
//   		<description>DESCRIPTION</description>
//   		<rom name="ROM" size="N" crc="8 hex" md5="..." sha1="..."/>
//   	</game>
//   </datafile>
// Games in DAT order, each with its missing ROMs; size, md5 and sha1 only
// where the DAT gave them. Text is escaped for XML; bytes that are not
// UTF-8, and characters XML cannot hold, become U+FFFD.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/system.h"
#include "database/database.h"

namespace zarn {

// `missing[i]`: entry i is listed. The table must come from a DAT. The text
// goes to `write` in pieces of about 64 KiB, so that it is never held whole
// (`write` returns false to stop it).
void writeFixdat(const DumpTable& db, const SystemDescriptor& system, const std::vector<bool>& missing,
                 const std::function<bool(const void* data, uint64_t length)>& write);
// The whole text at once.
std::string fixdatText(const DumpTable& db, const SystemDescriptor& system, const std::vector<bool>& missing);

}  // namespace zarn
