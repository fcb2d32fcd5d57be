// Device-font text: substitution checks, text runs, advance widths and the
// escapement of a font transform.
#include "render/zvrender/devtext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/stream_sink.h"
#include "render/zvrender/text.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

// Chooses printer fonts to stand in for TrueType fonts, writes text drawn with printer fonts to
// the output stream, and reports the advance widths of those fonts. The printer fonts are the
// entries held in the RenderPDEV, numbered from 1 so that 0 can mean none. FindDeviceFont picks an
// entry by family name and style, while separate checks tell whether a string's characters have
// codes in such a font. WriteTextRun gathers cell size, angle, offset and glyph codes into one
// TextSpec and writes nothing until that is complete; the colour record then goes out ahead of the
// run. QueryAdvanceWidths works apart from this path but measures through the same transform
// helpers.
constexpr ULONG kDevTextNotSolid = 0xFFFFFFFF;
constexpr WORD kDevTextMetricsType = 517;
constexpr size_t kWidthTableOffset = 58;  // word 29

// These are the Windows charsets Shift-JIS, Hangul, GB2312 and Big5, whose characters take one or
// two bytes.
bool DbcsCharSet(BYTE cs) { return cs == 128 || cs == 129 || cs == 134 || cs == 136; }

// Device codes 128-159 of the device character table; the others stand for
// themselves.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A vector through the transform: XF_LTOFX gives 28.4, XF_LTOL whole units.
bool Apply(XFORMOBJ* pxo, ULONG mode, LONG x, LONG y, POINTL* out) {
  POINTL in{x, y};
  return XFORMOBJ_bApplyXform(pxo, mode, 1, &in, out) != FALSE;
}

// The length of a transformed vector rounded up to whole pixels.
LONG PixelLength(XFORMOBJ* pxo, LONG x, LONG y, bool* ok) {
  // ok is only ever cleared here, so a caller can set it to true once, measure several vectors and
  // test it at the end. The sum is in sixteenths of a pixel: a length of 50 (3.125 pixels) gives
  // (50 + 15) >> 4 = 4.
  POINTL v{};
  if (!Apply(pxo, XF_LTOFX, x, y, &v)) {
    *ok = false;
    return 0;
  }
  return LONG((int64_t(IntHypot(v.x, v.y)) + 15) >> 4);
}

// One character is taken per glyph. Without a source string the result is empty, and WriteTextRun
// then treats each character as 0.
std::u16string Text(STROBJ* pstro) {
  if (!pstro || !pstro->pwszOrg) return {};
  return std::u16string(pstro->pwszOrg, pstro->cGlyphs);
}

// The character in the ANSI code page: one or two bytes (first in the low
// byte) and the count, 0 when it does not convert.
int AnsiBytes(WCHAR c, BYTE out[2], bool* defaulted) {
  char buf[4] = {};
  BOOL used = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, buf, sizeof buf, nullptr, &used);
  if (defaulted) *defaulted = used != FALSE;
  // A record's glyph code holds 16 bits, so a character that needs three or four bytes counts as
  // not converting.
  if (n < 1 || n > 2) return 0;
  out[0] = BYTE(buf[0]);
  out[1] = n > 1 ? BYTE(buf[1]) : 0;
  return n;
}

}  // namespace

const IFIMETRICS* DeviceFontIfi(const DeviceFontEntry& e) {
  // The size is tested before cjThis is read, and cjThis must then fit the table, because callers
  // use it as the limit for further reads of the description.
  if (!e.widthTable || e.widthTableSize < sizeof(IFIMETRICS)) return nullptr;
  const auto* ifi = static_cast<const IFIMETRICS*>(static_cast<void*>(e.widthTable));
  if (ifi->cjThis < sizeof(IFIMETRICS) || ifi->cjThis > e.widthTableSize) return nullptr;
  return ifi;
}

LONG DeviceFontSelector(const DeviceFontEntry& e) {
  // The vertical bit is the sign bit, so later code recognises a vertical font by selector < 0.
  return LONG(DWORD(e.fontId) | (e.vertical ? 0x80000000u : 0));
}

