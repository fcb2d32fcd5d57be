// The builder of the 904-byte stamp record.
#include "ui/settings/stamprecord.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"

namespace le = zv::le;
using namespace StampRecord;

namespace {

// Short reads of a function's current item. Value leaves *v alone when it fails, and the builder
// reuses one v for many functions, so v may be used only after a call that returned true.
struct Reader {
    UICore::IUICore* core;
    bool Value(DWORD fid, LONG* v) {
        DWORD id = 0;
        if (!core->GetCurrentItemId(fid, &id)) return false;
        *v = static_cast<LONG>(id);
        return true;
    }
    bool Number(DWORD fid, LONG* v) { return core->GetCurrentItemXValue(fid, v, 0) != 0; }
    bool Text(DWORD fid, std::u16string* t) { return core->GetCurrentItemYString(fid, t, 0) != 0; }
    bool Is(DWORD fid, LONG want) {
        LONG v = 0;
        return Value(fid, &v) && v == want;
    }
};

// Copies at most chars - 1 units and then a zero: with chars 4, "abcdef" is stored as "abc" and
// its terminator. An empty text writes nothing, so the field must already be zero. chars must be
// at least 1, or chars - 1 wraps around.
void PutText(BYTE* record, size_t offset, size_t chars, const std::u16string& text) {
    if (text.empty()) return;
    size_t n = text.size() < chars - 1 ? text.size() : chars - 1;
    for (size_t i = 0; i < n; ++i) le::put16(record, offset + 2 * i, text[i]);
    le::put16(record, offset + 2 * n, 0);
}

}  // namespace

