// The text of a placed text stamp.
#include "ui/stamp/stampfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/draw.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampgdiutil.h"

namespace Stamp {
namespace {

// A failed graphics call; the operation that ran it answers 0.
struct FontStepFailed {};

// Turns a failed step into an exception, so that the drawing code reads straight through and local
// guards are unwound. The private helpers let it pass; each public method that runs them must
// catch it, as the exception type is local to this file.
void Check(bool ok) {
    if (!ok) throw FontStepFailed{};
}

// The corner order is relied on elsewhere: index 0 is the top left corner, where the text starts,
// and index 3 the bottom left, where the box outline starts and ends. Turning the corners keeps
// their indexes.
IntQuad RectQuad(LONG left, LONG top, LONG right, LONG bottom) {
    return {POINT{left, top}, POINT{right, top}, POINT{right, bottom}, POINT{left, bottom}};
}

// The upright box around a quad that may be turned, so no corner can be assumed to be the leftmost
// or topmost.
RECT Bounds(const IntQuad& q) {
    RECT r{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const POINT& p : q) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

LPCWSTR Chars(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

}  // namespace

SIZE ItalicExtent(SIZE extent, LONG averageCharWidth, bool italic) {
    if (italic) extent.cx += averageCharWidth / 2;
    return extent;
}

// For 300 x 40 the root is 302.65 and the result 303.
int ExtentDiagonal(SIZE extent) {
    const double cx = extent.cx, cy = extent.cy;
    return int(RoundCoordinate(std::sqrt(cx * cx + cy * cy)));
}

// The division truncates: a height of 130 gives 6, and one below 20 gives 0, which CreatePen draws
// one pixel wide. The product is taken in 64 bits so that it cannot overflow.
int FrameLineWidth(SIZE extent) { return int(int64_t(extent.cy) * 5 / 100); }

// The result is never a multiple of 900: 0 gives -1, 900 gives -901, while 450 simply gives -450.
LONG StampEscapement(int angle) { return angle % 900 == 0 ? -(angle + 1) : -angle; }

CStampFont::CStampFont(const BYTE* record, int referenceWidth)
    : COwnedStamp(record, StampRecord::kSize), referenceWidth_(referenceWidth) {}

// The height stays 0 here because it depends on the text; Measure sets it.
int CStampFont::BuildLogFont(LOGFONTW* lf) {
    if (!lf) return 0;
    *lf = LOGFONTW{};
    const LONG escapement = StampEscapement(TextAngle(*this));
    // GDI expects both angles to be equal in the compatible graphics mode.
    lf->lfEscapement = lf->lfOrientation = escapement;
    lf->lfWeight = GetValue(23).IntValue() ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = GetValue(24).IntValue() ? 1 : 0;
    lf->lfUnderline = GetValue(25).IntValue() ? 1 : 0;
    lf->lfCharSet = DEFAULT_CHARSET;
    lf->lfOutPrecision = 8;  // outline fonts
    lf->lfPitchAndFamily = 1;
    const std::u16string face = GetValue(21).StringValue();
    // Copies at most 31 units, so the last of the 32 stays zero from the initialisation and ends
    // the name.
    std::memcpy(lf->lfFaceName, face.data(), std::min<size_t>(face.size(), 31) * sizeof(WCHAR));
    return 1;
}

// Measures with whatever font the DC has selected, so the caller selects it first.
// GetTextExtentPoint32W ignores the escapement: the result is the size of the level text, which
// the drawing code turns itself. The outputs are written only once every call has succeeded.
void CStampFont::Extent(const std::u16string& value, HDC dc, SIZE* extent, int* diagonal) {
    SIZE s{};
    Check(GetTextExtentPoint32W(dc, Chars(value), int(value.size()), &s));
    LONG average = 0;
    const bool italic = GetValue(24).IntValue() != 0;
    if (italic) {
        TEXTMETRICW tm{};
        Check(GetTextMetricsW(dc, &tm));
        average = tm.tmAveCharWidth;
    }
    s = ItalicExtent(s, average, italic);
    if (extent) *extent = s;
    if (diagonal) *diagonal = ExtentDiagonal(s);
}

int CStampFont::TextExtent(const std::u16string& value, HDC dc, SIZE* extent, int* diagonal) {
    try {
        Extent(value, dc, extent, diagonal);
        return 1;
    } catch (const FontStepFailed&) {
        return 0;
    }
}

void CStampFont::Measure(SIZE* extent, int* diagonal, const std::u16string& value, HDC dc, LOGFONTW* out) {
    Check(dc && referenceWidth_ > 0 && !value.empty());
    LOGFONTW lf;
    BuildLogFont(&lf);
    // A text of 10 units gets 1500 / 10 = 150 at the default reference width, so longer texts get
    // smaller letters and the drawing's width stays in a similar range.
    lf.lfHeight = LONG(referenceWidth_ / int64_t(value.size()));
    HFONT font = CreateFontIndirectW(&lf);
    Check(font != nullptr);
    CStampGdiUtil<HFONT> guard(dc, 1);
    Check(guard.Select(font, 1) != 0);
    Extent(value, dc, extent, diagonal);
    // Hands out the font description with its height, so that a caller can create the same font
    // again for drawing.
    if (out) *out = lf;
}

int CStampFont::MeasureText(SIZE* extent, SIZE* extentCopy, SIZE* diagonal, const std::u16string& value, HDC dc,
                            LOGFONTW* lf) {
    try {
        SIZE s{};
        int d = 0;
        Measure(&s, &d, value, dc, lf);
        if (extent) *extent = s;
        if (extentCopy) *extentCopy = s;
        if (diagonal) *diagonal = SIZE{d, d};
        return 1;
    } catch (const FontStepFailed&) {
        return 0;
    }
}

int CStampFont::MeasureTextStamp(SIZE* outer, SIZE* text, const std::u16string& value, HDC dc) {
    try {
        SIZE s{};
        int d = 0;
        Measure(&s, &d, value, dc, nullptr);
        // The diagonal is the smallest circle diameter that encloses the text box, and it stays
        // the same at every angle.
        if (outer) *outer = GetValue(26).IntValue() ? SIZE{d, d} : s;
        if (text) *text = s;
        return 1;
    } catch (const FontStepFailed&) {
        return 0;
    }
}

// Creates the font twice, level and turned by a tenth of a degree, and compares the descents the
// DC reports. A turned font that reaches less far counts as 0.
int CStampFont::DescentGain(const LOGFONTW& lf, HDC dc) {
    LOGFONTW level = lf, turned = lf;
    level.lfEscapement = level.lfOrientation = 0;
    turned.lfEscapement = turned.lfOrientation = 1;
    HFONT first = CreateFontIndirectW(&level);
    Check(first != nullptr);
    CStampGdiUtil<HFONT> guard(dc, 1);
    Check(guard.Select(first, 1) != 0);
    TEXTMETRICW a{}, b{};
    Check(GetTextMetricsW(dc, &a));
    HFONT second = CreateFontIndirectW(&turned);
    Check(second != nullptr);
    Check(guard.Select(second, 0) != 0);
    Check(GetTextMetricsW(dc, &b));
    return std::max<LONG>(0, b.tmDescent - a.tmDescent);
}

int CStampFont::RotatedDescentGain(const LOGFONTW& lf, HDC dc) {
    try {
        return DescentGain(lf, dc);
    } catch (const FontStepFailed&) {
        return -1;
    }
}

// Both boxes have the same centre before they are turned, so they stay concentric at any angle.
int CStampFont::FrameQuads(IntQuad* outer, IntQuad* inner, SIZE extent, int angle, int lineWidth) {
    if (!outer || !inner) return 0;
    *outer = RectQuad(0, 0, extent.cx, extent.cy);
    RotateCorners(*outer, angle);
    // A pen paints on both sides of its path; moving the path in by half the width keeps the line
    // inside the outer box. A width of 6 moves it by 3.
    const LONG half = lineWidth / 2;
    *inner = RectQuad(half, half, extent.cx - half, extent.cy - half);
    RotateCorners(*inner, angle);
    return 1;
}

// Subtracting B's left and top matters because a turned shape can start at negative coordinates
// while the bitmap starts at 0. If A spans 0 to 100 and B -20 to 120, both centres are 50 and the
// offset is 20: A lands on 20 to 120, centred in a bitmap 140 wide.
POINT CStampFont::CentreOffset(POINT* offset, const IntQuad& a, const IntQuad& b) {
    const RECT ba = Bounds(a), bb = Bounds(b);
    // Rounds halves upward for negative sums as well: 0 and 3 give 2, -3 and 0 give -1. Adding in
    // double avoids overflow of LONG.
    auto mid = [](LONG lo, LONG hi) { return LONG(std::floor((double(lo) + hi) * 0.5 + 0.5)); };
    const POINT ca{mid(ba.left, ba.right), mid(ba.top, ba.bottom)};
    const POINT cb{mid(bb.left, bb.right), mid(bb.top, bb.bottom)};
    const POINT o{cb.x - ca.x - bb.left, cb.y - ca.y - bb.top};
    if (offset) *offset = o;
    return o;
}

void CStampFont::Frames(const IntQuad& inner, SIZE square, const IntQuad& shape, int lineWidth, HDC dc) {
    const bool circle = GetValue(26).IntValue() != 0, box = GetValue(27).IntValue() != 0;
    if (!circle && !box) return;
    // The frame takes the DC's text colour, so the caller must set that before drawing.
    const COLORREF colour = GetTextColor(dc);
    Check(colour != CLR_INVALID);
    HPEN pen = CreatePen(PS_SOLID, lineWidth, colour);
    Check(pen != nullptr);
    CStampGdiUtil<HPEN> penGuard(dc, 1);
    Check(penGuard.Select(pen, 1) != 0);
    if (box) {
        POINT o;
        CentreOffset(&o, inner, shape);
        // Starting at corner 3 and drawing to 0, 1, 2 and 3 closes the outline.
        Check(MoveToEx(dc, inner[3].x + o.x, inner[3].y + o.y, nullptr));
        for (int i : {0, 1, 2, 3}) Check(LineTo(dc, inner[size_t(i)].x + o.x, inner[size_t(i)].y + o.y));
    }
    if (circle) {
        // Ellipse fills its inside with the current brush; the null brush keeps the text drawn
        // before it visible.
        CStampGdiUtil<HBRUSH> brushGuard(dc, 0);
        Check(brushGuard.Select(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), 1) != 0);
        const int h = lineWidth / 2;
        Check(Ellipse(dc, h, h, square.cx - h, square.cy - h));
    }
}

int CStampFont::DrawFrames(const IntQuad& inner, SIZE square, const IntQuad& shape, int lineWidth, HDC dc) {
    try {
        Frames(inner, square, shape, lineWidth, dc);
        return 1;
    } catch (const FontStepFailed&) {
        return 0;
    }
}

// Measures, works out the turned boxes, then draws the text and the frames over it. The DC's
// bitmap is expected to have the size of the outer shape, since everything is centred on that
// shape moved to (0, 0).
int CStampFont::DrawTextStamp(const std::u16string& value, HDC dc) {
    try {
        SIZE extent{};
        int d = 0;
        LOGFONTW lf;
        Measure(&extent, &d, value, dc, &lf);
        const int gain = DescentGain(lf, dc);
        const int angle = TextAngle(*this);
        // Taking the gain off twice moves the box's centre up by one gain, so centring pushes the
        // text down by that much. For a height of 100, a gain of 3 and no turn, the box is 94 high
        // with its centre at 47; the shape's centre is 50, and the text starts at y = 3.
        IntQuad text = RectQuad(0, 0, extent.cx, extent.cy - 2 * gain);
        RotateCorners(text, angle);
        const int f = FrameLineWidth(extent);
        IntQuad outer, inner;
        FrameQuads(&outer, &inner, extent, angle, f);
        const IntQuad shape = GetValue(26).IntValue() ? RectQuad(0, 0, d, d) : outer;
        HFONT font = CreateFontIndirectW(&lf);
        Check(font != nullptr);
        CStampGdiUtil<HFONT> guard(dc, 1);
        Check(guard.Select(font, 1) != 0);
        POINT o;
        CentreOffset(&o, text, shape);
        // With the default text alignment, TextOutW takes the text's top left corner and turns the
        // text about it, so the turned corner 0 is the point to pass.
        Check(TextOutW(dc, text[0].x + o.x, text[0].y + o.y, Chars(value), int(value.size())));
        Frames(inner, SIZE{d, d}, shape, f, dc);
        return 1;
    } catch (const FontStepFailed&) {
        return 0;
    }
}

}  // namespace Stamp