// Lower is better, and only styles that the device face lacks add to the score. A missing italic
// (32) outweighs everything else together (2 + 16 + 1 = 19). For a bold italic request, an italic
// face without simulations scores 2 + 16 + 1 = 19, and a bold one 32 + 2 + 1 = 35.
int DeviceFontStyleScore(const IFIMETRICS* tt, const IFIMETRICS* dev, const FONTSIM* sim, FONTOBJ* pfo) {
  if (tt->jWinCharSet != dev->jWinCharSet) return 0xFFFF;
  const bool italic = (pfo && (pfo->flFontType & FO_SIM_ITALIC)) || (tt->fsSelection & FM_SEL_ITALIC);
  const bool bold = (pfo && (pfo->flFontType & FO_SIM_BOLD)) || (tt->fsSelection & FM_SEL_BOLD);
  int score = 0;
  if (italic && !(dev->fsSelection & FM_SEL_ITALIC)) score += 32;
  if (italic && (!sim || sim->dpItalic == 0)) score += 2;
  if (bold && !(dev->fsSelection & FM_SEL_BOLD)) score += 16;
  if (bold && (!sim || sim->dpBold == 0)) score += 1;
  return score;
}

int FindDeviceFont(RenderPDEV* p, FONTOBJ* pfo) {
  const IFIMETRICS* tt = FONTOBJ_pifi(pfo);
  if (!tt) return 0;
  std::u16string name = zv::ddi::IfiFamilyName(tt, tt->cjThis);
  // A leading @ marks the vertical form of a family. It is stripped because entries carry the
  // plain name and flag the vertical form separately.
  const bool vertical = !name.empty() && name[0] == u'@';
  if (vertical) name.erase(0, 1);
  if (name.empty()) return 0;
  int best = 0, bestScore = 0;
  const DWORD count = std::min<DWORD>(p->fonts.count, kMaxDeviceFonts);
  for (DWORD i = 0; i < count; ++i) {
    const DeviceFontEntry& e = p->fonts.entries[i];
    if ((e.vertical != 0) != vertical) continue;
    // The name may fill all 32 characters without a terminator, so the scan is bounded.
    size_t n = 0;
    while (n < 32 && e.faceName[n]) ++n;
    if (std::u16string(e.faceName, n) != name) continue;
    const IFIMETRICS* dev = DeviceFontIfi(e);
    // A matching entry without a whole description ends the search with no font; later entries are
    // not tried.
    if (!dev) return 0;
    const int score = DeviceFontStyleScore(tt, dev, zv::ddi::IfiFontSim(dev, dev->cjThis), pfo);
    // While best is 0 the first match is taken whatever its score. Later ones need a strictly
    // lower score, so a tie stays with the lower index.
    if (best == 0 || score < bestScore) {
      best = int(i) + 1;
      bestScore = score;
    }
  }
  return best;
}

bool HasUserDefinedChars(const WCHAR* text, size_t length) {
  if (!text || length == 0) return false;
  // Characters that do not convert become spaces, which can never be taken for lead bytes below.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, int(length), nullptr, 0, " ", nullptr);
  if (n <= 0) return false;
  std::vector<char> b(static_cast<size_t>(n));
  if (WideCharToMultiByte(CP_ACP, 0, text, int(length), b.data(), n, " ", nullptr) != n) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    const BYTE c = BYTE(b[i]);
    // These are the Shift-JIS lead byte ranges; leads from 0xF0 up hold the user-defined
    // characters. Bytes F0 40 therefore return true.
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead) continue;
    if (i + 1 >= b.size()) break;
    const BYTE t = BYTE(b[i + 1]);
    if (c >= 0xF0 && t > 0x3F) return true;
    // Skips the trail byte so that it is not read as a lead: in 82 F0 the F0 belongs to the first
    // character.
    ++i;
  }
  return false;
}

