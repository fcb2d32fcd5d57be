// Glyph images and text extents of a DC's font: GetGlyphOutlineA with
// GGO_BITMAP and GetTextExtentPoint32A, from FreeType's one-bit rendering of
// the font that fontconfig finds for the DC's logical font.
#include <cstring>
#include <mutex>

#include "platform/base/strings.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/text.h"

namespace zv::gdi {
namespace {

// The DC's logical font (the default face at 12 points when it has none)
// and the resolution it is realised for; false for a DC that is not one.
bool DcLogFont(HDC hdc, LOGFONTW* lf, int* dpi) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), false;
  *dpi = 96;
  if (d->kind == Dc::Printer && d->print && d->print->driver && d->print->driver->gdiInfo.ulLogPixelsY)
    *dpi = int(d->print->driver->gdiInfo.ulLogPixelsY);
  std::memset(lf, 0, sizeof *lf);
  lf->lfHeight = -(*dpi * 12 / 72);
  lf->lfWeight = FW_NORMAL;
  const char16_t face[] = u"DejaVu Sans";
  std::memcpy(lf->lfFaceName, face, sizeof face);
  if (d->font)
    if (const Object* o = FindObject(d->font); o && o->kind == Object::Font && o->logFont) *lf = *o->logFont;
  return true;
}

std::shared_ptr<RealizedFont> DcFont(HDC hdc, UINT* codePage) {
  LOGFONTW lf;
  int dpi = 0;
  if (!DcLogFont(hdc, &lf, &dpi)) return nullptr;
  if (codePage) *codePage = lf.lfCharSet == SHIFTJIS_CHARSET ? 932 : CP_ACP;
  auto f = RealizeFont(lf, dpi);
  if (!f) Fail(ERROR_NOT_SUPPORTED);
  return f;
}

// The advance of a glyph in whole pixels.
LONG AdvancePixels(const RealizedFont& f, ULONG glyph) { return (f.Advance(glyph) + 32) >> 6; }

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

DWORD GetGlyphOutlineA(HDC hdc, UINT uChar, UINT fuFormat, GLYPHMETRICS* lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                       const MAT2* lpmat2) {
  if (!lpgm || (fuFormat != GGO_BITMAP && fuFormat != GGO_METRICS)) return Fail(ERROR_INVALID_PARAMETER), static_cast<DWORD>(GDI_ERROR);
  if (lpmat2 && !(lpmat2->eM11.value == 1 && lpmat2->eM11.fract == 0 && lpmat2->eM22.value == 1 &&
                  lpmat2->eM22.fract == 0 && lpmat2->eM12.value == 0 && lpmat2->eM12.fract == 0 &&
                  lpmat2->eM21.value == 0 && lpmat2->eM21.fract == 0))
    return Fail(ERROR_INVALID_PARAMETER), static_cast<DWORD>(GDI_ERROR);
  UINT cp = CP_ACP;
  auto font = DcFont(hdc, &cp);
  if (!font) return static_cast<DWORD>(GDI_ERROR);
  // The code as bytes of the code page (a lead byte in the high byte).
  char bytes[2];
  int n = 0;
  if (uChar > 0xFF) bytes[n++] = char((uChar >> 8) & 0xFF);
  bytes[n++] = char(uChar & 0xFF);
  if (uChar > 0xFFFF) return Fail(ERROR_INVALID_PARAMETER), static_cast<DWORD>(GDI_ERROR);
  const std::u16string text = zv::MbToU16(std::string_view(bytes, size_t(n)), cp);
  if (text.size() != 1) return Fail(ERROR_NO_UNICODE_TRANSLATION), static_cast<DWORD>(GDI_ERROR);
  const ULONG glyph = font->GlyphIndex(char32_t(text[0]));
  zv::ddi::GlyphImage img;
  if (!font->font || !font->font->source || !font->font->source->Image(glyph, &img))
    return Fail(ERROR_NOT_SUPPORTED), static_cast<DWORD>(GDI_ERROR);
  // No pixels (FreeType may render an empty outline as one clear pixel).
  bool empty = img.width <= 0 || img.height <= 0;
  if (!empty) {
    empty = true;
    for (BYTE b : img.rows) empty = empty && b == 0;
  }
  *lpgm = GLYPHMETRICS{};
  lpgm->gmBlackBoxX = empty ? 1 : UINT(img.width);
  lpgm->gmBlackBoxY = empty ? 1 : UINT(img.height);
  lpgm->gmptGlyphOrigin = POINT{img.origin.x, -img.origin.y};
  lpgm->gmCellIncX = SHORT((img.advance + 8) >> 4);
  lpgm->gmCellIncY = 0;
  if (fuFormat == GGO_METRICS || empty) return 0;
  const size_t stride = (size_t(img.width) + 31) / 32 * 4, packed = (size_t(img.width) + 7) / 8;
  const DWORD size = DWORD(stride * size_t(img.height));
  if (!pvBuffer || cjBuffer == 0) return size;
  if (cjBuffer < size) return Fail(ERROR_INSUFFICIENT_BUFFER), static_cast<DWORD>(GDI_ERROR);
  auto* out = static_cast<BYTE*>(pvBuffer);
  std::memset(out, 0, size);
  for (LONG y = 0; y < img.height; ++y) std::memcpy(out + size_t(y) * stride, img.rows.data() + size_t(y) * packed, packed);
  return size;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZE* psizl) {
  if (!psizl || c < 0 || (!lpString && c)) return Fail(ERROR_INVALID_PARAMETER);
  UINT cp = CP_ACP;
  {
    LOGFONTW lf;
    int dpi = 0;
    if (!DcLogFont(hdc, &lf, &dpi)) return FALSE;
    cp = lf.lfCharSet == SHIFTJIS_CHARSET ? 932 : CP_ACP;
  }
  return zv::TextExtent(hdc, zv::MbToU16(std::string_view(lpString ? lpString : "", size_t(c)), cp), psizl);
}

namespace zv {

bool TextExtent(HDC hdc, std::u16string_view text, SIZE* size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  auto font = DcFont(hdc, nullptr);
  if (!font) return false;
  LONG cx = 0;
  for (char16_t ch : text) cx += AdvancePixels(*font, font->GlyphIndex(char32_t(ch)));
  size->cx = cx;
  size->cy = font->ascentPixels + font->descentPixels;
  return true;
}

}  // namespace zv
