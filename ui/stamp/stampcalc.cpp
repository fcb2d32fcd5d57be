// Where a placed stamp lies on the page.
#include "ui/stamp/stampcalc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Stamp {
namespace {

// A failed step; the operation that ran it answers 0.
struct StepFailed {};

// The box starts at the first corner rather than at zero, because rotation about the origin can
// leave corners with negative coordinates.
RealBox BoundsOf(const RealQuad& quad) {
    RealBox box;
    box.min = box.max = quad[0];
    for (const RealPoint& p : quad) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    }
    return box;
}

// Corners run around the rectangle, so 0 and 2 are opposite. Place measures a diagonal and Centre
// finds a midpoint from that pair; keep the order.
RealQuad RectangleQuad(double width, double height) {
    return {RealPoint{0, 0}, RealPoint{width, 0}, RealPoint{width, height}, RealPoint{0, height}};
}

RealQuad Moved(const RealQuad& quad, double dx, double dy) {
    RealQuad out;
    for (size_t i = 0; i < 4; ++i) out[i] = {quad[i].x + dx, quad[i].y + dy};
    return out;
}

}  // namespace

CStampCalc::CStampCalc(const BYTE* record, int pageWidth, int pageHeight)
    : COwnedStamp(record, StampRecord::kSize), pageWidth_(pageWidth), pageHeight_(pageHeight) {}

// Percentages count from the page centre: -50 is the left or top edge, 50 the far one. On a
// 2000-wide page, coordinate 500 becomes -25, and -25 turns back into 500. An empty page side
// throws, so callers must catch StepFailed.
double CStampCalc::Percent(double value, int axis, int toPage) {
    const double d = axis == 0 ? pageWidth_ : pageHeight_;
    if (d <= 0) throw StepFailed{};
    return toPage ? (value + 50) * d / 100 : value * 100 / d - 50;
}

// A failure returns 0, which is also a valid result, so the caller can't tell the two apart.
double CStampCalc::PercentCoordinate(double value, int axis, int toPage) {
    try {
        return Percent(value, axis, toPage);
    } catch (const StepFailed&) {
        return 0;
    }
}

// The centre is where the stamp's middle goes, half its size in from the page edges; the reference
// is the matching page corner, edge middle or centre. Either pointer may be null.
int CStampCalc::AnchorPoint(RealPoint* reference, RealPoint* centre, double width, double height, int preset) {
    const double w = pageWidth_, h = pageHeight_;
    const double halfW = pageWidth_ / 2, halfH = pageHeight_ / 2;  // integer halves
    const double sw = width * 0.5, sh = height * 0.5;
    RealPoint c, r;
    switch (preset) {
        case kPresetCentre: c = {halfW, halfH}, r = c; break;
        case kPresetTopLeft: c = {sw, sh}, r = {0, 0}; break;
        case kPresetBottomLeft: c = {sw, h - sh}, r = {0, h}; break;
        case kPresetTopRight: c = {w - sw, sh}, r = {w, 0}; break;
        case kPresetBottomRight: c = {w - sw, h - sh}, r = {w, h}; break;
        case kPresetTopCentre: c = {halfW, sh}, r = {halfW, 0}; break;
        case kPresetMiddleLeft: c = {sw, halfH}, r = {0, halfH}; break;
        case kPresetMiddleRight: c = {w - sw, halfH}, r = {w, halfH}; break;
        case kPresetBottomCentre: c = {halfW, h - sh}, r = {halfW, h}; break;
        // A preset without a case of its own takes its position from attribute 13, in percent from
        // the page centre. The stamp's size plays no part here, so the stamp may reach past the
        // page edge.
        default: {
            const CStampDataValue position = GetValue(13);
            c = {(position.At(0) + 50.0) * w / 100, (position.At(1) + 50.0) * h / 100};
            r = c;
        }
    }
    if (centre) *centre = c;
    if (reference) *reference = r;
    return 1;
}

