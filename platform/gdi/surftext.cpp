// Text on window and memory surfaces through the measurer in use, the face
// table, DrawTextW and FrameRect.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/surfclip.h"

namespace zv {
namespace {

// The measurer in use as an int, shared by the whole process. A value of -1 means none has been
// chosen yet, so a kind must never have a negative value.
std::atomic<int> gKind{-1};

}  // namespace

// The first call settles the kind from ZV_TEXT_METRICS and stores it; later calls only load it. A
// missing or unrecognised word leaves Fonts, because the parser writes its result only on a match.
TextMetricsKind TextMetricsInUse() {
  int k = gKind.load();
  if (k < 0) {
    TextMetricsKind parsed = TextMetricsKind::Fonts;
    if (const char* e = std::getenv("ZV_TEXT_METRICS")) ParseTextMetricsKind(e, &parsed);
    k = int(parsed);
    gKind.store(k);
  }
  return TextMetricsKind(k);
}

// Called before the first TextMetricsInUse, this keeps the environment variable from being read,
// since the stored value is no longer negative.
void SetTextMetricsKind(TextMetricsKind kind) { gKind.store(int(kind)); }

// Matches the whole word with its case. On false, *kind keeps what the caller put there, and
// TextMetricsInUse relies on that for its default.
bool ParseTextMetricsKind(std::string_view word, TextMetricsKind* kind) {
  if (word == "fixed") return *kind = TextMetricsKind::Fixed, true;
  if (word == "fonts") return *kind = TextMetricsKind::Fonts, true;
  return false;
}

// An empty name and the dialog faces become DejaVu Sans; any other name comes back unchanged,
// whether or not such a font exists.
std::u16string InstalledFaceName(std::u16string_view face) {
  static const char16_t* const dialogFaces[] = {u"MS Shell Dlg", u"MS Shell Dlg 2", u"MS Sans Serif",
                                                u"Microsoft Sans Serif", u"Tahoma", u"Segoe UI",
                                                u"MS UI Gothic", u"System"};
  if (face.empty()) return u"DejaVu Sans";
  for (const char16_t* f : dialogFaces) {
    const std::u16string_view n(f);
    // The sizes are compared first because std::equal reads as many characters from face as n has.
    if (n.size() == face.size() &&
        std::equal(n.begin(), n.end(), face.begin(), [](char16_t a, char16_t b) {
          // Folds only A to Z, so the result does not depend on the locale.
          auto lo = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
          return lo(a) == lo(b);
        }))
      return u"DejaVu Sans";
  }
  return std::u16string(face);
}

}  // namespace zv

namespace zv::gdi {
namespace {

// A font as the measurer sees it.
struct Measure {
  // When this is false, font is set and supplies the advances and glyphs; when it is true, font is
  // null and everything is derived from cell.
  bool fixed = true;
  LONG cell = 16;  // fixed: cell height
  std::shared_ptr<RealizedFont> font;
  LONG ascent = 0, descent = 0;
  bool underline = false;
};

// The font for a DC with no usable font selected. 8 points are 8 * 96 / 72 = 10.67 pixels, hence
// 11; the negative sign asks for a character height. The copy of 13 units is the 12 characters of
// the name and its terminator.
LOGFONTW GuiFont() {
  LOGFONTW lf{};
  lf.lfHeight = -11;  // 8 points at 96 dots per inch
  lf.lfWeight = FW_NORMAL;
  std::memcpy(lf.lfFaceName, u"MS Shell Dlg", 13 * 2);
  return lf;
}

// Tells which UTF-16 units take two half cells in the fixed measure, mainly the East Asian blocks.
// Realised fonts do not use it, as they have advances of their own.
bool Wide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// The fixed measure is filled in first and replaced only if a font can be realised, so a failed
// realisation still leaves a usable result.
Measure MeasureFor(const LOGFONTW& given) {
  Measure m;
  LOGFONTW lf = given;
  m.underline = lf.lfUnderline != 0;
  // The fixed measure takes the height's magnitude whichever sign it has, and 16 for zero. A
  // height of -11 gives a cell of 11, a descent of 11 / 5 = 2 and an ascent of 9; ascent and
  // descent add up to the cell.
  LONG h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight : 16;
  m.cell = std::max<LONG>(h, 1);
  m.ascent = m.cell - m.cell / 5;
  m.descent = m.cell / 5;
  if (zv::TextMetricsInUse() == zv::TextMetricsKind::Fonts) {
    // The name may fill the array without a terminator, so the scan is bounded by LF_FACESIZE.
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    const std::u16string face = zv::InstalledFaceName(std::u16string_view(lf.lfFaceName, n));
    // Clearing the whole array and then copying at most LF_FACESIZE - 1 units keeps the name
    // terminated and leaves nothing of a longer old name behind it.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * 2);
    if (auto f = RealizeFont(lf, 96)) {
      m.fixed = false;
      m.font = f;
      m.ascent = f->ascentPixels;
      m.descent = f->descentPixels;
      m.cell = m.ascent + m.descent;
    }
  }
  return m;
}

// The measure of the DC's font (the caller holds the lock).
bool DcMeasure(HDC hdc, Measure* m, Dc** dc) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), false;
  // The dialog font stands unless the DC's handle still leads to a font object with a LOGFONTW.
  LOGFONTW lf = GuiFont();
  if (d->font)
    if (const Object* o = FindObject(d->font); o && o->kind == Object::Font && o->logFont) lf = *o->logFont;
  *m = MeasureFor(lf);
  if (dc) *dc = d;
  return true;
}

