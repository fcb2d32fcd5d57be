// Builds without the font libraries (the 32-bit build): no font can be
// realised, so text calls on printer DCs fail with ERROR_NOT_SUPPORTED.
#include "platform/gdi/fontface.h"

namespace zv::gdi {

ULONG RealizedFont::GlyphIndex(char32_t) const { return 0; }
LONG RealizedFont::Advance(ULONG) const { return 0; }
bool RealizedFont::Turned(ULONG) const { return false; }
std::shared_ptr<const zv::ddi::GlyphImage> RealizedFont::GlyphImageOf(ULONG) const { return nullptr; }
size_t GlyphImageBytesKept() { return 0; }
bool RenderLoadedGlyph(FT_GlyphSlotRec_*, zv::ddi::GlyphImage*, bool) { return false; }
bool AddPrivateFontFile(const std::string&) { return false; }
std::vector<FontFamily> ListFontFamilies() { return {}; }
size_t RealizedFontsKept() { return 0; }
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW&, int, const float*) { return nullptr; }
std::shared_ptr<RealizedFont> RealizeFontFile(const std::string&, int, const LOGFONTW&, int) { return nullptr; }

}  // namespace zv::gdi
