// The style pattern builder: dash arrays of the styled pen kinds and the hatch
// tiles of hatched brushes, and the conversion of pattern-brush bitmaps into
// engine screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvout {

// Dash array of pen kinds 1 (dash), 2 (dot), 3 (dash-dot) and 4
// (dash-dot-dot) at horizontal resolution r for pen width w; empty for other
// kinds. dotPitch is bit 0 of the context's flags.
std::vector<int32_t> DashPattern(uint32_t r, int32_t w, unsigned kind, bool dotPitch);

// A one-bit tile, rows packed to (width + 7) / 8 bytes, most significant bit
// leftmost.
struct Tile {
  int32_t width = 0, height = 0, rowBytes = 0;
  std::vector<uint8_t> bits;
};

// Size of the hatch tile at the resolutions: width in the high 16 bits,
// height in the low 16 bits.
uint32_t HatchTileSize(uint32_t resX, uint32_t resY);
// The hatch tile of index 0 to 5 scaled to the resolutions; false for another
// index.
bool HatchTile(unsigned hatch, uint32_t resX, uint32_t resY, Tile* tile);

// A pattern bitmap as the brush record carries it: u16 format, i16
// compression, i32 width, i32 height, u32 row bytes, u32 palette size, u32
// data size, the palette, then the rows (top row first).
struct PatternView {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  uint16_t format = 0;
  int32_t width = 0, height = 0;
  uint32_t rowBytes = 0, paletteSize = 0;
  const uint8_t* Palette() const { return base + 24; }
  uint32_t PaletteEntries() const { return paletteSize / 4; }
  const uint8_t* Row(int32_t y) const { return base + 24 + paletteSize + size_t(rowBytes) * uint32_t(y); }
  // Palette entry i (B, G, R, x), or null past the palette.
  const uint8_t* Entry(uint32_t i) const { return i < PaletteEntries() ? Palette() + 4 * size_t(i) : nullptr; }
};

// Reads the header and checks that the palette and every row of the formats
// 0 to 3 and 5 to 7 lie inside the size; false when they do not (the pattern
// is refused). Other formats are checked for their header and palette only.
bool ParsePattern(const uint8_t* data, uint32_t size, PatternView* view);

// A packed tile of the pattern's pixels.
struct PatternTile {
  int32_t width = 0, height = 0, rowBytes = 0;
  uint8_t format = 0;  // screen format 1, 8 or 24
  std::vector<uint8_t> pixels;
};
// Format 0: the rows as a one-bit tile.
bool PatternTo1Bit(const PatternView& p, PatternTile* out);
// Formats 1 and 2 (byte 2 of the palette entry) and 3 (copied): one grey
// byte a pixel. False for other formats.
bool PatternTo8Bit(const PatternView& p, PatternTile* out);
// Formats 1, 2 (palette), 5 (reversed), 6 (kept) and 7 (four bytes, rows
// packed): four bytes a pixel. False for other formats.
bool PatternTo32Bit(const PatternView& p, PatternTile* out);

}  // namespace zvout