LONG Advance(const Measure& m, char16_t c) {
  if (m.fixed) {
    const LONG w = (m.cell + 1) / 2;
    return Wide(c) ? 2 * w : w;
  }
  return (m.font->Advance(m.font->GlyphIndex(char32_t(c))) + 32) >> 6;
}

// Adds up advances already rounded to pixels, exactly as DrawRunAt moves its pen, so backgrounds,
// alignment and prefix underlines agree with the drawn glyphs.
LONG Width(const Measure& m, std::u16string_view s) {
  LONG w = 0;
  for (char16_t c : s) w += Advance(m, c);
  return w;
}

// Where a pixel may be set: the surface, the DC's clip and a rectangle. A
// DIB section whose rows are up to date is drawn in its rows, any other
// surface in its pixels.
struct PixelClip {
  // Both pointers are borrowed for the length of the call. The DC must have a surface, which
  // callers check first; a null rect means no limit beyond the surface and the DC's clip.
  Dc* d;
  const RECT* rect;
  bool Inside(LONG x, LONG y) const {
    if (rect && (x < rect->left || x >= rect->right || y < rect->top || y >= rect->bottom)) return false;
    return InsideClip(*d, *d->surface, x, y);
  }
  // A pixel as the surface stores it: 0 or 1 on a monochrome surface, otherwise the colour's low
  // 24 bits.
  uint32_t Value(COLORREF c) const { return d->surface->bpp == 1 ? NearestMono(c) : c & 0xFFFFFF; }
  // Calls f with every part of r inside the rectangle, the surface and the
  // clip.
  template <class F>
  void Parts(RECT r, F&& f) const {
    if (rect)
      r = RECT{std::max(r.left, rect->left), std::max(r.top, rect->top), std::min(r.right, rect->right),
               std::min(r.bottom, rect->bottom)};
    ForEachClipPart(*d, *d->surface, r, f);
  }
  void Set(LONG x, LONG y, COLORREF c) const {
    if (!Inside(x, y)) return;
    if (DrawsInRows(*d->surface))
      RowColour(*d->surface, c).Put(x, y);
    else
      d->surface->at(int(x), int(y)) = Value(c);
  }
  void Fill(RECT r, COLORREF c) const {
    Surface& s = *d->surface;
    if (DrawsInRows(s)) {
      Parts(r, [&](const RECT& part) { FillRowsRect(s, part.left, part.top, part.right, part.bottom, c & 0xFFFFFF); });
      return;
    }
    const uint32_t v = Value(c);
    Parts(r, [&](const RECT& part) {
      for (LONG y = part.top; y < part.bottom; ++y)
        std::fill_n(&s.at(int(part.left), int(y)), size_t(part.right - part.left), v);
    });
  }
  // The set bits of a one-bit image of w x h pixels (rows of `stride` bytes,
  // the leftmost pixel in a byte's top bit) placed at (x, y).
  void Bits(const BYTE* bits, size_t stride, LONG w, LONG h, LONG x, LONG y, COLORREF c) const {
    Surface& s = *d->surface;
    const bool rows = DrawsInRows(s);
    // The row colour is worked out once for the whole image, not again for each part or row.
    const RowColour inRows = rows ? RowColour(s, c) : RowColour();
    const uint32_t v = Value(c);
    Parts(RECT{x, y, x + w, y + h}, [&](const RECT& part) {
      for (LONG py = part.top; py < part.bottom; ++py) {
        // Parts yields only pieces of the image's own rectangle, so py - y and the column offsets
        // below are never negative and stay within the image.
        const BYTE* line = bits + size_t(py - y) * stride;
        if (rows) {
          inRows.PutBits(py, part.left, part.right, line, part.left - x);
          continue;
        }
        for (LONG px = part.left; px < part.right; ++px) {
          const LONG col = px - x;
          // Column 10, for example, is byte 1 and mask 0x80 >> 2 = 0x20. Clear bits leave the
          // surface as it is, so the background has to be filled beforehand.
          if (line[col >> 3] & (0x80 >> (col & 7))) s.at(int(px), int(py)) = v;
        }
      }
    });
  }
};