int BuildStampRecordFromUICore(UICore::IUICore* core, UICore::IStringSource* strings, int recordNumber,
                               BYTE* record, int applyColour, int alternative) {
    if (core == nullptr || record == nullptr) return 0;
    const bool first = recordNumber == 0;
    Reader r{core};

    // Must come before the first put: a function without a current item leaves its field
    // unwritten, and that field has to read as zero.
    std::memset(record, 0, kSize);
    le::put32(record, kVersionOff, kVersion);
    le::put32(record, kRecordSizeOff, static_cast<DWORD>(kSize));
    le::put16(record, kParam29, 4);
    le::put16(record, kParam30, 2);
    le::put16(record, kParam32, 30);
    le::put16(record, kRecordClass, first ? 1 : 2);

    // The stamp function.
    DWORD choice = first ? 249 : 250;
    LONG cl = 0;
    DWORD stamp = first ? (alternative ? 238 : 210) : (alternative ? 239 : 211);
    // A "cl" of 1 on the choice function makes that function itself the stamp function, which also
    // overrides the one picked by alternative.
    if (core->GetCurrentItemAttributeInt(choice, u"cl", &cl, 1) && cl == 1) stamp = choice;

    DWORD item = 0;
    if (core->GetCurrentItemId(stamp, &item)) le::put16(record, kId, static_cast<WORD>(item));
    LONG j = 0;
    // A nonzero "j" is the string id of the name. With 0 the name is the text of function 606 or
    // 616 instead.
    if (core->GetCurrentItemAttributeInt(stamp, u"j", &j, 0)) le::put32(record, kNameStringId, static_cast<DWORD>(j));

    // The name.
    std::u16string name;
    if (j != 0) {
        if (strings != nullptr) strings->GetString(static_cast<DWORD>(j), &name);
    } else {
        r.Text(first ? 606 : 616, &name);
    }
    PutText(record, kName, kNameChars, name);

    LONG v = 0;
    if (!first) {
        le::put16(record, kContentKind, 2);
    } else if (r.Value(813, &v)) {
        // With 813 at 1 the stamp's item id decides: 768 gives 2, 769 gives 3. Other values of 813
        // give 4, and without a current item the field stays 0.
        le::put16(record, kContentKind, v == 1 ? (item <= 768 ? 2 : 3) : 4);
    }

    bool skip8 = false;
    if (first) {
        std::u16string t;
        if (r.Text(607, &t)) PutText(record, kPicturePath, kPicturePathChars, t);
        if (r.Number(401, &v)) le::put32(record, kPosX, static_cast<DWORD>(v));
        if (!r.Number(402, &v)) {
            le::put16(record, kTintPattern, 1);
            le::put16(record, kTileSizeClass, 1);
            skip8 = true;
        } else {
            le::put32(record, kPosY, static_cast<DWORD>(v));
        }
    }
    if (!skip8) {
        if (!first) {
            if (r.Value(229, &v)) le::put16(record, kTintPattern, static_cast<WORD>(v));
            if (r.Value(821, &v)) le::put16(record, kTileSizeClass, static_cast<WORD>(v));
        } else {
            le::put16(record, kTintPattern, 1);
            le::put16(record, kTileSizeClass, 1);
        }
    }

    // Placement.
    if (!first) {
        if (r.Value(227, &v)) le::put16(record, kLayout, v == 1 ? 2 : 3);
        le::put16(record, kPreset, 2);
    } else if (r.Value(212, &v)) {
        // Item 0 of function 212 gives layout 2 with preset 2; a nonzero item gives layout 1 and
        // is itself the preset, so 5 is stored as layout 1, preset 5.
        le::put16(record, kLayout, v != 0 ? 1 : 2);
        le::put16(record, kPreset, static_cast<WORD>(v != 0 ? v : 2));
    }
    // Read back from the record because either branch above may have set it. The choice of the
    // text function and the size reference depend on it, so the placement has to be written first.
    const bool placement2 = le::get16(record, kLayout) == 2;

    // The stamp text.
    DWORD textFn = first ? (placement2 ? 620 : 603) : 614;
    std::u16string stampText;
    bool haveText = r.Text(textFn, &stampText);
    if (haveText) PutText(record, kText, kTextChars, stampText);

    le::put16(record, kSizeReference, placement2 ? 3 : 1);
    if (r.Number(first ? 404 : 422, &v)) le::put16(record, kSizePercent, static_cast<WORD>(v));
    if (r.Number(first ? 403 : 424, &v)) le::put16(record, kDensity, static_cast<WORD>(v));
    // Stored in tenths: 45 becomes 450. A negative angle is kept as its 16-bit two's complement.
    if (r.Number(first ? 405 : 423, &v)) le::put16(record, kAngle, static_cast<WORD>(v * 10));
    le::put16(record, kRowStep, r.Is(first ? 529 : 531, 1) ? 1 : 0);
    std::u16string font;
    if (r.Text(first ? 617 : 618, &font)) PutText(record, kFaceName, kFaceNameChars, font);

    // Colour.
    const bool mono = r.Is(801, 1);
    DWORD colourFn = first ? 213 : 811;
    const WCHAR* names[3] = {u"E", u"G", u"R"};
    for (int i = 0; i < 3; ++i) {
        LONG c = 0;
        // "E", "G" and "R" go to three consecutive bytes from kColourBlue on, reduced to their low
        // byte (0x12B becomes 0x2B). With 801 at 1 all three stay zero.
        if (!mono && core->GetCurrentItemAttributeInt(colourFn, names[i], &c, 0))
            le::put8(record, kColourBlue + i, static_cast<BYTE>(c & 0xFF));
    }
    if (r.Number(first ? 420 : 421, &v)) le::put16(record, kLineSpacing, static_cast<WORD>(v));

    // Check list.
    DWORD list = first ? 901 : 905;
    std::vector<DWORD> ids;
    core->GetItemIds(list, ids);
    DWORD checks = 0;
    // Bit n stands for the n-th item of the list, not for its id, and the walk ends at 32 because
    // the flags are one 32-bit word. An item counts as checked when the function named by its "g"
    // has current item 1.
    for (size_t n = 0; n < ids.size() && n < 32; ++n) {
        LONG g = 0;
        DWORD cur = 0;
        if (core->GetItemAttributeInt(list, ids[n], u"g", &g) && g > 0 &&
            core->GetCurrentItemId(static_cast<DWORD>(g), &cur) && cur == 1)
            checks |= 1u << n;
    }
    le::put32(record, kStyleFlags, checks);

    if (first && haveText) {
        // The flag in the record depends on the text alone. Selecting 591 changes the core and
        // happens only with applyColour: item 1 when the text contains 'col', item 2 when it does
        // not.
        if (stampText.find(u"'col'") != std::u16string::npos) {
            le::put32(record, kExtraFlags, le::get32(record, kExtraFlags) | kExtraFlagColour);
            if (applyColour) core->SelectItemById(591, 1, 0, 0);
        } else if (applyColour) {
            core->SelectItemById(591, 2, 0, 0);
        }
    }

    // Bit 0x1 is set for both stamps. Bits 0x20 and 0x40 exclude each other, since they need 223
    // at 2 and at 0.
    DWORD flags = 0x1;
    if (first && r.Is(814, 2)) flags |= 0x2;
    if (r.Is(510, 1)) flags |= 0x4;
    if (!first && r.Is(823, 1)) flags |= 0x8;
    if (!first && r.Is(223, 2) && r.Is(801, 2)) flags |= 0x20;
    if (!first && r.Is(223, 0)) flags |= 0x40;
    le::put32(record, kOptionFlags, flags);
    return 1;
}
