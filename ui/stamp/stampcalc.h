// Where a placed stamp lies on the page: CStampCalc turns the stamp's natural
// sizes (its frame and its text, as the content code measured them) into a
// StampPlacement, the corners of the frame and of the text and the bounding
// box in page pixels, and turns a position preset into the percent position
// the record stores.
//
// Page coordinates have x to the right and y downwards from the page's
// top-left corner.  Positions are per cent of the page from its centre: -50
// is the left or top edge, +50 the right or bottom edge.  Real coordinates are
// stored rounded with floor(v + 0.5).
#pragma once

#include <cstdint>

#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampgeometry.h"

namespace Stamp {

// The placement of one stamp (84 bytes as the stamp image keeps it).  The
// text quad equals the frame quad unless the stamp has a circle frame.
struct StampPlacement {
    IntQuad frame{};
    IntQuad text{};
    RECT box{};
    uint32_t valid = 0;  // 1 = computed and current
};
static_assert(sizeof(StampPlacement) == 84);

// The position presets of the stamp dialog.
enum StampPreset {
    kPresetCustom = 1,
    kPresetCentre = 2,
    kPresetTopLeft = 3,
    kPresetBottomLeft = 4,
    kPresetTopRight = 5,
    kPresetBottomRight = 6,
    kPresetTopCentre = 7,
    kPresetMiddleLeft = 8,
    kPresetMiddleRight = 9,
    kPresetBottomCentre = 10,
};

// FitAndRotate's flags.
inline constexpr int kFitNotPicture = 1;   // measure by width when sized by the diagonal
inline constexpr int kFitCircle = 2;       // measure and bound the unturned rectangle
inline constexpr int kFitDiagonal = 4;     // size relative to the page diagonal
inline constexpr int kFitTargetIsScale = 8;  // the target is the scale factor itself

// One computation over a private copy of a record and the page size.  The
// record is never written.
class CStampCalc : public COwnedStamp {
public:
    CStampCalc(const BYTE* record, int pageWidth, int pageHeight);

    // Fills the placement from the frame and text sizes; a valid placement
    // is left as it is.  0 when the page size is not positive or a step
    // fails (the placement then stays invalid).
    int CalcLayout(StampPlacement& placement, SIZE frame, SIZE text);
    // The percent position (x in the low 32 bits, y in the high 32 bits)
    // that puts a stamp of the placement's box size at the preset.  0 when
    // the page size is not positive.
    int PositionFromPreset(const StampPlacement& placement, int preset, int64_t* position);
    // The stamp centre and the page point the preset refers to for a stamp
    // of the given size; presets other than 2-10 use the stored position.
    int AnchorPoint(RealPoint* reference, RealPoint* centre, double width, double height, int preset);
    // Axis 0 = x, 1 = y; toPage 1 = percent to page, 0 = page to percent.
    // 0 when the page dimension is not positive.
    double PercentCoordinate(double value, int axis, int toPage);
    // Turns a width x height rectangle by radians about (0, 0) and scales it
    // to the target (negative: fitted into the page, or to its diagonal);
    // the turned, scaled corners and their bounding box (of the unturned
    // rectangle for a circle).  0 when the measured size rounds to 0.
    int FitAndRotate(RealQuad* quad, RealBox* box, double radians, double scale, double width, double height,
                     int flags, double target);
    int PlaceStamp(StampPlacement& placement, int tenths, int percent, SIZE frame, SIZE text);
    int CentreOnAnchor(StampPlacement& placement);

private:
    double Percent(double value, int axis, int toPage);
    void Fit(RealQuad* quad, RealBox* box, double radians, double scale, double width, double height, int flags,
             double target);
    void Place(StampPlacement& placement, int tenths, int percent, SIZE frame, SIZE text);
    void Centre(StampPlacement& placement);

    int pageWidth_;
    int pageHeight_;
};

}  // namespace Stamp
