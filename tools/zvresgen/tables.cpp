#include "tools/zvresgen/tables.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "tools/zvresgen/cp1252.h"

namespace zvresgen {

namespace {

// Our mapping of a code page 1252 byte onto the printer's symbol sets: the
// Latin-1 range maps to itself, the rest to the given fallback.
unsigned DirectByte(unsigned c, unsigned fallback) { return c >= 0xA0 ? c : fallback; }

Bytes Composed(unsigned first, unsigned last, const std::vector<std::string>& outputs) {
  Bytes b;
  b.u16(0);
  b.u8(first);
  b.u8(last);
  const size_t count = last - first + 1;
  size_t at = 4 + 2 * (count + 1);
  for (size_t i = 0; i <= count; ++i) {
    b.u16(static_cast<unsigned>(at));
    if (i < count) at += outputs[i].size();
  }
  for (const std::string& s : outputs) b.str(s);
  return b;
}

}  // namespace

Bytes TranslationTable(int id) {
  const std::string gs = "\x1D";
  if (id == 2 || id == 10) {
    Bytes b;
    b.u16(1);
    b.u8(0x7F);
    b.u8(0xFF);
    for (unsigned c = 0x7F; c <= 0xFF; ++c) b.u8(DirectByte(c, id == 2 ? '.' : '|'));
    return b;
  }
  std::vector<std::string> out;
  if (id == 1) {
    const std::pair<unsigned, unsigned> special[] = {{0x95, 0xF9}, {0xB1, 0xF1}, {0xB7, 0xFA}, {0xF7, 0xF6}};
    for (unsigned c = 0x7F; c <= 0xFF; ++c) {
      std::string s(1, static_cast<char>(DirectByte(c, '.')));
      for (auto [code, byte] : special)
        if (c == code) s = gs + "0;0mcF" + gs + "0;0ssF" + std::string(1, static_cast<char>(byte)) + gs + "1;0mcF";
      out.push_back(s);
    }
    return Composed(0x7F, 0xFF, out);
  }
  // id 3
  unsigned next = 0x20;
  for (unsigned c = 0x60; c <= 0x9F; ++c) {
    const bool fromSet = c == 0x60 || (c >= 0x82 && c <= 0x8C) || (c >= 0x91 && c <= 0x9C) || c == 0x9F;
    if (fromSet)
      out.push_back(gs + "0;0mcF" + gs + "16384;0ssF" + std::string(1, static_cast<char>(next++)) + gs + "1;0mcF");
    else if (c >= 0x61 && c <= 0x7E)
      out.push_back(std::string(1, static_cast<char>(c)));
    else
      out.push_back(".");
  }
  return Composed(0x60, 0x9F, out);
}

Bytes GlyphSetMap() {
  static const std::pair<unsigned, unsigned> kRuns[18] = {
      {0x20, 0x81},     {0x8D, 0x90},     {0x9D, 0x9E},     {0xA0, 0xFF},     {0x152, 0x153}, {0x160, 0x161},
      {0x178, 0x178},   {0x192, 0x192},   {0x2C6, 0x2C6},   {0x2DC, 0x2DC},   {0x2013, 0x2014}, {0x2018, 0x201A},
      {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A}, {0x2122, 0x2122}};
  // The run pointers are absolute addresses of the handles as the table's
  // builder had them in memory; readers rebase them on the first run.
  constexpr uint32_t kBase = 0x00410000;
  Bytes b;
  b.u32(160);
  b.u32(0);
  b.u32(224);
  b.u32(18);
  uint32_t index = 0;
  for (auto [first, last] : kRuns) {
    b.u16(first);
    b.u16(last - first + 1);
    b.u32(kBase + 4 * index);
    index += last - first + 1;
  }
  for (auto [first, last] : kRuns)
    for (unsigned u = first; u <= last; ++u) {
      unsigned byte = u;  // C1 characters keep their own value
      if (u > 0xFF)
        for (unsigned c = 0x80; c < 0xA0; ++c)
          if (Cp1252ToUnicode(c) == u) byte = c;
      b.u32(byte);
    }
  return b;
}

Bytes SymbolSetDefinition() {
  Bytes b;
  b.u16(104);
  b.str("\x1D" "1issF");
  b.str("\x1D" "86;0dss{F");
  const uint8_t head[8] = {0x00, 0x02, 0x40, 0x00, 0x00, 0x20, 0x00, 0x38};
  for (uint8_t x : head) b.u8(x);
  b.str("ZAVRO_EXTENDED.ANSI_EXTENDED");
  // 25 entries: the code page 1252 bytes 0x80-0x9F that hold a character
  // outside Latin-1, with that character.
  int n = 0;
  for (unsigned c = 0x80; c < 0xA0 && n < 25; ++c)
    if (Cp1252ToUnicode(c)) {
      b.u8(c);
      b.u8(Cp1252ToUnicode(c) & 0xFF);
      ++n;
    }
  return b;
}

namespace {

// A clustered-dot threshold matrix: a round spot function over square
// cells, levels given by rank so that every level 0-255 occurs exactly
// width x height / 256 times.
std::vector<uint8_t> Screen(int w, int h, int cell) {
  const int n = w * h;
  std::vector<double> key(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double cx = ((x % cell) + 0.5) / cell * 2 - 1;
      const double cy = ((y % cell) + 0.5) / cell * 2 - 1;
      const double spot = cx * cx + cy * cy;
      // Cells grow in turn: a small offset by the cell's place breaks ties
      // deterministically.
      const int ci = (x / cell) + (y / cell) * (w / cell + 1);
      key[y * w + x] = spot + ci * 1e-6;
    }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] < key[b]; });
  std::vector<uint8_t> m(n);
  for (int rank = 0; rank < n; ++rank) m[order[rank]] = static_cast<uint8_t>(static_cast<long>(rank) * 256 / n);
  return m;
}

