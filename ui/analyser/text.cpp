// Text drawn from glyph bitmaps: each text byte (or JIS two-byte code) of
// the current font becomes the glyph bit image, drawn at the position,
// which then moves by the font's pitch.
#include <memory>
#include <new>

#include "platform/base/locale.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "ui/analyser/analyser.h"

namespace zv::analyser {

void CPrintDataAnalyzer::DrawTextCharacter(Cursor& cur) {
  ++textBytes;
  UINT code;
  if (doubleByteText) {
    if (cur.Left() < 2) {
      cur.p = cur.end;  // half a character at the end of the input
      return;
    }
    const uint32_t jis = uint32_t{static_cast<uint8_t>(cur.p[0])} << 8 | static_cast<uint8_t>(cur.p[1]);
    cur.p += 2;
    code = zv::JisToShiftJis(static_cast<uint16_t>(jis));
    if (!halfWidthOff) {
      const char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      char out[4] = {};
      const int n = LCMapStringA(1041, LCMAP_HALFWIDTH, in, 2, out, sizeof out);
      // A half-width form of one byte is the code; a character without one
      // keeps its Shift-JIS code (lead byte high, as the glyph call takes
      // it), as does one whose form takes two (a voiced kana).
      if (n == 1) code = static_cast<uint8_t>(out[0]);
    }
  } else {
    const uint8_t b = static_cast<uint8_t>(*cur.p++);
    // A byte of 0x80 or more reaches the glyph call sign-extended, which it
    // refuses: nothing is drawn and nothing moves.
    if (b >= 0x80) return;
    code = b;
  }
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ previous = ::SelectObject(dc, currentFont);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  const DWORD size = ::GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, 0, nullptr, &identity);
  std::unique_ptr<uint8_t[]> bits;
  bool drawn = false;
  if (size != static_cast<DWORD>(GDI_ERROR) && size > 0) {
    bits.reset(new (std::nothrow) uint8_t[size]);
    if (bits && ::GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, size, bits.get(), &identity) != static_cast<DWORD>(GDI_ERROR)) {
      const int32_t w = static_cast<int32_t>(gm.gmBlackBoxX), h = static_cast<int32_t>(gm.gmBlackBoxY);
      StoreGlyphBitmap(kGlyphBitImage, w, h, bits.get(), size);
      if (params.empty()) params.resize(1);
      params[0] = kGlyphBitImage;
      paramCount = 1;
      // The position wraps as the cursor's own steps do.
      DrawBitImage(static_cast<int32_t>(static_cast<uint32_t>(currentX) + static_cast<uint32_t>(gm.gmptGlyphOrigin.x)),
                   static_cast<int32_t>(static_cast<uint32_t>(currentY) - static_cast<uint32_t>(gm.gmptGlyphOrigin.y)));
      if (!fixedAdvanceOff)
        currentX = static_cast<int32_t>(static_cast<uint32_t>(currentX) + static_cast<uint32_t>(fontSettings[5]) -
                                        static_cast<uint32_t>(w));
      drawn = true;
    }
  }
  if (!drawn && (code == 0x20 || code == 0x8140)) {
    // A space moves by its width in the font.
    const char text[2] = {static_cast<char>(code == 0x20 ? 0x20 : 0x81), 0x40};
    SIZE extent{};
    if (::GetTextExtentPoint32A(dc, text, code == 0x20 ? 1 : 2, &extent))
      currentX = static_cast<int32_t>(static_cast<uint32_t>(currentX) + static_cast<uint32_t>(extent.cx));
  }
  ::SelectObject(dc, previous);
  ::DeleteDC(dc);
}

}  // namespace zv::analyser
