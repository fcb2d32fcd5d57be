/*
 * Measures a font file with FreeType and writes two binary records from the result. ReadFont
 * scales the font's values to the master units of the resource and fills a FontData; BuildMetrics
 * and BuildDescription then combine that with the table values of the same FontResource. Both
 * builders write little-endian fields at fixed positions and fill in offsets once the position of
 * the target is known. ReadFont has to succeed first, since the builders take its numbers
 * unchecked.
 */
#include "tools/zvresgen/fontmetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

#include "tools/zvresgen/cp1252.h"

namespace zvresgen {

namespace {

// Font units to master units, rounded half away from zero.
int Scale(long v, int units, long upem) {
  // The factor 2 lets half a unit be added in whole numbers: 1 of 2 font units at 1 master unit
  // gives (2 + 2) / 4 = 1, and -1 gives -1. The 64-bit product avoids overflow where long has 32
  // bits.
  const long long n = static_cast<long long>(v) * units * 2;
  return static_cast<int>(n >= 0 ? (n + upem) / (2 * upem) : -((-n + upem) / (2 * upem)));
}

// Ties the FreeType instance to the lifetime of the static in ReadFont, so that one instance
// serves all calls.
struct Library {
  FT_Library lib = nullptr;
  Library() { FT_Init_FreeType(&lib); }
  ~Library() { FT_Done_FreeType(lib); }
};

}  // namespace

// Each sequence is the byte 0x1D, a number and its letters. For the italic Courier the numbers are
// 80;0 for the symbol set, then 0, 2, 1 and 0.
std::string SelectionCommand(const FontResource& r) {
  const std::string gs = "\x1D";
  return gs + std::to_string(r.symbolSet) + ";0ssF" + gs + std::to_string(r.spacing) + "spF" + gs +
         std::to_string(r.typeface) + "tfF" + gs + std::to_string(r.italic ? 1 : 0) + "stF" + gs +
         std::to_string(r.weightCode) + "weF";
}

// Pass a fresh FontData: widths are appended and maxWidth only grows, so old contents would
// remain. On failure the structure is left untouched.
bool ReadFont(const FontResource& r, const std::string& file, FontData& d, std::string& error) {
  static Library lib;
  FT_Face face = nullptr;
  if (!lib.lib || FT_New_Face(lib.lib, file.c_str(), 0, &face)) {
    error = "cannot read the font " + file;
    return false;
  }
  // Fonts without scalable outlines can report 0 units per em; the fallback keeps Scale from
  // dividing by zero.
  const long upem = face->units_per_EM ? face->units_per_EM : 1000;
  const int units = r.masterUnits;
  // Symbol faces: the font's own (symbol) encoding; others: Unicode through
  // code page 1252.
  bool mapped = false;
  if (r.charSet == 2) {
    // FT_Select_Charmap returns 0 on success, so the first encoding in this order that the font
    // offers is taken.
    for (FT_Encoding e : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_MS_SYMBOL, FT_ENCODING_ADOBE_STANDARD})
      if (!FT_Select_Charmap(face, e)) {
        mapped = true;
        break;
      }
  } else {
    mapped = !FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  }
  if (!mapped) {
    FT_Done_Face(face);
    error = "the font " + file + " has no usable character map";
    return false;
  }
  // Returns the width of a character code in font units. A code without a glyph keeps index 0 and
  // so gets the width of the font's missing-glyph shape.
  auto advance = [&](unsigned code) -> long {
    FT_UInt gi = 0;
    if (r.charSet == 2) {
      gi = FT_Get_Char_Index(face, code);
      // Microsoft symbol fonts usually place their characters in the private area from 0xF000, so
      // code 0x41 is tried again as 0xF041.
      if (!gi && face->charmap->encoding == FT_ENCODING_MS_SYMBOL) gi = FT_Get_Char_Index(face, 0xF000 + code);
    } else if (uint32_t u = Cp1252ToUnicode(code)) {
      gi = FT_Get_Char_Index(face, u);
    }
    FT_Fixed a = 0;
    // FT_LOAD_NO_SCALE returns font units, so no character size has to be set first. A failed
    // query counts as width 0.
    if (FT_Get_Advance(face, gi, FT_LOAD_NO_SCALE, &a)) a = 0;
    return a;
  };
  d.ascent = Scale(face->ascender, units, upem);
  // FreeType gives the descender as a negative number below the baseline; descent is kept
  // positive.
  d.descent = Scale(-face->descender, units, upem);
  // The height is the distance between baselines, so what ascent and descent leave of it is the
  // gap, never below 0.
  d.lineGap = std::max(0, Scale(face->height, units, upem) - d.ascent - d.descent);
  d.box[0] = Scale(face->bbox.xMin, units, upem);
  d.box[1] = Scale(face->bbox.yMax, units, upem);
  d.box[2] = Scale(face->bbox.xMax, units, upem);
  d.box[3] = Scale(face->bbox.yMin, units, upem);
  d.underlinePos = Scale(face->underline_position, units, upem);
  d.underlineSize = std::max(1, Scale(face->underline_thickness, units, upem));
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 table carries the two letter heights only from version 2; otherwise they are
  // estimated from the ascent.
  d.capHeight = os2 && os2->version >= 2 ? Scale(os2->sCapHeight, units, upem) : d.ascent * 7 / 10;
  d.xHeight = os2 && os2->version >= 2 ? Scale(os2->sxHeight, units, upem) : d.ascent / 2;
  if (r.variable()) {
    long sum = 0, count = 0;
    for (unsigned c = r.firstChar; c <= 255; ++c) {
      const int w = Scale(advance(c), units, upem);
      d.widths.push_back(w);
      d.maxWidth = std::max(d.maxWidth, w);
      // Zero widths are left out, and the sum serves only when the OS/2 table gives no average.
      if (c >= 32 && c < 127 && w > 0) sum += w, ++count;
    }
    // The list starts at firstChar, so the default character is found at the difference: 46 - 30 =
    // 16 for Arial.
    d.widths.push_back(d.widths[r.defaultChar - r.firstChar]);
    d.avgWidth = os2 && os2->xAvgCharWidth > 0 ? Scale(os2->xAvgCharWidth, units, upem)
                                                : static_cast<int>(count ? sum / count : 0);
  } else {
    d.avgWidth = d.maxWidth = r.pixWidth;
  }
  FT_Done_Face(face);
  return true;
}

