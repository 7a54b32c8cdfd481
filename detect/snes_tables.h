// Fixed data of the SNES layout analysis: image sizes and the byte values a
// plausible internal header carries.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zarn::snes {

struct SizeRow {
  uint32_t size;         // bytes as found, copier header included
  uint32_t copier;       // 0 or 512
  uint32_t mbits;
};

inline constexpr std::array<SizeRow, 38> kSizeTable = {{
    {262144, 0, 2},    {262656, 512, 2},  {524288, 0, 4},    {524800, 512, 4},
    {1048576, 0, 8},   {1049088, 512, 8}, {1057280, 512, 8}, {1081856, 512, 8},
    {1114112, 0, 8},   {1310720, 0, 10},  {1311232, 512, 10}, {1376128, 0, 10},
    {1376768, 512, 10}, {1474560, 0, 11}, {1475072, 512, 11}, {1572864, 0, 12},
    {1573376, 512, 12}, {1589760, 512, 12}, {1605632, 0, 12}, {1606144, 512, 12},
    {1703936, 0, 13},  {1704448, 512, 13}, {1769472, 0, 13},  {1769984, 512, 13},
    {2097152, 0, 16},  {2097664, 512, 16}, {2621440, 0, 20},  {2621952, 512, 20},
    {3145728, 0, 24},  {3146240, 512, 24}, {3670016, 0, 28},  {3670528, 512, 28},
    {4194304, 0, 32},  {4194816, 512, 32}, {5242880, 0, 40},  {5243392, 512, 40},
    {6291456, 0, 48},  {6291968, 512, 48},
}};

// A 256-entry table with 1 at each accepted value.
using ByteSet = std::array<uint8_t, 256>;

constexpr ByteSet byteSet(std::initializer_list<uint8_t> values) {
  ByteSet s{};
  for (uint8_t v : values) s[v] = 1;
  return s;
}

constexpr ByteSet byteRange(uint8_t first, uint8_t last, std::initializer_list<uint8_t> extra = {}) {
  ByteSet s = byteSet(extra);
  for (int v = first; v <= last; ++v) s[v] = 1;
  return s;
}

// Indexed by the header bytes 0x25 (map mode), 0x26 (cartridge type),
// 0x27 (ROM size), 0x28 (RAM size) and 0x29 (country).
inline constexpr ByteSet kMapMode = byteSet({0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x30, 0x31,
                                             0x32, 0x35, 0x3A, 0x41, 0x53, 0x71, 0x80, 0x9C, 0xBC, 0xFC});
inline constexpr ByteSet kCartType = byteSet({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x13, 0x14, 0x15, 0x1A, 0x25,
                                              0x34, 0x35, 0x36, 0x43, 0x50, 0xE3, 0xF3, 0xF5, 0xF6, 0xF9});
inline constexpr ByteSet kRomSize = byteRange(0x07, 0x0D);
inline constexpr ByteSet kRamSize = byteRange(0x00, 0x07, {0x21});
inline constexpr ByteSet kCountry = byteRange(0x00, 0x0D, {0x30});

// A text compared at an offset of the header block.
struct BlockText {
  uint8_t offset;
  const char* text;
  uint8_t length;
};

// Titles (block + 0x10 unless stated) accepted whatever the score.
inline constexpr std::array<BlockText, 19> kKnownTitles = {{
    {0x10, "ADD-ON BASE CASSETE", 19},
    {0x10, "Satellaview BS-X", 16},
    {0x10, "STAR WING    ", 13},
    {0x10, "STAR FOX     ", 13},
    {0x10, "DAISENRYAKU EXPERTWW2", 21},
    {0x10, "BAZOOKA BLITZKRIEG", 18},
    {0x10, "Shoot Your Load", 15},
    {0x10, "dracula OOH ", 12},
    {0x10, "NP Magazine 107", 15},
    {0x10, "Snes-Pac ", 9},
    {0x10, "HAL'S HOLE IN ONE GOLF", 22},  // runs into the map mode byte
    {0x10, "BEAUTI GIR", 10},
    {0x10, "TOBIAS ", 7},
    {0x00, "DDASZJ", 6},
    {0x10, "METAL COMBAT", 12},
    {0x10, "KRUSTYS ", 8},
    {0x10, "TKO SUPER C", 11},
    {0x10, "KENTOUOU", 8},
    {0x10, "SUPER FORMA", 11},
}};

inline constexpr std::array<BlockText, 7> kBsxTitles = {{
    {0x10, "BS DRAGON QUEST", 15},
    {0x10, "BUSTERS BS", 10},
    {0x10, "Mario Excite Bike", 17},
    {0x10, "BS_Dr Mario", 11},
    {0x10, "BS_SuperFam", 11},
    {0x10, "BS_Legend", 9},
    {0x07, "KARBYCOL", 8},
}};

// Bytes at block + 0x10, + 0x11 and + 0x15 of known Satellaview titles.
inline constexpr std::array<std::array<uint8_t, 3>, 4> kBsxTitleBytes = {{
    {0xDC, 0xB2, 0xAA},
    {0x8C, 0x8E, 0xB2},
    {0x82, 0xB3, 0xAA},
    {0xBB, 0xC3, 0x2D},
}};

}  // namespace zarn::snes
