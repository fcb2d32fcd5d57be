// The stamp image's cache rules, output bit counts and text colours, against
// values worked out by hand.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "ui/stamp/stampcache.h"

namespace stamp_cache_test {

using namespace Stamp;

// Sets just the attributes these tests vary: kind in 9 (1 bitmap, 3 text, 4 picture), layout in 10
// (1 single, 2 repeated, 3 tiled) and the record class in 37.
COwnedStamp Record(int kind, int layout, int recordClass = kWatermark) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(5), 1);
    r.SetValue(CStampDataValue(kind), 9);
    r.SetValue(CStampDataValue(layout), 10);
    r.SetValue(CStampDataValue(recordClass), 37);
    return r;
}

// Each row lists attributes that share one level for one stamp. The same attribute can differ by
// layout: 26 rebuilds everything for a single stamp and nothing for a pattern. It can also differ
// by kind: 20 rebuilds everything for text and nothing for a picture or bitmap.
TEST(StampCache, LevelOfEachAttribute) {
    COwnedStamp text = Record(3, 1), picture = Record(4, 1), bitmap = Record(1, 1), repeated = Record(3, 2),
                tiled = Record(3, 3);
    struct Case {
        const char* what;
        COwnedStamp* stamp;
        std::initializer_list<int> attributes;
        int level;
    };
    const Case cases[] = {
        {"single: content", &text, {5, 6, 7, 9, 21, 23, 24, 25, 26, 27}, kRebuildAll},
        {"single: placement", &text, {10, 13, 14, 15, 16, 17, 22}, kRebuildResult},
        {"single: nothing", &text, {0, 1, 2, 3, 4, 8, 11, 12, 19, 28, 33, 35, 36, 37, 41, 43, 44, 45}, kUpToDate},
        {"text density", &text, {18}, kRebuildResult},
        {"picture density", &picture, {18}, kRebuildFaded},
        {"bitmap density", &bitmap, {18}, kRebuildResult},
        {"text angle", &text, {20}, kRebuildAll},
        {"picture angle", &picture, {20}, kUpToDate},
        {"bitmap angle", &bitmap, {20}, kUpToDate},
        {"pattern: everything", &repeated,
         {0, 5, 10, 17, 18, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 36, 41, 43}, kRebuildAll},
        {"pattern: result", &tiled, {19, 35, 37, 38, 39, 40, 42}, kRebuildResult},
        {"pattern: nothing", &repeated, {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 26, 27, 44, 45}, kUpToDate},
    };
    // Both flags stay false here, so the level comes from the attribute and the stamp alone.
    for (const Case& c : cases)
        for (int attribute : c.attributes)
            EXPECT_EQ(c.level, CacheLevelAfterChange(*c.stamp, attribute, false, false))
                << c.what << ", attribute " << attribute;
    // A changed text or a change between single and pattern: everything.
    EXPECT_EQ(kRebuildAll, CacheLevelAfterChange(text, 44, true, false));
    // Attribute 1 is in the pattern's "nothing" row and 44 in the single stamp's, so the flags
    // alone raise these two to kRebuildAll.
    EXPECT_EQ(kRebuildAll, CacheLevelAfterChange(repeated, 1, false, true));
}

// For text and bitmaps a nonzero request wins; without one, print gives 1, and preview gives 0 for
// a single stamp but 1 for a repeated one. A picture takes the larger of the request and its own
// count, so 8 asked of a 24-bit picture stays 24.
TEST(StampCache, OutputBitCounts) {
    COwnedStamp text = Record(3, 1), repeated = Record(3, 2), picture = Record(4, 1), bitmap = Record(1, 1);
    struct Case {
        const char* what;
        COwnedStamp* stamp;
        // A requested value of 0 means no request, and a pictureBits value of 0 means the picture
        // has not been read, for which 24 is expected.
        int mode, requested, pictureBits, bits;
    };
    const Case cases[] = {
        {"print text", &text, kPrintMode, 0, 0, 1},
        {"print repeated", &repeated, kPrintMode, 0, 0, 1},
        {"print bitmap", &bitmap, kPrintMode, 0, 0, 1},
        {"preview single", &text, kPreviewMode, 0, 0, 0},
        {"preview bitmap", &bitmap, kPreviewMode, 0, 0, 0},
        {"preview repeated", &repeated, kPreviewMode, 0, 0, 1},
        {"requested", &text, kPreviewMode, 24, 0, 24},
        {"picture unread", &picture, kPrintMode, 0, 0, 24},
        {"picture own", &picture, kPrintMode, 0, 8, 8},
        {"picture fewer asked", &picture, kPrintMode, 8, 24, 24},
        {"picture more asked", &picture, kPrintMode, 32, 24, 32},
        {"picture as asked", &picture, kPreviewMode, 8, 8, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, OutputBitCount(*c.stamp, c.mode, c.requested, c.pictureBits)) << c.what;
}

// A watermark channel c becomes 255 - ((255 - c) x density + 50) / 100 in integers, the same in
// print and preview. Security text does not follow the density: at 10 a channel of 0 would fade to
// 229, but the preview expects 200, and print expects black even for blue.
TEST(StampCache, TextColours) {
    struct Case {
        const char* what;
        int recordClass;
        COLORREF colour;
        int density, mode;
        COLORREF shown;
    };
    // Densities outside 0 to 100 are held to that range. Unclamped, black at 250 would come to 255
    // - 638 = -383, and at -20 to 305, neither of which fits a channel.
    const Case cases[] = {
        // 255 - (255 x 50 + 50) / 100 = 127 for the empty channels.
        {"red at 50", kWatermark, RGB(255, 0, 0), 50, kPrintMode, RGB(255, 127, 127)},
        {"red at 50, preview", kWatermark, RGB(255, 0, 0), 50, kPreviewMode, RGB(255, 127, 127)},
        {"full density", kWatermark, RGB(10, 20, 30), 100, kPrintMode, RGB(10, 20, 30)},
        {"no density", kWatermark, RGB(10, 20, 30), 0, kPrintMode, RGB(255, 255, 255)},
        // 255 - (245 x 33 + 50) / 100 = 255 - 81.
        {"grey at 33", kWatermark, RGB(10, 10, 10), 33, kPrintMode, RGB(174, 174, 174)},
        {"density above 100", kWatermark, RGB(0, 0, 0), 250, kPrintMode, RGB(0, 0, 0)},
        {"density below 0", kWatermark, RGB(0, 0, 0), -20, kPrintMode, RGB(255, 255, 255)},
        {"security, preview", kSecurityText, RGB(0, 0, 255), 10, kPreviewMode, RGB(200, 200, 255)},
        {"security, print", kSecurityText, RGB(0, 0, 255), 10, kPrintMode, RGB(0, 0, 0)},
        {"security black, preview", kSecurityText, RGB(0, 0, 0), 10, kPreviewMode, RGB(200, 200, 200)},
    };
    for (const Case& c : cases) {
        COwnedStamp r = Record(3, 1, c.recordClass);
        // COLORREF is unsigned and the attribute is stored as a signed number; RGB leaves the top
        // byte 0, so the cast keeps the value.
        r.SetValue(CStampDataValue(int32_t(c.colour)), 22);
        r.SetValue(CStampDataValue(c.density), 18);
        EXPECT_EQ(c.shown, TextColour(r, c.mode)) << c.what;
    }
}

}  // namespace stamp_cache_test
