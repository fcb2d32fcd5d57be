// The rules of the stamp image's bitmap cache and output.
#include "ui/stamp/stampcache.h"

#include <algorithm>
#include <initializer_list>

#include "platform/gdi/gdi.h"

namespace Stamp {
namespace {

bool In(int attribute, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), attribute) != ids.end();
}

}  // namespace

int CacheLevelAfterChange(IStampData& stamp, int attribute, bool textChanged, bool patternChanged) {
    // Either flag outranks the attribute lists below, so even an attribute that appears in none of
    // them leads to a full rebuild.
    if (textChanged || patternChanged) return kRebuildAll;
    if (!IsPatternLayout(stamp)) {
        if (In(attribute, {5, 6, 7, 9, 21, 23, 24, 25, 26, 27})) return kRebuildAll;
        if (In(attribute, {10, 13, 14, 15, 16, 17, 22})) return kRebuildResult;
        // Attribute 18 costs a picture its faded bitmap but a plain text just the result. A
        // pattern layout rebuilds everything for it, so the two lists can't be merged.
        if (attribute == 18) return IsPictureStamp(stamp) ? kRebuildFaded : kRebuildResult;
        if (attribute == 20) return IsTextStamp(stamp) ? kRebuildAll : kUpToDate;
        return kUpToDate;
    }
    if (In(attribute, {0, 5, 10, 17, 18, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 36, 41, 43}))
        return kRebuildAll;
    if (In(attribute, {19, 35, 37, 38, 39, 40, 42})) return kRebuildResult;
    return kUpToDate;
}

int OutputBitCount(IStampData& stamp, int mode, int requested, int pictureBits) {
    if (IsPictureStamp(stamp)) {
        const int own = pictureBits > 0 ? pictureBits : 24;
        if (requested == 0) return own;
        // A request below the picture's own depth gives 24, not the requested count: 8 asked of a
        // 32-bit picture returns 24.
        return requested >= own ? requested : 24;
    }
    if (requested != 0) return requested;
    if (mode == kPrintMode) return 1;
    return IsPatternLayout(stamp) ? 1 : 0;
}

COLORREF TextColour(IStampData& stamp, int mode) {
    const uint32_t colour = uint32_t(stamp.GetValue(22).IntValue());
    int channel[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    if (stamp.GetValue(37).IntValue() == kSecurityText) {
        if (mode == kPrintMode) return RGB(0, 0, 0);
        // Just channels that are exactly 0 change, so pure red (255, 0, 0) becomes (255, 200,
        // 200).
        for (int& c : channel)
            if (c == 0) c = 200;
    } else {
        // A density outside 0-100 (a damaged record) is held to it, so that
        // every channel stays a colour.
        const int density = std::clamp(stamp.GetValue(18).IntValue(), 0, 100);
        // The distance from white is scaled by the density, and the added 50 rounds to nearest.
        // Channel 0 at density 50 gives 255 - 12800 / 100 = 127; density 100 keeps the channel and
        // density 0 gives 255.
        for (int& c : channel) c = 255 - ((255 - c) * density + 50) / 100;
    }
    return RGB(BYTE(channel[0]), BYTE(channel[1]), BYTE(channel[2]));
}

}  // namespace Stamp