// Rotates the rectangle about the origin, measures it, then scales it by target * scale / measured
// size. The result still lies around the origin; Centre moves it onto the page later. A negative
// target means fitting to the page. Both outputs are written after the last possible throw, so a
// failure leaves them untouched.
void CStampCalc::Fit(RealQuad* quad, RealBox* box, double radians, double scale, double width, double height,
                     int flags, double target) {
    RealQuad q = RectangleQuad(width, height);
    RealQuad r = RotateQuad(q, radians, RealPoint{0, 0});
    // Circle and diagonal fits measure the unrotated rectangle, so their size doesn't change with
    // the angle.
    const RealBox measured = BoundsOf((flags & (kFitCircle | kFitDiagonal)) == 0 ? r : q);
    const double bw = measured.max.x - measured.min.x, bh = measured.max.y - measured.min.y;
    double t, m;
    if (target >= 0) {
        t = target;
        m = (flags & kFitTargetIsScale) ? 1 : std::max(bw, bh);
    } else if (flags & kFitDiagonal) {
        const double w = pageWidth_, h = pageHeight_;
        t = std::floor(std::sqrt(w * w + h * h) + 0.5);
        m = (flags & kFitNotPicture) ? bw : std::max(bw, bh);
    } else if (double(pageWidth_) * bh > double(pageHeight_) * bw) {
        t = pageHeight_;
        m = bh;
    } else {
        t = pageWidth_;
        m = bw;
    }
    // Also refuses a size that is not a number.
    if (std::isnan(m) || std::floor(m + 0.5) == 0) throw StepFailed{};
    double k = t;
    k *= scale;
    k /= m;
    r = ScaleQuad(r, k);
    q = ScaleQuad(q, k);
    if (quad) *quad = r;
    if (box) *box = BoundsOf((flags & kFitCircle) ? q : r);
}

int CStampCalc::FitAndRotate(RealQuad* quad, RealBox* box, double radians, double scale, double width,
                             double height, int flags, double target) {
    try {
        Fit(quad, box, radians, scale, width, height, flags, target);
        return 1;
    } catch (const StepFailed&) {
        return 0;
    }
}

void CStampCalc::Place(StampPlacement& placement, int tenths, int percent, SIZE frame, SIZE text) {
    // A valid placement is kept as it is, so valid must be cleared before changed sizes or angles
    // take effect.
    if (placement.valid) return;
    if (GetValue(1).IntValue() == kNoStamp) {
        // No stamp counts as a success: an empty placement marked valid.
        placement = StampPlacement{};
        placement.valid = 1;
        return;
    }
    const bool circle = GetValue(26).IntValue() != 0;
    int flags = IsPictureStamp(*this) ? 0 : circle ? kFitNotPicture | kFitCircle : kFitNotPicture;
    // The angle comes in tenths of a degree, so 450 becomes a quarter of pi.
    const double theta = tenths * 2 * 3.141592653589793 / 3600;
    const double s = percent / 100.0;
    RealQuad frameQuad, textQuad;
    RealBox box;
    // For value 2 the text is fitted to the page diagonal and the frame follows from it; otherwise
    // the frame is fitted first and the text follows.
    if (GetValue(16).IntValue() == 2) {
        flags |= kFitDiagonal;
        Fit(&textQuad, &box, theta, s, text.cx, text.cy, flags, -1);
        frameQuad = textQuad;
        if (flags & kFitCircle) {
            const IntQuad t = QuadToInteger(textQuad);
            const double dx = double(t[2].x) - t[0].x, dy = double(t[2].y) - t[0].y;
            const double d = std::floor(std::sqrt(dx * dx + dy * dy) + 0.5);
            // The circle's diameter is the text's diagonal after rounding to integer corners. The
            // scale is 1.0 because s is already in the text's size.
            Fit(&frameQuad, &box, theta, 1.0, frame.cx, frame.cy, flags, d);
        }
    } else {
        Fit(&frameQuad, &box, theta, s, frame.cx, frame.cy, flags, -1);
        textQuad = frameQuad;
        if (flags & kFitCircle) {
            const double diagonal = std::sqrt(double(text.cx) * text.cx + double(text.cy) * text.cy);
            // Here the target is a plain factor that makes the text's diagonal equal the circle's
            // width: a 300 x 400 text (diagonal 500) in a circle 1000 wide is doubled.
            Fit(&textQuad, nullptr, theta, 1.0, text.cx, text.cy, flags | kFitTargetIsScale,
                (box.max.x - box.min.x) / diagonal);
        }
    }
    placement.frame = QuadToInteger(frameQuad);
    placement.text = QuadToInteger(textQuad);
    placement.box = {RoundCoordinate(box.min.x), RoundCoordinate(box.min.y), RoundCoordinate(box.max.x),
                     RoundCoordinate(box.max.y)};
    Centre(placement);
    placement.valid = 1;
}