// Draws the string from the reference point (x, y), the baseline lying
// `drop` pixels below it along the glyphs' height (the font's ascent for the
// top of the cell); the advance along the baseline.  A realised font's
// escapement turns the baseline and the glyphs.
LONG DrawRunAt(const Measure& m, const PixelClip& clip, LONG x, LONG y, LONG drop, std::u16string_view s,
               COLORREF color) {
  if (m.fixed) {
    // With a cell of 11 the block runs from 2 to 9 pixels below the cell's top, and an advance of
    // 6 makes it 4 pixels wide. Spaces and control characters draw no block but still advance.
    const LONG top = y + drop - m.ascent, baseline = y + drop;
    for (char16_t c : s) {
      const LONG adv = Advance(m, c);
      // A solid block standing on the baseline, one pixel in from each side.
      if (c != u' ' && c != 0x3000 && c >= 0x20)
        clip.Fill(RECT{x + 1, top + m.cell / 5, x + std::max<LONG>(adv - 1, 2), baseline}, color);
      if (m.underline) clip.Fill(RECT{x, baseline + 1, x + adv, baseline + 2}, color);
      x += adv;
    }
    return x;
  }
  // A 2 x 2 matrix in row order. Untilted (1, 0, 0, 1), it puts (u, v) at (x + u, y + drop + v);
  // the drop goes through the matrix too, so the baseline turns about the reference point.
  const double* t = m.font->toDevice;
  // (u along the baseline, v down the glyphs) to the device.
  auto at = [&](double u, double v) {
    return std::pair<double, double>{double(x) + u * t[0] + (v + drop) * t[1], double(y) + u * t[2] + (v + drop) * t[3]};
  };
  // The pen counts whole pixels along the untilted baseline. Each glyph's place is computed from
  // it afresh, so rounding to device pixels does not add up over the string.
  LONG pen = 0;
  for (char16_t c : s) {
    const LONG adv = Advance(m, c);
    // A glyph without an image is skipped, but its advance and underline still count.
    if (const auto img = m.font->GlyphImageOf(m.font->GlyphIndex(char32_t(c)))) {
      const auto [ox, oy] = at(double(pen), 0);
      const LONG gx = LONG(std::lround(ox)), gy = LONG(std::lround(oy));
      const size_t stride = (size_t(img->width) + 7) / 8;
      clip.Bits(img->rows.data(), stride, img->width, img->height, gx + img->origin.x, gy + img->origin.y, color);
    }
    if (m.underline) {
      // One pixel below the baseline, one pixel thick, along the baseline.
      for (double u = pen; u < pen + adv; u += 0.5) {
        // Sampling every half pixel keeps a turned line free of gaps; a pixel hit twice gets the
        // same colour. The 1.5 is the middle of the second row from the baseline, so untilted text
        // is underlined at baseline + 1, as in the fixed measure.
        const auto [px, py] = at(u + 0.25, 1.5);
        clip.Set(LONG(std::floor(px)), LONG(std::floor(py)), color);
      }
    }
    pen += adv;
  }
  // The end position is the reference x plus the untilted advances, even when the baseline is
  // turned.
  return x + pen;
}