int DeviceCharCode(WCHAR c) {
  // The range 128-159 is left to the table: U+2019 is entry 18 and gives 146, while U+0080 is not
  // in the table and gives 0.
  if (c >= 32 && c <= 255 && !(c >= 128 && c <= 159)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 128 + i;
  return 0;
}

int DeviceFontCanShow(STROBJ* pstro, FONTOBJ* pfo) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  if (!ifi || !pstro) return 0;
  const std::u16string text = Text(pstro);
  if (text.empty()) return 0;
  if (DbcsCharSet(ifi->jWinCharSet)) {
    for (WCHAR c : text) {
      BYTE b[2];
      bool defaulted = false;
      const int n = AnsiBytes(c, b, &defaulted);
      if (n == 0) return 0;
      // A lone question mark is also what a failed conversion yields, so it counts only when the
      // character, less the font's bias, really is 0x3F.
      if (n == 1 && b[0] == '?' && LONG(c) - ifi->lCharBias != 0x3F) return 0;
    }
    return 1;
  }
  // The whole string must pass either as it stands or with the bias taken off each character. With
  // a bias of 0xF000, U+F041 passes as 0x41, but a string mixing it with a plain A fails both
  // ways.
  if (std::all_of(text.begin(), text.end(), [](WCHAR c) { return DeviceCharCode(c) != 0; })) return 1;
  for (WCHAR c : text) {
    const LONG v = LONG(c) - ifi->lCharBias;
    if (v < 0 || v > 0xFFFF || DeviceCharCode(WCHAR(v)) == 0) return 0;
  }
  return 1;
}

int EscapementTenths(XFORMOBJ* pxo) {
  POINTL v{};
  // A long vector keeps the direction precise after rounding to whole units. A transform that
  // fails counts as unrotated.
  if (!Apply(pxo, XF_LTOL, 10000, 0, &v)) return 0;
  // Vectors along an axis are answered exactly, which also keeps zero out of the quadrant tests
  // below.
  if (v.y == 0) return v.x >= 0 ? 0 : 1800;
  if (v.x == 0) return v.y < 0 ? 900 : 2700;
  // Counter-clockwise with device y pointing down.
  const double x = v.x, y = -double(v.y);
  const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  constexpr double kHalfPi = 1.570795, kPi = 3.14159;
  // The arctangent of z in 0..1 by an eight-term continued fraction.
  auto atanCf = [](double z) {
    const double z2 = z * z;
    double t = 15.0;
    for (int k = 7; k >= 1; --k) t = (2 * k - 1) + double(k) * k * z2 / t;
    return z / t;
  };
  // Dividing the shorter side by the longer keeps the argument within 0..1; steeper angles use the
  // complement.
  const double a = ay <= ax ? atanCf(ay / ax) : kHalfPi - atanCf(ax / ay);
  double degrees = a * 180.0 / kPi;
  // The angle so far lies in the first quadrant and is now moved to its own. A vector of (-6000,
  // -8000) gives 53.13, then 126.87 degrees, and truncates to 1268 tenths.
  if (x < 0 && y > 0) degrees = 180.0 - degrees;
  else if (x < 0 && y < 0) degrees = 180.0 + degrees;
  else if (x > 0 && y < 0) degrees = 360.0 - degrees;
  int tenths = int(degrees * 10.0);
  if (tenths < 0) tenths = 0;
  if (tenths > 3599) tenths = 3599;
  return tenths;
}

POINTL DeviceFontBaselineOffset(RenderPDEV* p, LONG selector, XFORMOBJ* pxo, const IFIMETRICS* tt,
                                const IFIMETRICS* dev) {
  const bool correct = (p->renderFlags & kFlagBaselineCorrection) != 0;
  auto corrected = [](const IFIMETRICS* f) {
    // Scales the font height by 144/1168, with half the divisor added for rounding: a height of
    // 1168 gives 144.
    return LONG((int64_t(f->fwdWinAscender) + f->fwdWinDescender) * 144 + 584) / 1168;
  };
  POINTL v{0, 0};
  // The offset is built in font units and turned into device units by the transform at the end.
  // For a vertical font with ascender 880, descender 120, average width 500 and em 1000, the
  // TrueType case gives x = 2 * 1000 * 500 / 1000 = 1000 and y = 120.
  if (selector < 0) {
    if (tt) {
      v.x = tt->fwdUnitsPerEm
                ? LONG(2 * (int64_t(tt->fwdWinAscender) + tt->fwdWinDescender) * tt->fwdAveCharWidth /
                       tt->fwdUnitsPerEm)
                : 0;
      v.y = tt->fwdWinDescender;
    } else {
      v.x = dev->fwdUnitsPerEm
                ? LONG(2 * int64_t(dev->fwdWinAscender) * dev->fwdAveCharWidth / dev->fwdUnitsPerEm)
                : 0;
      v.y = correct ? LONG(((int64_t(dev->fwdWinAscender) + dev->fwdWinDescender) * 144 + 584) / 1168) : 0;
    }
  } else if (tt && DbcsCharSet(tt->jWinCharSet)) {
    // Makes up for differing descenders: 200 in the TrueType font and 120 in the device font give
    // 80.
    v = {0, LONG(tt->fwdWinDescender) - dev->fwdWinDescender};
  } else if (!tt && DbcsCharSet(dev->jWinCharSet) && correct) {
    v = {0, corrected(dev)};
  } else {
    return POINTL{0, 0};
  }
  POINTL out{0, 0};
  if (!Apply(pxo, XF_LTOL, v.x, v.y, &out)) return POINTL{0, 0};
  return out;
}