int CStampCalc::PlaceStamp(StampPlacement& placement, int tenths, int percent, SIZE frame, SIZE text) {
    try {
        Place(placement, tenths, percent, frame, text);
        return 1;
    } catch (const StepFailed&) {
        // Clearing valid makes the next call compute again instead of keeping a half-filled
        // placement.
        placement.valid = 0;
        return 0;
    }
}

void CStampCalc::Centre(StampPlacement& placement) {
    RECT& b = placement.box;
    RealPoint c;
    AnchorPoint(nullptr, &c, double(b.right) - b.left, double(b.bottom) - b.top, kPresetCustom);
    // Each quad moves by its own midpoint, so frame and text end up concentric even when their
    // sizes differ.
    for (IntQuad* quad : {&placement.frame, &placement.text}) {
        const RealQuad q = QuadToReal(*quad);
        const double mx = (q[0].x + q[2].x) / 2, my = (q[0].y + q[2].y) / 2;
        *quad = QuadToInteger(Moved(q, c.x - mx, c.y - my));
    }
    const double dx = c.x - (double(b.left) + b.right) / 2, dy = c.y - (double(b.top) + b.bottom) / 2;
    b = {RoundCoordinate(b.left + dx), RoundCoordinate(b.top + dy), RoundCoordinate(b.right + dx),
         RoundCoordinate(b.bottom + dy)};
}

int CStampCalc::CentreOnAnchor(StampPlacement& placement) {
    Centre(placement);
    return 1;
}

int CStampCalc::CalcLayout(StampPlacement& placement, SIZE frame, SIZE text) {
    if (pageWidth_ <= 0 || pageHeight_ <= 0) {
        placement.valid = 0;
        return 0;
    }
    return PlaceStamp(placement, TextAngle(*this), GetValue(17).IntValue(), frame, text);
}

// Uses the box's size but not its location, and rounds to whole percents. A 400-wide box at
// kPresetTopLeft on a 2000-wide page has its centre at 200, which gives -40.
int CStampCalc::PositionFromPreset(const StampPlacement& placement, int preset, int64_t* position) {
    try {
        const RECT& b = placement.box;
        RealPoint c;
        AnchorPoint(nullptr, &c, double(b.right) - b.left, double(b.bottom) - b.top, preset);
        const double x = std::floor(Percent(RoundCoordinate(c.x), 0, 0) + 0.5);
        const double y = std::floor(Percent(RoundCoordinate(c.y), 1, 0) + 0.5);
        // x fills the low 32 bits and y the high ones. Going through uint32_t keeps the sign bits
        // of a negative x out of y's half.
        if (position) *position = int64_t(uint32_t(RoundCoordinate(x))) | (int64_t(uint32_t(RoundCoordinate(y))) << 32);
        return 1;
    } catch (const StepFailed&) {
        return 0;
    }
}

}  // namespace Stamp
