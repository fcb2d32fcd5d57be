// The text of a placed text stamp: CStampFont builds the stamp's font from
// its record, measures its text and draws the turned text with its box or
// circle frame into a bitmap of its own, whose size does not depend on the
// page (the stamp image then stretches it onto the placement).
//
// The font height for a text of n UTF-16 units is the reference width / n,
// so a stamp's drawing is the same on every page and device.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampgeometry.h"

namespace Stamp {

inline constexpr int kStampReferenceWidth = 1500;

// The pieces of the measurement and the frames that need no DC.
// The extent with the italic allowance: half the average character width.
SIZE ItalicExtent(SIZE extent, LONG averageCharWidth, bool italic);
// floor(sqrt(cx^2 + cy^2) + 0.5).
int ExtentDiagonal(SIZE extent);
// The frame's line width: 5 % of the text height.
int FrameLineWidth(SIZE extent);
// The escapement of a stamp turned by the effective angle: its negation,
// and one tenth of a degree further at the multiples of 900.
LONG StampEscapement(int angle);

class CStampFont : public COwnedStamp {
public:
    explicit CStampFont(const BYTE* record, int referenceWidth = kStampReferenceWidth);

    // The outer size (D x D with a circle frame, else the text extent) and
    // the text extent.
    int MeasureTextStamp(SIZE* outer, SIZE* text, const std::u16string& value, HDC dc);
    // Draws the turned text and its frames into the DC's bitmap, centred on
    // the outer shape.
    int DrawTextStamp(const std::u16string& value, HDC dc);
    // Every field but the height.
    int BuildLogFont(LOGFONTW* lf);
    // The extent (twice) and the diagonal pair (D, D) of the text in the
    // stamp's font; the font handed out when asked for.
    int MeasureText(SIZE* extent, SIZE* extentCopy, SIZE* diagonal, const std::u16string& value, HDC dc,
                    LOGFONTW* lf);
    int TextExtent(const std::u16string& value, HDC dc, SIZE* extent, int* diagonal);
    // How much further the descent reaches when the font is turned by a
    // tenth of a degree; 0 or more (-1 on failure).
    int RotatedDescentGain(const LOGFONTW& lf, HDC dc);
    // The text box turned by the angle about its centre (outer) and the same
    // box shrunk by half the line width on every side (inner).
    int FrameQuads(IntQuad* outer, IntQuad* inner, SIZE extent, int angle, int lineWidth);
    // Added to A's points, puts the centre of A's box on the centre of B's
    // box moved to start at (0, 0).
    static POINT CentreOffset(POINT* offset, const IntQuad& a, const IntQuad& b);
    int DrawFrames(const IntQuad& inner, SIZE square, const IntQuad& shape, int lineWidth, HDC dc);

private:
    void Measure(SIZE* extent, int* diagonal, const std::u16string& value, HDC dc, LOGFONTW* lf);
    void Extent(const std::u16string& value, HDC dc, SIZE* extent, int* diagonal);
    int DescentGain(const LOGFONTW& lf, HDC dc);
    void Frames(const IntQuad& inner, SIZE square, const IntQuad& shape, int lineWidth, HDC dc);

    int referenceWidth_;
};

}  // namespace Stamp