BOOL WriteTextRun(RenderPDEV* p, LONG selector, FONTOBJ* pfo, STROBJ* pstro, XFORMOBJ* pxo, RECTL* prclExtra,
                  RECTL* prclOpaque, BRUSHOBJ* fore, BRUSHOBJ* opaque, const IFIMETRICS* dev,
                  const IFIMETRICS* tt) {
  if (!dev || !pstro || pstro->cGlyphs == 0) return FALSE;
  const RECTL& bk = pstro->rclBkGround;
  ss::TextSpec t;
  t.background = {bk.left, bk.top, bk.right, bk.bottom};
  // 2.
  const bool centring = tt && (tt->jWinPitchAndFamily & 0x03) == VARIABLE_PITCH && DbcsCharSet(tt->jWinCharSet);
  // 3. The cell.
  const IFIMETRICS* cellFont = tt ? tt : dev;
  bool ok = true;
  POINTL wv{};
  if (!Apply(pxo, XF_LTOFX, cellFont->fwdAveCharWidth, 0, &wv)) ok = false;
  int64_t w = IntHypot(wv.x, wv.y);
  // The cell is a full-width one, twice the average width. Doubling before rounding avoids an
  // extra pixel: 84 sixteenths give (168 + 15) >> 4 = 11, not 2 * 6 = 12.
  if (DbcsCharSet(cellFont->jWinCharSet)) w *= 2;
  t.cellWidth = int32_t((w + 15) >> 4);
  t.cellHeight = PixelLength(pxo, 0, cellFont->fwdUnitsPerEm, &ok);
  if (!ok) return FALSE;
  // 5.-7.
  // The record's selector is 16 bits: the font id with the sign of a
  // vertical entry's selector.
  t.fontSelector = int16_t(uint16_t((selector & 0x7FFF) | (selector < 0 ? 0x8000 : 0)));
  t.fontFlags = uint8_t(((pfo->flFontType & FO_SIM_ITALIC) ? 0x01 : 0) | ((pfo->flFontType & FO_SIM_BOLD) ? 0x02 : 0) |
                        (selector < 0 ? 0x04 : 0));
  t.escapement = uint16_t(EscapementTenths(pxo));
  if (prclExtra)
    for (size_t i = 0; i < 64; ++i) {
      const RECTL& r = prclExtra[i];
      // An all-zero rectangle ends the list, and at most 64 are read.
      if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
      t.bars.push_back({r.left, r.top, r.right, r.bottom});
    }
  if (prclOpaque) {
    t.opaque = ss::Rect{prclOpaque->left, prclOpaque->top, prclOpaque->right, prclOpaque->bottom};
    t.opaqueColor = opaque && opaque->iSolidColor != kDevTextNotSolid ? ToRecordColour(p, opaque->iSolidColor) : 0;
  }
  // 8. Glyphs.
  const POINTL offset = DeviceFontBaselineOffset(p, selector, pxo, tt, dev);
  t.glyphOffset = {offset.x, offset.y};
  // With a constant increment, positions are computed from the first glyph instead of read: a
  // start of 100 and an increment of 12 put glyph 3 at 136. The sum is made in 64 bits and
  // clamped.
  const bool fixed = pstro->ulCharInc != 0 && (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT);
  const bool vertical = (pstro->flAccel & SO_VERTICAL) != 0;
  const std::u16string text = Text(pstro);
  size_t index = 0;
  POINTL first{};
  auto add = [&](const GLYPHPOS& g) -> bool {
    POINTL pos = g.ptl;
    if (index == 0) first = g.ptl;
    if (fixed) {
      pos = first;
      const int64_t step = int64_t(pstro->ulCharInc) * int64_t(index);
      if (vertical) pos.y = LONG(std::clamp<int64_t>(first.y + step, INT32_MIN, INT32_MAX));
      else pos.x = LONG(std::clamp<int64_t>(first.x + step, INT32_MIN, INT32_MAX));
    }
    uint16_t code = 0x2E;
    int bytes = 1;
    const WCHAR c = index < text.size() ? text[index] : WCHAR(0);
    // For a device font the glyph handle already carries the code; a substituted font needs its
    // characters converted.
    if (!tt) {
      code = uint16_t(g.hg & 0xFFFF);
    } else if (DbcsCharSet(tt->jWinCharSet)) {
      BYTE b[2] = {0x2E, 0};
      bytes = AnsiBytes(c, b, nullptr);
      if (bytes == 0) {
        bytes = 1;
        b[0] = ' ';
      }
      code = uint16_t(b[0] | (b[1] << 8));
    } else {
      int dc = DeviceCharCode(c);
      if (!dc) {
        const LONG v = LONG(c) - tt->lCharBias;
        if (v >= 0 && v <= 0xFFFF) dc = DeviceCharCode(WCHAR(v));
      }
      code = uint16_t(dc ? dc : 0x2E);
    }
    // Centres the glyph's bitmap in its cell, replacing the position along one axis. With ptl.x
    // 100, origin 2, bitmap width 12 and cell width 20, a two-byte character lands at 100 + 2 + 6
    // - 10 = 98. A one-byte character has half a cell, so a quarter is subtracted, giving 103. A
    // glyph without a bitmap fails the whole run.
    if (centring) {
      HGLYPH hg = g.hg;
      GLYPHDATA* gd = nullptr;
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd || !gd->gdf.pgb)
        return false;
      const GLYPHBITS* gb = gd->gdf.pgb;
      if (selector < 0)
        pos.y = g.ptl.y + gb->ptlOrigin.y + gb->sizlBitmap.cy / 2 - (bytes > 1 ? t.cellHeight / 2 : t.cellHeight / 4);
      else
        pos.x = g.ptl.x + gb->ptlOrigin.x + gb->sizlBitmap.cx / 2 - (bytes > 1 ? t.cellWidth / 2 : t.cellWidth / 4);
    }
    t.glyphs.push_back({code, {pos.x, pos.y}});
    ++index;
    return true;
  };
  if (pstro->pgp) {
    for (ULONG i = 0; i < pstro->cGlyphs; ++i)
      if (!add(pstro->pgp[i])) return FALSE;
  } else {
    // Without a ready glyph array the glyphs come in batches; index and first carry on across
    // them, so positions and characters stay in step.
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
      ULONG n = 0;
      GLYPHPOS* gp = nullptr;
      more = STROBJ_bEnum(pstro, &n, &gp);
      if (n == 0 || !gp) break;
      for (ULONG i = 0; i < n; ++i)
        if (!add(gp[i])) return FALSE;
    } while (more);
  }
  if (t.glyphs.empty()) return FALSE;
  // 4. The colour, then the run.
  if (!WriteTextColorRecord(p, TextColour(p, fore))) return FALSE;
  StreamSink sink(p->stream);
  ss::SpoolStreamWriter writer(&sink);
  return writer.Text(t) ? TRUE : FALSE;
}

