/*
 * Maps a printer font number to a logical font by way of one constant table. Creation looks the
 * number up, copies the entry's face and attribute bytes into the caller's cleared structure, and
 * passes that to the graphics interface. The table is read-only and lookups keep no state, so
 * calls need no order.
 */
#include "ui/analyser/printer_font.h"

#include <cstring>
#include <string>

namespace zv::analyser {

namespace {

// "ＭＳ ゴシック" and "ＭＳ 明朝", full-width Latin letters.
constexpr const char16_t* kGothic = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";
constexpr const char16_t* kMincho = u"\uFF2D\uFF33 \u660E\u671D";

// Attributes belong to the number, not the face: 10 and 76 share kMincho but end in 0x11 and 0x31.
constexpr PrinterFontEntry kTable[] = {
    {0, u"Roman", 0, 1, 2, 1, 0x31},
    {1, u"Microsoft Sans Serif", 0, 3, 2, 1, 0x22},
    {2, u"Courier New", 0, 3, 2, 1, 0x31},
    {9, kGothic, 128, 3, 2, 1, 0x31},
    {10, kMincho, 128, 3, 2, 1, 0x11},
    {17, u"Symbol", 2, 3, 2, 1, 0x12},
    {25, u"Times New Roman", 0, 3, 2, 1, 0x12},
    {26, u"Arial", 0, 3, 2, 1, 0x22},
    {27, u"Wingdings", 2, 3, 2, 1, 0x02},
    {42, u"Courier New", 0, 3, 2, 1, 0x31},
    {43, u"Symbol", 2, 3, 2, 1, 0x12},
    {66, kGothic, 128, 3, 2, 1, 0x31},
    {67, kGothic, 128, 3, 2, 1, 0x31},
    {76, kMincho, 128, 3, 2, 1, 0x31},
    {77, kGothic, 128, 3, 2, 1, 0x31},
    {322, kGothic, 128, 3, 2, 1, 0x31},
    {325, kGothic, 128, 3, 2, 1, 0x31},
};

}  // namespace

const PrinterFontEntry* PrinterFonts(size_t* count) {
  if (count) *count = std::size(kTable);
  return kTable;
}

const PrinterFontEntry* FindPrinterFont(int32_t number) {
  for (const auto& e : kTable)
    if (e.number == number) return &e;
  return nullptr;
}

HFONT CreatePrinterFont(LOGFONTW& lf, int32_t number, int32_t /*width*/, int32_t height, int32_t /*slope*/,
                        int32_t /*angle*/, bool bold, bool italic, bool vertical) {
  std::memset(&lf, 0, sizeof lf);
  // Negative heights ask for character height, not cell height: 40 becomes -40. INT32_MIN has no
  // positive counterpart, so negating it would overflow.
  lf.lfHeight = height == INT32_MIN ? INT32_MAX : -height;
  lf.lfWeight = bold ? FW_BOLD : FW_DONTCARE;
  lf.lfItalic = italic ? 1 : 0;
  // An unknown number gets no "@" either, even when vertical.
  if (const PrinterFontEntry* e = FindPrinterFont(number)) {
    std::u16string face = vertical ? u"@" : u"";
    face += e->face;
    // The "@" counts towards the limit; the last element stays zero from the memset and ends the
    // name.
    if (face.size() > LF_FACESIZE - 1) face.resize(LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.data(), face.size() * sizeof(char16_t));
    lf.lfCharSet = e->charSet;
    lf.lfOutPrecision = e->outPrecision;
    lf.lfClipPrecision = e->clipPrecision;
    lf.lfQuality = e->quality;
    lf.lfPitchAndFamily = e->pitchAndFamily;
  }
  return ::CreateFontIndirectW(&lf);
}

}  // namespace zv::analyser