struct Matrix {
  uint32_t offset;
  int w, h, cell;
};

struct Record {
  uint32_t matrix;
  int param, w, h, level;
};

}  // namespace

Bytes ScreenTable() {
  Bytes b;
  b.zeros(131072);
  std::copy_n("ZVTT", 4, b.v.begin());
  b.put16(4, 16);
  b.put16(6, 1024);
  b.put32(8, 44);
  b.put32(12, 0);
  // Parameter block.
  const size_t p = 16;
  b.put16(p + 0, 64);
  b.put16(p + 2, 5);
  b.put32(p + 4, 6278300);
  b.put32(p + 8, 2716000);
  b.put32(p + 12, 2432500);
  b.put16(p + 16, 0);
  b.put32(p + 32, 8);
  b.put32(p + 52, 0x2BFF);
  // Threshold matrices, back to back from 112.
  const Matrix matrices[12] = {{112, 192, 64, 16},   {12400, 144, 48, 12}, {19312, 192, 64, 16},
                               {31600, 192, 64, 8},  {43888, 80, 80, 10},  {50288, 80, 80, 8},
                               {56688, 128, 128, 16}, {73072, 96, 96, 12}, {82288, 128, 128, 16},
                               {98672, 128, 128, 8},  {115056, 80, 80, 10}, {121456, 80, 80, 8}};
  for (const Matrix& m : matrices) {
    const std::vector<uint8_t> s = Screen(m.w, m.h, m.cell);
    std::copy(s.begin(), s.end(), b.v.begin() + m.offset);
  }
  // Screen records: three per resolution, in the order of the lists.
  const Record records[18] = {
      {73072, 71, 96, 96, 36},    {73072, 71, 96, 96, 36},    {56688, 53, 128, 128, 64},
      {98672, 106, 128, 128, 64}, {98672, 106, 128, 128, 64}, {82288, 53, 128, 128, 64},
      {121456, 170, 80, 80, 25},  {121456, 170, 80, 80, 25},  {115056, 85, 80, 80, 25},
      {12400, 71, 144, 48, 27},   {12400, 71, 144, 48, 27},   {112, 53, 192, 64, 48},
      {31600, 106, 192, 64, 48},  {31600, 106, 192, 64, 48},  {19312, 53, 192, 64, 48},
      {50288, 268, 80, 80, 25},   {50288, 268, 80, 80, 25},   {43888, 189, 80, 80, 25}};
  constexpr size_t kRecords = 127856;
  for (int i = 0; i < 18; ++i) {
    const size_t at = kRecords + 16 * i;
    b.put32(at, 0);
    b.put32(at + 4, records[i].matrix);
    b.put16(at + 8, records[i].param);
    b.put16(at + 10, records[i].w);
    b.put16(at + 12, records[i].h);
    b.v[at + 14] = 0;
    b.v[at + 15] = static_cast<uint8_t>(records[i].level);
  }
  // Resolution lists and the two screen-set entries.
  const size_t lists[2] = {128144, 128208};
  for (int set = 0; set < 2; ++set) {
    const size_t e = 80 + 16 * set;
    b.put16(e, 16);
    b.put16(e + 2, set == 0 ? 1 : 0);
    b.put16(e + 4, 1);
    b.put16(e + 6, 0);
    b.put32(e + 8, static_cast<uint32_t>(lists[set]));
    b.put32(e + 12, 0);
    const int res[4] = {300, 600, 1200, 0};
    for (int k = 0; k < 4; ++k) {
      const size_t at = lists[set] + 16 * k;
      b.put16(at, res[k]);
      b.put16(at + 2, 3);
      b.put32(at + 4, static_cast<uint32_t>(kRecords + 16 * (9 * set + 3 * (k % 3))));
    }
  }
  return b;
}

}  // namespace zvresgen