bool ReadTableWidth(const BYTE* res, size_t size, const IFIMETRICS& ifi, HGLYPH hg, WORD* word) {
  // With chFirstChar 32, handle 65 has index 33 and its word lies at 58 + 66 = 124. The offset is
  // checked in 64 bits before the read, so a default character below the first one is refused as
  // well.
  const int64_t index = (hg >= ifi.chFirstChar && hg <= ifi.chLastChar) ? int64_t(hg) - ifi.chFirstChar
                                                                          : int64_t(ifi.chDefaultChar) - ifi.chFirstChar;
  const int64_t at = int64_t(kWidthTableOffset) + 2 * index;
  if (!res || index < 0 || at + 2 > int64_t(size)) return false;
  *word = WORD(res[at] | (res[at + 1] << 8));
  return true;
}

BOOL QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  auto* p = reinterpret_cast<RenderPDEV*>(dhpdev);
  if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) return Refuse(ERROR_INVALID_PARAMETER);
  // The two modes report failure differently, so every later failure returns through this value.
  const BOOL failed = iMode == QAW_GETWIDTHS ? FALSE : BOOL(DDI_ERROR);
  auto fail = [&](DWORD error) {
    if (error) SetLastError(error);
    return failed;
  };
  if (cGlyphs == 0) return TRUE;
  if (!p || !pfo || !phg || !pvWidths) return fail(ERROR_INVALID_PARAMETER);
  if (pfo->iFace < 1 || pfo->iFace > std::min<DWORD>(p->fonts.count, kMaxDeviceFonts))
    return fail(ERROR_INVALID_PARAMETER);
  const DeviceFontEntry& e = p->fonts.entries[pfo->iFace - 1];
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  if (!ifi) ifi = DeviceFontIfi(e);
  if (!ifi) return fail(ERROR_INVALID_PARAMETER);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!pxo) return fail(0);
  // 3. A description without an aspect or em size is damaged.
  if (ifi->ptlAspect.y <= 0 || ifi->fwdUnitsPerEm <= 0) return fail(ERROR_INVALID_DATA);
  const int64_t ydpi = p->page.resolutionY;
  // The entry's height and the font's lowest size, scaled to the page's vertical resolution, bound
  // the sizes used below.
  const int64_t largest = ydpi * e.height / ifi->ptlAspect.y;
  const int64_t smallest = ydpi * ifi->fwdLowestPPEm / ifi->ptlAspect.y;
  auto* out = static_cast<uint16_t*>(pvWidths);
  bool ok = true;
  if (ifi->jWinPitchAndFamily & VARIABLE_PITCH) {
    // 4. The width table of the metrics resource, every index checked.
    DWORD size = 0;
    HGLOBAL table = CopyResourceData(p->resourceModule, e.fontId, kDevTextMetricsType, &size);
    if (!table) return fail(0);
    const BYTE* res = static_cast<const BYTE*>(static_cast<void*>(table));
    int64_t m = PixelLength(pxo, 0, ifi->fwdUnitsPerEm, &ok);
    m = std::min(std::max(m, smallest), largest);
    for (ULONG i = 0; ok && i < cGlyphs; ++i) {
      WORD word = 0;
      if (!ReadTableWidth(res, size, *ifi, phg[i], &word)) {
        ok = false;
        break;
      }
      // Widths are returned in 28.4: an em of 50 pixels, a word of 500 and 1000 units per em give
      // 25 pixels, stored as 400.
      out[i] = uint16_t((m * word / ifi->fwdUnitsPerEm) << 4);
    }
    // The table is this function's own copy, so it is freed before either return.
    GlobalFree(table);
    if (!ok) return fail(ERROR_INVALID_DATA);
    return TRUE;
  }
  // 5. Fixed pitch.
  int64_t full = PixelLength(pxo, ifi->fwdMaxCharInc, 0, &ok);
  // Rounds the full width down to an even number of pixels, 25 to 24, so that it divides into two
  // equal halves.
  full &= ~int64_t{1};
  full = std::min(full, largest);
  int64_t half = PixelLength(pxo, ifi->fwdMaxCharInc / 2, 0, &ok);
  half = std::max(half, smallest);
  if (!ok) return fail(0);
  const bool dbcs = p->charSet != 0 && ifi->jWinCharSet == p->charSet;
  for (ULONG i = 0; i < cGlyphs; ++i) {
    // In a font of the printer's own charset, handles above 255 are full-width characters and the
    // rest take half. In other fonts every glyph gets the half width, capped at the largest size.
    const int64_t v = dbcs ? (phg[i] > 255 ? full : half) : std::min(largest, half);
    out[i] = uint16_t(v << 4);
  }
  return TRUE;
}

}  // namespace zvrender