// The order is fixed header, widths, extension, names, extended metrics, driver data and selection
// command. Offsets count from the start of the block.
Bytes BuildMetrics(const FontResource& r, const FontData& d) {
  Bytes b;
  b.u16(128);
  b.u16(r.points);
  b.u16(300);
  b.u16(300);
  b.u16(d.ascent);
  // The part of the cell height that exceeds the em: ascent 1854 and descent 434 at 2048 units
  // give 240.
  b.u16(std::max(0, d.ascent + d.descent - r.masterUnits));
  b.u16(d.lineGap);
  b.u8(r.italic ? 1 : 0);
  b.u8(0);
  b.u8(0);
  b.u8(0);
  b.u16(r.weight);
  b.u8(r.charSet);
  b.u8(0);
  b.u16(r.pixWidth);
  b.u16(r.masterUnits);
  b.u8(r.pitchFamily);
  b.u8(0);
  b.u16(d.avgWidth);
  b.u16(d.maxWidth);
  b.u8(r.firstChar);
  b.u8(255);
  // This and the space below are stored relative to firstChar: with 30 as the first code, "."
  // becomes 16 and the space 2.
  b.u8(r.defaultChar - r.firstChar);
  b.u8(32 - r.firstChar);
  b.u16(0);
  b.u16(0);
  // Remembers where the two name offsets lie, four bytes apart, because the names come after the
  // width table of variable length.
  const size_t devicePtr = b.size();
  b.u32(0);  // dfDevice
  b.u32(0);  // dfFace
  b.u32(0);
  b.u32(0);
  b.u16(0);
  if (r.variable())
    for (int w : d.widths) b.u16(w);
  const size_t ext = b.size();
  b.u32(32);
  b.u32(0);  // dfExtMetricsOffset
  b.u32(0);
  b.u32(0);
  b.u32(0);
  b.u32(0);
  b.u32(0);  // dfDriverInfo
  b.u32(0);
  b.put32(devicePtr, static_cast<uint32_t>(b.size()));
  b.str("VKX/Page");
  b.u8(0);
  b.put32(devicePtr + 4, static_cast<uint32_t>(b.size()));
  b.str(r.face);
  b.u8(0);
  b.align(2);
  b.put32(ext + 4, static_cast<uint32_t>(b.size()));
  // The first entry is the size of this table in bytes, 26 values of 2 bytes, and must follow any
  // change in their number.
  const int etm[26] = {52,
                       r.points,
                       0,
                       r.masterUnits,
                       8,
                       4200,
                       r.masterUnits,
                       d.capHeight,
                       d.xHeight,
                       d.ascent,
                       d.descent,
                       r.italic ? -120 : 0,
                       -d.xHeight / 2,
                       d.xHeight / 3,
                       r.masterUnits * 2 / 3,
                       r.masterUnits * 2 / 3,
                       -d.underlinePos,
                       d.underlineSize,
                       -d.underlinePos,
                       -d.underlinePos + 2 * d.underlineSize,
                       d.underlineSize,
                       d.underlineSize,
                       d.xHeight / 2,
                       d.underlineSize,
                       0,
                       0};
  // Negative values are stored as 16-bit two's complement, so -120 becomes 0xFF88.
  for (int v : etm) b.u16(static_cast<unsigned>(v) & 0xFFFF);
  b.align(4);
  b.put32(ext + 24, static_cast<uint32_t>(b.size()));
  // The 32 bytes declared first cover the fields up to the command. The command's offset lies 20
  // bytes in, behind ten 16-bit fields.
  const size_t info = b.size();
  b.u16(32);
  b.u16(256);
  b.u16(0);
  b.u16(0);
  b.u16(0);
  b.u16(0);
  b.u16(r.fontSim ? 1 : 0);  // sTransTab
  b.u16(static_cast<unsigned>(-d.underlinePos) & 0xFFFF);
  b.u16(static_cast<unsigned>(-d.underlinePos + 2 * d.underlineSize) & 0xFFFF);
  b.u16(0);
  b.u32(0);  // locdSelect
  b.u32(0xFFFFFFFFu);
  b.u16(0);
  b.u16(0);
  b.put32(info + 20, static_cast<uint32_t>(b.size()));
  const std::string cmd = SelectionCommand(r);
  b.u8(0);
  b.u8(0);
  b.u16(0);
  b.u16(static_cast<unsigned>(cmd.size()));
  b.str(cmd);
  return b;
}