// Draws the string with its top-left cell corner at (x, top); the advance.
LONG DrawRun(const Measure& m, const PixelClip& clip, LONG x, LONG top, std::u16string_view s, COLORREF color) {
  return DrawRunAt(m, clip, x, top, m.ascent, s, color);
}

}  // namespace

// Takes the lock itself, and the mutex is not recursive, so code that already holds it must not
// call this. A printer DC is refused even if it has a surface.
bool IsSurfaceDc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  return d && d->kind != Dc::Printer && d->surface;
}

BOOL SurfaceTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR str, UINT count, const INT* dx) {
  if (!str && count) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(Lock());
  Measure m;
  Dc* d = nullptr;
  if (!DcMeasure(hdc, &m, &d)) return FALSE;
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED);
  // Logical coordinates to the surface's pixels (the window origin).
  const POINT org = d->windowOrg;
  x = LessOrigin(x, org.x), y = LessOrigin(y, org.y);
  // The shifted rectangle is a local copy, so the caller's stays untouched and both the fill and
  // the clip use surface pixels.
  RECT moved{};
  if (rect) {
    moved = RECT{LessOrigin(rect->left, org.x), LessOrigin(rect->top, org.y), LessOrigin(rect->right, org.x),
                 LessOrigin(rect->bottom, org.y)};
    rect = &moved;
  }
  const std::u16string_view s(str ? reinterpret_cast<const char16_t*>(str) : u"", count);
  // TA_BASELINE contains the TA_BOTTOM bit, so it is tested first and with its full mask. With
  // cell 11, ascent 9, descent 2 and y = 100, the baseline lies at 109 for top, 100 for baseline
  // and 98 for bottom alignment.
  LONG top = y, drop = m.ascent;
  if ((d->textAlign & TA_BASELINE) == TA_BASELINE)
    top = y - m.ascent, drop = 0;
  else if (d->textAlign & TA_BOTTOM)
    top = y - m.cell, drop = -m.descent;
  const PixelClip clip{d, (options & ETO_CLIPPED) ? rect : nullptr};
  const LONG width = Width(m, s);
  // The opaque rectangle is filled through a clip of its own without a rectangle, and it replaces
  // the background of the text cells. Either fill must come before the glyphs, which set only
  // their own pixels.
  if ((options & ETO_OPAQUE) && rect)
    PixelClip{d, nullptr}.Fill(*rect, d->bk);
  else if (d->bkMode == OPAQUE && !s.empty())
    clip.Fill(RECT{x, top, x + width, top + m.cell}, d->bk);
  // The caller's spacing replaces the font's advances, so each character is drawn as a run of its
  // own; dx must hold an entry for each of them.
  if (dx) {
    LONG px = x;
    for (size_t i = 0; i < s.size(); ++i) {
      DrawRunAt(m, clip, px, y, drop, s.substr(i, 1), d->text);
      px += dx[i];
    }
  } else {
    DrawRunAt(m, clip, x, y, drop, s, d->text);
  }
  return TRUE;
}

}  // namespace zv::gdi

using namespace zv::gdi;

