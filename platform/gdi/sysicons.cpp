// The system icons of LoadIconW with a NULL module: pictures drawn here, as
// 32 x 32 icon images of 32 bits with their AND masks.
#include <cstdint>
#include <vector>

#include "platform/gdi/icon.h"

namespace {

constexpr int kSize = 32;

// 7 x 11 glyphs, drawn twice their size in the middle of the icon.
constexpr const char* kQuestion[11] = {".XXXXX.", "XX...XX", "XX...XX", ".....XX", "....XX.", "...XX..",
                                       "...XX..", "...XX..", ".......", "...XX..", "...XX.."};
constexpr const char* kExclamation[11] = {"...XX..", "...XX..", "...XX..", "...XX..", "...XX..", "...XX..",
                                          "...XX..", ".......", ".......", "...XX..", "...XX.."};
constexpr const char* kInformation[11] = {"...XX..", "...XX..", ".......", "..XXX..", "...XX..", "...XX..",
                                          "...XX..", "...XX..", "...XX..", "..XXXX.", "..XXXX."};

struct Picture {
  std::vector<uint32_t> px = std::vector<uint32_t>(kSize * kSize, 0);  // 0xAARRGGBB, rows top down
  std::vector<char> shown = std::vector<char>(kSize * kSize, 0);
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    px[static_cast<size_t>(y) * kSize + x] = c;
    shown[static_cast<size_t>(y) * kSize + x] = 1;
  }
  bool Shown(int x, int y) const { return shown[static_cast<size_t>(y) * kSize + x] != 0; }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * kSize + x]; }
};

void Disc(Picture& p, uint32_t fill, uint32_t edge) {
  // Distances in half pixels from the centre (16, 16): radius 15, the last
  // pixel and a half the edge colour.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const long dx = 2L * x - (kSize - 1), dy = 2L * y - (kSize - 1);
      const long d = dx * dx + dy * dy;
      if (d > 900L) continue;
      p.Set(x, y, d >= 729L ? edge : fill);
    }
}

void Triangle(Picture& p, uint32_t fill, uint32_t edge) {
  // Apex at (16, 1), base from (1, 30) to (31, 30).
  for (int y = 1; y <= 30; ++y) {
    const int half = (y - 1) * 15 / 29 + 1;
    for (int x = 16 - half; x < 16 + half; ++x)
      p.Set(x, y, (y >= 29 || x <= 16 - half + 1 || x >= 16 + half - 2) ? edge : fill);
  }
}

void Glyph(Picture& p, const char* const rows[11], int top, uint32_t colour) {
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 7; ++c)
      if (rows[r][c] == 'X')
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) p.Set(9 + 2 * c + i, top + 2 * r + j, colour);
}

void Cross(Picture& p, uint32_t colour) {
  for (int t = 9; t <= 22; ++t)
    for (int w = -1; w <= 1; ++w) {
      p.Set(t + w, t, colour);
      p.Set(31 - t + w, t, colour);
    }
}

void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

std::vector<BYTE> zv::SystemIconImage(int id) {
  Picture p;
  constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFD42020, kDarkRed = 0xFF801010, kBlue = 0xFF2060D0,
                     kDarkBlue = 0xFF103070, kYellow = 0xFFF8D020, kBlack = 0xFF000000;
  switch (id) {
    case 32513: Disc(p, kRed, kDarkRed), Cross(p, kWhite); break;
    case 32514: Disc(p, kBlue, kDarkBlue), Glyph(p, kQuestion, 5, kWhite); break;
    case 32515: Triangle(p, kYellow, kBlack), Glyph(p, kExclamation, 8, kBlack); break;
    case 32516: Disc(p, kBlue, kDarkBlue), Glyph(p, kInformation, 5, kWhite); break;
    default: return {};
  }
  constexpr size_t kHeader = 40, kColour = kSize * kSize * 4, kMaskStride = 4;
  std::vector<BYTE> b(kHeader + kColour + kMaskStride * kSize, 0);
  Put32(b, 0, kHeader);
  Put32(b, 4, kSize);
  Put32(b, 8, 2 * kSize);
  b[12] = 1;
  b[14] = 32;
  Put32(b, 20, static_cast<uint32_t>(kColour));
  for (int y = 0; y < kSize; ++y) {
    const int row = kSize - 1 - y;  // bottom up
    for (int x = 0; x < kSize; ++x) {
      // The colour part is black where the mask lets the background through.
      Put32(b, kHeader + (static_cast<size_t>(row) * kSize + x) * 4, p.Shown(x, y) ? p.At(x, y) : 0);
      if (!p.Shown(x, y)) b[kHeader + kColour + static_cast<size_t>(row) * kMaskStride + x / 8] |= 0x80 >> (x % 8);
    }
  }
  return b;
}
