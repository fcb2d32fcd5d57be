// The rules the stamp image's bitmap cache and output follow: how far a
// change of one attribute lowers the cache, the bit count of the output
// bitmap and the colour a text stamp is drawn in.
#pragma once

#include "platform/base/types.h"
#include "ui/stamp/stampdata.h"

namespace Stamp {

// Cache levels: what the next bitmap must rebuild.
enum CacheLevel {
    kRebuildAll = 0,     // the base, faded and result bitmaps
    kRebuildFaded = 1,   // the faded and the result bitmap
    kRebuildResult = 2,  // the result bitmap (and the placement)
    kUpToDate = 4,
};

// The stamp image's modes.
inline constexpr int kPreviewMode = 0;
inline constexpr int kPrintMode = 1;

// The level a change of the attribute asks for, the stamp being as it is
// after the change: everything when the expanded text changed or the stamp
// became or stopped being a repeated or tiled text; otherwise by the
// attribute (kUpToDate for one that changes no drawing).
int CacheLevelAfterChange(IStampData& stamp, int attribute, bool textChanged, bool patternChanged);

// The bit count of the output bitmap (0: compatible with the DC).  For a
// picture, its own bit count (0: not read yet, taken as 24) unless more is
// asked for.
int OutputBitCount(IStampData& stamp, int mode, int requested, int pictureBits);

// The colour a text stamp is drawn in: a watermark's colour lightened by
// its density, a security text black in print and in its colour with empty
// channels raised to 200 in preview.
COLORREF TextColour(IStampData& stamp, int mode);

}  // namespace Stamp