// The average letter width and the height. The sum over 52 letters divided by 26 is twice the
// average, and (n + 1) / 2 rounds it: a sum of 338 gives 13, then 7.
SIZE zv::FontBaseUnits(const LOGFONTW& lf) {
  const Measure m = MeasureFor(lf);
  if (m.fixed) return SIZE{(m.cell + 1) / 2, m.cell};
  const std::u16string_view letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return SIZE{(Width(m, letters) / 26 + 1) / 2, m.cell};
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR str, int count, SIZE* size) {
  if (!size || count < 0 || (!str && count)) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string_view s(str ? reinterpret_cast<const char16_t*>(str) : u"", size_t(count));
  {
    // The lock ends with this block, so zv::TextExtent, which measures for printer DCs, is called
    // without it. DcMeasure cannot fail here, as the DC was just found under the same lock.
    std::lock_guard<std::mutex> g(Lock());
    Dc* d = FindDc(hdc);
    if (!d) return Fail(ERROR_INVALID_HANDLE);
    if (d->kind != Dc::Printer) {
      Measure m;
      DcMeasure(hdc, &m, nullptr);
      *size = SIZE{Width(m, s), m.cell};
      return TRUE;
    }
  }
  return zv::TextExtent(hdc, s, size) ? TRUE : FALSE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  if (!tm) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = nullptr;
  Measure m;
  if (!DcMeasure(hdc, &m, &d)) return FALSE;
  if (d->kind == Dc::Printer) return Fail(ERROR_NOT_SUPPORTED);
  *tm = TEXTMETRICW{};
  tm->tmHeight = m.cell;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmAveCharWidth = m.fixed ? (m.cell + 1) / 2 : m.font->averageCharWidth;
  // The widest advance is the double cell in the fixed measure; for a font, the advance of W
  // stands for it.
  tm->tmMaxCharWidth = m.fixed ? 2 * ((m.cell + 1) / 2) : Advance(m, u'W');
  tm->tmWeight = FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  // The low bit has the reverse of its name's sense in Windows: set means variable pitch, clear
  // means fixed.
  tm->tmPitchAndFamily = m.fixed ? 0 : 1;
  tm->tmUnderlined = m.underline;
  return TRUE;
}

