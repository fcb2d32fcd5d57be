/*
 * Decodes a form's attribute block into FormSettings and puts those values to two uses: texts for
 * display and selections in a UI core. Sizes in the block are tenths of a millimetre, while the
 * core's "I" and "F" attributes are 600-dpi dots, so the code converts both ways. Text building
 * replaces what it cannot look up with a fallback. The core side falls back to custom paper item
 * 256 and sets that item's attributes before selecting it.
 */
#include "ui/formdlg/formsettings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "ui/core/corequestions.h"

namespace UIProc {

namespace {

// Goes through int16_t to keep the sign: the bytes FF FF become -1, not 65535. The checks for
// negative paper ids rely on this.
LONG S16(const BYTE* b, size_t at) { return LONG(int16_t(zv::le::get16(b, at))); }

std::u16string Text(IFormStrings* strings, DWORD id, const char16_t* fallback) {
    std::u16string t;
    // An empty string counts as missing, so the fallback is used for it too.
    if (strings && strings->GetString(id, &t) && !t.empty()) return t;
    return fallback;
}

std::u16string Printf(const char* pattern, long value, const std::u16string& unit) {
    char buffer[260];
    // The pattern needs one integer conversion followed by one %s, in that order. The unit is
    // turned into UTF-8 because %s reads bytes.
    std::snprintf(buffer, sizeof buffer, pattern, value, zv::ToUtf8(unit).c_str());
    std::u16string t = zv::ToU16(buffer);
    if (t.size() > 259) t.resize(259);
    return t;
}

// value x 600 / 254, rounded half away from zero.
LONG Dots(LONG tenthsMm) {
    // Worked in 64 bits so that the product cannot overflow. For 2100: 1260000 + 127 = 1260127,
    // divided by 254 gives 4961. The sign is put back afterwards because integer division cuts
    // toward zero.
    const long long n = (long long)tenthsMm * 600;
    const long long q = (std::llabs(n) + 127) / 254;
    return LONG(n < 0 ? -q : q);
}

void Select(UICore::IUICore* core, DWORD fid, DWORD iid, int record = 1) { core->SelectItemById(fid, iid, 0, 0, record); }

}  // namespace

FormSettings ReadFormSettingsBlock(const BYTE* b) {
    FormSettings f;
    // No block gives settings that are all zero.
    if (!b) return f;
    f.paperWidth = S16(b, 6);
    f.paperLength = S16(b, 8);
    f.printableWidth = S16(b, 10);
    f.printableLength = S16(b, 12);
    f.paperSizeId = S16(b, 14);
    f.orientation = b[16];
    f.resolution = S16(b, 17);
    f.colour = b[19];
    f.colourMode = b[20];
    f.pagesPerSheet = b[21];
    f.outputWidth = S16(b, 22);
    f.outputLength = S16(b, 24);
    f.outputSizeId = S16(b, 30);
    // The last field read, bytes 32 and 33, so the block must really hold 34 bytes.
    f.zoom = S16(b, 32);
    return f;
}

DWORD ColourModeTextId(BYTE mode) {
    // The low four bits decide first; the high ones count only when the low ones are 0. So 0x12
    // gives 60164, 0x10 gives 60150, 0x20 gives 60151 and 0x00 gives 60152.
    const BYTE low = mode & 0x0F;
    if (low == 1) return 60165;
    if (low == 2) return 60164;
    if (low == 3) return 60161;
    if (low >= 4) return 60154;
    const BYTE high = mode >> 4;
    return high == 1 ? 60150 : high == 2 ? 60151 : 60152;
}

int GetPaperName(UICore::IUICore* core, IFormStrings* strings, LONG paperId, std::u16string* out) {
    // Negative ids are refused before the cast to DWORD would turn them into huge ones.
    if (!core || !out || paperId < 0) return 0;
    LONG j = 0;
    // The item's "j" value is itself a string id, looked up in a second step. `out` is written
    // only when both steps succeed.
    if (!core->GetItemJValue(200, DWORD(paperId), &j)) return 0;
    std::u16string t;
    if (!strings || !strings->GetString(DWORD(j), &t)) return 0;
    *out = t;
    return 1;
}

std::array<std::u16string, 9> FormInfoTexts(UICore::IUICore* core, IFormStrings* strings, const FormSettings& f,
                                             int year, int month, int day) {
    std::array<std::u16string, 9> t;
    std::u16string name;
    t[0] = GetPaperName(core, strings, f.paperSizeId, &name) ? name : u"-";
    t[1] = Text(strings, f.orientation == 1 ? 60160 : 60153, u"-");
    if (year > 0) {
        char date[32];
        std::snprintf(date, sizeof date, "%04lu/%02lu/%02lu", (unsigned long)year, (unsigned long)month,
                      (unsigned long)day);
        t[2] = zv::ToU16(date);
    } else {
        t[2] = u"-";
    }
    t[3] = Text(strings, f.colour == 1 ? 10128 : 10131, u"-");
    // The unit follows the number directly, as in "600dpi", whereas the pages text below has a
    // space between them.
    t[4] = Printf("%lu%s", f.resolution, Text(strings, 60149, u"dpi"));
    t[5] = Text(strings, ColourModeTextId(f.colourMode), u"-");
    t[6] = Printf("%lu%s", f.zoom, Text(strings, 60159, u"%"));
    t[7] = GetPaperName(core, strings, f.outputSizeId, &name) ? name : u"-";
    t[8] = f.pagesPerSheet == 0 ? u"-" : Printf("%lu %s", f.pagesPerSheet, Text(strings, 60157, u"pages"));
    return t;
}

int ApplyFormSettingsToCore(UICore::IUICore* core, const FormSettings& f, const ModelMargins& m, const WCHAR* folder,
                            const WCHAR* file) {
    if (!core) return 0;
    if (f.orientation == 1 || f.orientation == 2) Select(core, 800, f.orientation);

    // The paper, or the custom size when the form's paper cannot be chosen.
    LONG printableW = 0, printableL = 0;
    // The select call is part of the test: it runs only for an id that passes the range checks,
    // and if the core refuses it the custom size is used instead.
    if (f.paperSizeId < 1000 && f.paperSizeId != 256 && f.paperSizeId >= 0 &&
        core->SelectItemById(200, DWORD(f.paperSizeId), 0, 0, 1)) {
        LONG i = 0, fl = 0;
        core->GetItemAttributeInt(200, DWORD(f.paperSizeId), u"I", &i);
        core->GetItemAttributeInt(200, DWORD(f.paperSizeId), u"F", &fl);
        // Dots back to tenths of a millimetre, cut rather than rounded: 4760 x 254 / 600 = 2015.07
        // gives 2015.
        printableW = LONG((long long)i * 254 / 600);
        printableL = LONG((long long)fl * 254 / 600);
    } else {
        core->SetItemAttributeInt(200, 256, u"c", f.paperWidth);
        core->SetItemAttributeInt(200, 256, u"D", f.paperLength);
        LONG w = Dots(f.paperWidth), l = Dots(f.paperLength);
        // Only the dot sizes are clamped; "c" and "D" above keep the form's own measures.
        ClampCustomPaperSize(core, &w, &l);
        core->SetItemAttributeInt(200, 256, u"I", w - (m[0] + m[2]));
        core->SetItemAttributeInt(200, 256, u"F", l - (m[1] + m[3]));
        Select(core, 200, 256);
        // The margins are taken off in tenths of a millimetre. With 100 + 100 dots, 200 x 254 /
        // 600 cuts to 84, so a width of 2100 leaves 2016.
        printableW = f.paperWidth - LONG((long long)(m[0] + m[2]) * 254 / 600);
        printableL = f.paperLength - LONG((long long)(m[1] + m[3]) * 254 / 600);
    }
    // The comparison is exact, so a difference of a single tenth of a millimetre in either
    // direction selects item 1 of 546.
    if (printableW != f.printableWidth || printableL != f.printableLength) Select(core, 546, 1);

    // The output paper.
    if (!(f.paperSizeId < 1000 && f.outputSizeId != 256 && f.outputSizeId >= 0 &&
          core->SelectItemById(203, DWORD(f.outputSizeId), 0, 0, 1))) {
        core->SetItemAttributeInt(203, 256, u"c", f.outputWidth);
        core->SetItemAttributeInt(203, 256, u"D", f.outputLength);
        core->SetItemAttributeInt(203, 256, u"I", Dots(f.outputWidth) - (m[0] + m[2]));
        core->SetItemAttributeInt(203, 256, u"F", Dots(f.outputLength) - (m[1] + m[3]));
        Select(core, 203, 256);
    }

    // Counts other than 0, 2 and 4 leave 500 and 806 as they were.
    if (f.pagesPerSheet == 0) {
        Select(core, 500, 2);
    } else if (f.pagesPerSheet == 2 || f.pagesPerSheet == 4) {
        Select(core, 500, 1);
        Select(core, 806, f.pagesPerSheet == 2 ? 1 : 3);
    }
    Select(core, 503, 1);
    Select(core, 504, 1);
    core->SetCurrentItemXValue(306, f.zoom);
    Select(core, 804, 1);
    Select(core, 1000, 0);

    // The resolution item whose "H" is the form's, else the current one; the
    // change is not recorded.
    DWORD resolutionItem = 0;
    // Read first as the fallback when no item matches. If there is no current item either, the id
    // stays 0 and nothing is selected.
    core->GetCurrentItemId(419, &resolutionItem);
    std::vector<DWORD> ids;
    core->GetItemIds(419, ids);
    for (DWORD id : ids) {
        LONG h = 0;
        if (core->GetItemAttributeInt(419, id, u"H", &h) && h == f.resolution) {
            resolutionItem = id;
            break;
        }
    }
    if (resolutionItem) Select(core, 419, resolutionItem, 0);
    Select(core, 220, 2);

    // Other colour values leave 801 alone. For colour 2 the whole mode byte must match, so 0x10
    // selects item 2 of 815 while 0x11 leaves 815 unchanged.
    if (f.colour == 1) {
        Select(core, 801, 2);
    } else if (f.colour == 2) {
        Select(core, 801, 1);
        if (f.colourMode == 0x00) Select(core, 815, 1);
        else if (f.colourMode == 0x10) Select(core, 815, 2);
        else if (f.colourMode == 0x20) Select(core, 815, 3);
    }
    core->SetCurrentItemXValue(300, 1);
    Select(core, 505, 2);
    Select(core, 520, 1);
    Select(core, 511, 1);
    Select(core, 822, 3);
    // A null folder or file keeps the text already in the core, while an empty string replaces it.
    if (folder) core->SetCurrentItemText(622, folder);
    if (file) core->SetCurrentItemText(698, file);
    return 1;
}

}  // namespace UIProc