// The first 184 bytes are fixed and are filled by absolute position; names and simulation data are
// appended behind them.
Bytes BuildDescription(const FontResource& r, const FontData& d) {
  Bytes b;
  b.zeros(184);
  const int family = r.pitchFamily & 0xF0;
  auto s16 = [&](size_t at, int v) { b.put16(at, static_cast<unsigned>(v) & 0xFFFF); };
  b.put32(4, 0);  // cjIfiExtra
  b.v[44] = static_cast<uint8_t>(r.charSet);
  // The low bits differ from pitchFamily, where bit 0 means variable pitch: here 2 is variable and
  // 1 fixed, so 0x21 becomes 0x22.
  b.v[45] = static_cast<uint8_t>(family | (r.variable() ? 2 : 1));
  b.put16(46, r.weight);
  b.put32(48, r.variable() ? 0x00082838u : 0x00483838u);
  b.put16(52, (r.italic ? 1u : 0u) | (r.bold ? 0x20u : 0u));
  b.put16(54, 2);
  s16(56, r.masterUnits);
  s16(58, 8);
  s16(60, d.ascent);
  s16(62, d.descent);
  s16(64, d.ascent);
  // This field and the one at 72 take the descent as a negative number, unlike the one at 62.
  s16(66, -d.descent);
  s16(68, d.lineGap);
  s16(70, d.ascent);
  s16(72, -d.descent);
  s16(74, d.lineGap);
  s16(76, d.avgWidth);
  s16(78, d.maxWidth);
  s16(80, d.capHeight);
  s16(82, d.xHeight);
  s16(84, r.masterUnits * 2 / 3);
  s16(86, r.masterUnits * 2 / 3);
  s16(88, 0);
  s16(90, -d.xHeight / 3);
  s16(92, r.masterUnits * 2 / 3);
  s16(94, r.masterUnits * 2 / 3);
  s16(96, 0);
  s16(98, d.xHeight / 2);
  s16(100, d.underlineSize);
  s16(102, d.underlinePos);
  s16(104, d.underlineSize);
  s16(106, d.xHeight / 2);
  b.v[108] = static_cast<uint8_t>(r.firstChar);
  b.v[109] = 255;
  b.v[110] = static_cast<uint8_t>(r.defaultChar);
  b.v[111] = 32;
  b.put16(112, 0);
  b.put16(114, 0xFFFF);
  // Absolute codes here, whereas BuildMetrics stores them relative to firstChar.
  b.put16(116, r.defaultChar);
  b.put16(118, 32);
  b.put32(120, 1);
  b.put32(124, 0);
  b.put32(128, 300);
  b.put32(132, 300);
  b.put32(136, 0);
  b.put32(140, 1);
  for (int i = 0; i < 4; ++i) b.put32(144 + 4 * i, static_cast<uint32_t>(d.box[i]));
  b.v[160] = 'U';
  b.v[161] = 'n';
  b.v[162] = 'k';
  b.v[163] = 'n';
  // Strings: family and face name share one; the style name is empty.
  const size_t faceAt = b.size();
  b.wstr(r.face);
  b.put32(8, static_cast<uint32_t>(faceAt));
  // Points at the terminating zero of the face name, which reads as an empty string. "Arial" fills
  // bytes 184 to 195, so the offset is 194.
  b.put32(12, static_cast<uint32_t>(b.size() - 2));
  b.put32(16, static_cast<uint32_t>(faceAt));
  b.put32(20, static_cast<uint32_t>(b.size()));
  b.wstr("VKX/Page " + r.face);
  b.align(4);
  if (r.fontSim) {
    // The three offsets below count from here. They take 12 bytes and each record 20, so the
    // records start at 12 and 32.
    const size_t sim = b.size();
    b.put32(24, static_cast<uint32_t>(sim));
    b.u32(0);   // no bold simulation
    b.u32(12);  // italic
    b.u32(32);  // bold italic
    for (int boldItalic = 0; boldItalic < 2; ++boldItalic) {
      b.u8(0);
      b.u8(0);
      b.u8(0);
      b.u8(boldItalic ? 8 : 6);  // weight class
      b.u16(boldItalic ? 700 : r.weight);
      b.u16(boldItalic ? 0x21 : 0x01);
      b.u16(d.avgWidth);
      b.u16(d.maxWidth);
      b.u32(1);  // caret slant
      b.u32(4);
    }
  }
  // The total size is known only after the last append, so it is written last.
  b.put32(0, static_cast<uint32_t>(b.size()));
  return b;
}

}  // namespace zvresgen