namespace {

struct Line {
  // The text as drawn, with prefix characters already removed; underlineAt counts in this text,
  // not in the caller's string.
  std::u16string text;
  LONG underlineAt = -1;  // the index of the character the prefix marks
};

// The lines of a DrawTextW call.
std::vector<Line> BreakLines(const Measure& m, std::u16string_view s, LONG width, UINT format) {
  // Starting with one line makes an empty string one cell high, and a final line break adds an
  // empty line.
  std::vector<Line> lines(1);
  const bool prefix = !(format & DT_NOPREFIX);
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (!(format & DT_SINGLELINE) && (c == u'\n' || c == u'\r')) {
      // A CR LF pair counts as one break; a CR or LF alone is a break too.
      if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      lines.emplace_back();
      continue;
    }
    // The ampersand is dropped and the next character kept: "Save && E&xit" becomes "Save & Exit"
    // with index 8 marked. A later mark replaces an earlier one, and an ampersand at the very end
    // is kept as text.
    if (prefix && c == u'&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != u'&' && !(format & DT_HIDEPREFIX)) lines.back().underlineAt = LONG(lines.back().text.size());
    }
    lines.back().text.push_back(s[i] == u'\t' && (format & DT_EXPANDTABS) ? u' ' : s[i]);
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return lines;
  std::vector<Line> out;
  for (Line& l : lines) {
    std::u16string_view rest = l.text;
    LONG mark = l.underlineAt;
    // The body runs at least once, so an empty line stays in the result.
    do {
      size_t fit = rest.size();
      if (Width(m, rest) > width) {
        // The last space at which the line still fits; a word longer than
        // the line stays whole.
        size_t lastSpace = std::u16string_view::npos;
        LONG w = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
          // The width is tested before the space is added, so the space itself may overhang. At 6
          // pixels a character and a width of 30, "ab cd ef" breaks after "ab cd", which is
          // exactly 30 wide.
          if (rest[i] == u' ' && w <= width) lastSpace = i;
          w += Advance(m, rest[i]);
          if (w > width && lastSpace != std::u16string_view::npos) break;
        }
        if (lastSpace != std::u16string_view::npos) fit = lastSpace;
      }
      Line piece;
      piece.text = std::u16string(rest.substr(0, fit));
      if (mark >= 0 && size_t(mark) < fit) piece.underlineAt = mark;
      // Steps over the piece and the space it broke at, which is not drawn. The mark moves by the
      // same amount: in "ab cd ef" a mark at 6 becomes 0 on the second line, and one already
      // passed goes negative and counts as none.
      mark -= LONG(std::min(fit + 1, rest.size()));
      rest = rest.substr(std::min(fit + 1, rest.size()));
      out.push_back(std::move(piece));
    } while (!rest.empty());
  }
  return out;
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR str, int count, RECT* rect, UINT format) {
  if (!rect || (!str && count)) return Fail(ERROR_INVALID_PARAMETER), 0;
  std::u16string_view s(str ? reinterpret_cast<const char16_t*>(str) : u"");
  if (count >= 0) s = s.substr(0, std::min(s.size(), size_t(count)));
  std::lock_guard<std::mutex> g(Lock());
  Measure m;
  Dc* d = nullptr;
  if (!DcMeasure(hdc, &m, &d)) return 0;
  const LONG width = rect->right - rect->left;
  std::vector<Line> lines = BreakLines(m, s, width, format);
  const LONG height = LONG(lines.size()) * m.cell;
  // Measuring changes only the right and bottom edges and returns before the surface check, so it
  // also works on a DC without a surface. Wrapping has already used the width the caller passed
  // in.
  if (format & DT_CALCRECT) {
    LONG w = 0;
    for (const Line& l : lines) w = std::max(w, Width(m, l.text));
    rect->right = rect->left + w;
    rect->bottom = rect->top + height;
    return int(height);
  }
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED), 0;
  const PixelClip clip{d, (format & DT_NOCLIP) ? nullptr : rect};
  LONG top = rect->top;
  // Only a single line is placed vertically, and DT_BOTTOM wins over DT_VCENTER. A cell of 11
  // centred in a height of 20 starts (20 - 11) / 2 = 4 pixels down.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - m.cell) / 2;
    if (format & DT_BOTTOM) top = rect->bottom - m.cell;
  }
  for (Line& l : lines) {
    if ((format & DT_END_ELLIPSIS) && Width(m, l.text) > width) {
      // Characters go from the end until the dots fit as well; where even the dots are too wide,
      // they alone remain.
      const LONG dots = Width(m, u"...");
      while (!l.text.empty() && Width(m, l.text) + dots > width) l.text.pop_back();
      l.text += u"...";
      // Size less 3 is the index of the first dot, so a mark on a removed character does not end
      // up underlining the dots.
      if (l.underlineAt >= LONG(l.text.size()) - 3) l.underlineAt = -1;
    }
    const LONG w = Width(m, l.text);
    // DT_RIGHT is tested last and wins over DT_CENTER. A line wider than the rectangle starts left
    // of it in either case and is cut by the clip unless DT_NOCLIP is set.
    LONG x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    if (d->bkMode == OPAQUE) clip.Fill(RECT{x, top, x + w, top + m.cell}, d->bk);
    DrawRun(m, clip, x, top, l.text, d->text);
    if (l.underlineAt >= 0 && size_t(l.underlineAt) < l.text.size()) {
      // The mark begins where the characters before it end, and its line lies one pixel below the
      // baseline, where DrawRunAt puts a font's underline.
      const LONG ux = x + Width(m, std::u16string_view(l.text).substr(0, size_t(l.underlineAt)));
      const LONG uw = Advance(m, l.text[size_t(l.underlineAt)]);
      clip.Fill(RECT{ux, top + m.ascent + 1, ux + uw, top + m.ascent + 2}, d->text);
    }
    top += m.cell;
  }
  return int(height);
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  COLORREF color = 0;
  if (!d || !BrushColor(brush, &color)) return Fail(ERROR_INVALID_HANDLE), 0;
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED), 0;
  const Object* o = FindObject(brush);
  // A null brush or an empty rectangle counts as success with nothing drawn.
  if ((o && o->nullBrush) || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  const PixelClip clip{d, nullptr};
  const RECT& r = *rect;
  // Right and bottom are exclusive, so the frame lies wholly inside: a rectangle of 0, 0, 10, 5
  // gets rows 0 and 4 and columns 0 and 9. The corners are painted twice in the same colour.
  clip.Fill(RECT{r.left, r.top, r.right, r.top + 1}, color);
  clip.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  clip.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  clip.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
  return 1;
}
