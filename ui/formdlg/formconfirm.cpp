/*
 * Compares the job's current settings with those of a front and a back form and words the
 * differences as table rows. ReadCurrentSettings first brings the core's current items into the
 * encoding the forms use. CompareSettings then turns that snapshot and one form into a set of
 * difference bits, so it is called once per form. ConfirmRows takes the snapshot, both forms and
 * both bit sets and looks up the texts. Nothing is kept between the calls, so the bits have to
 * come from the same snapshot and forms that are passed on.
 */
#include "ui/formdlg/formconfirm.h"

#include <cstdio>

#include "platform/base/strings.h"

namespace UIProc {

namespace {

DWORD Current(UICore::IUICore* core, DWORD fid) {
    // Reads as 0 when the lookup writes nothing. The core is not tested here; callers do that.
    DWORD v = 0;
    core->GetCurrentItemId(fid, &v);
    return v;
}

std::u16string String(IFormStrings* strings, DWORD id) {
    std::u16string t;
    // Without a string source the text is empty, and rows are still built.
    if (strings) strings->GetString(id, &t);
    return t;
}

// The pattern has to consume the value first and the unit second. The unit passes through UTF-8
// because snprintf writes narrow text; the result is cut at 259 bytes.
std::u16string Format(const char* pattern, long value, const std::u16string& unit) {
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, pattern, value, zv::ToUtf8(unit).c_str());
    return zv::ToU16(buffer);
}

// The display name of an item of 200 (the string of its "j"); false when
// the item does not exist.
bool PaperName(UICore::IUICore* core, IFormStrings* strings, long id, std::u16string* out) {
    LONG j = 0;
    // Negative ids are refused before the cast, which would turn -1 into 4294967295.
    if (id < 0 || !core->GetItemJValue(200, DWORD(id), &j)) return false;
    *out = String(strings, DWORD(j));
    return true;
}

}  // namespace

int ReadCurrentSettings(UICore::IUICore* core, CurrentFormSettings* out) {
    if (!core || !out) return 0;
    // Filled locally and copied at the end, so out is untouched when an argument is null.
    CurrentFormSettings c;
    c.paper = int16_t(Current(core, 200));
    c.orientation = int16_t(Current(core, 800));
    // Item 2 of 801 becomes 1 and any other becomes 2, the values ConfirmRows words as the two
    // colour texts.
    c.colour = Current(core, 801) == 2 ? 1 : 2;
    LONG h = 0;
    core->GetCurrentItemAttributeInt(419, u"H", &h, 0);
    c.resolution = int16_t(h);
    if (c.colour == 1) {
        // Colour 1 has the fixed mode 2; function 815 counts only for the other setting.
        c.colourMode = 2;
    } else {
        const DWORD mode = Current(core, 815);
        c.colourMode = mode == 1 ? 0x00 : mode == 2 ? 0x10 : 0x20;
    }
    LONG zoom = 0;
    core->GetCurrentItemXValue(306, &zoom, 0);
    c.zoom = int16_t(zoom);
    c.output = int16_t(Current(core, 203));
    if (Current(core, 500) == 1) {
        const DWORD layout = Current(core, 806);
        // Layout 1 gives 2 pages, layout 3 gives 4, and any other leaves 0, which is shown as "-".
        c.pagesPerSheet = layout == 1 ? 2 : layout == 3 ? 4 : 0;
    }
    // Has to follow the block above because it overrides it: with layout 3 and 507 at 1 the result
    // is 2, not 4.
    if (Current(core, 507) == 1) c.pagesPerSheet = 2;
    *out = c;
    return 1;
}

DWORD CompareSettings(const CurrentFormSettings& c, const FormSettings& f) {
    DWORD bits = 0;
    // The form's id is narrowed just as the current one was. An id of 40000 is -25536 on both
    // sides and still compares equal; without the cast it would always count as different.
    if (c.paper != int16_t(f.paperSizeId)) bits |= kDiffPaper;
    if (c.orientation != f.orientation) bits |= kDiffOrientation;
    if (c.colour != f.colour) bits |= kDiffColour;
    if (c.resolution != int16_t(f.resolution)) bits |= kDiffResolution;
    if (c.colourMode != f.colourMode) bits |= kDiffColourMode;
    if (c.zoom != int16_t(f.zoom)) bits |= kDiffZoom;
    if (c.output != int16_t(f.outputSizeId)) bits |= kDiffOutput;
    if (c.pagesPerSheet != f.pagesPerSheet) bits |= kDiffPages;
    return bits;
}

std::vector<ConfirmRow> ConfirmRows(UICore::IUICore* core, IFormStrings* strings, const CurrentFormSettings& c,
                                    const FormSettings& front, DWORD frontBits, const FormSettings& back,
                                    DWORD backBits) {
    std::vector<ConfirmRow> rows;
    if (!core) return rows;
    struct Kind {
        DWORD bit, label;
    };
    // The order of this table is the order of the rows, whatever the bit values: paper (0x2) comes
    // before orientation (0x1).
    static const Kind kinds[] = {{kDiffPaper, 60158},      {kDiffOrientation, 60155}, {kDiffColour, 60148},
                                 {kDiffResolution, 60166}, {kDiffColourMode, 60163},  {kDiffZoom, 60167},
                                 {kDiffOutput, 60156},     {kDiffPages, 60162}};
    // One cell of a kind for a value; false leaves the cell out.
    auto cell = [&](DWORD bit, long value, std::u16string* out) -> bool {
        switch (bit) {
        case kDiffPaper:
        // Paper and output size are both named from the items of 200. An unknown id makes this the
        // one case that leaves a cell out.
        case kDiffOutput: return PaperName(core, strings, value, out);
        case kDiffOrientation: *out = String(strings, value == 1 ? 60160 : 60153); return true;
        case kDiffColour: *out = String(strings, value == 1 ? 60148 : 60147); return true;
        case kDiffResolution: *out = Format("%lu%s", value, String(strings, 60149)); return true;
        case kDiffColourMode: *out = String(strings, ColourModeTextId(BYTE(value))); return true;
        case kDiffZoom: *out = Format("%ld%s", value, String(strings, 60159)); return true;
        default: *out = value == 0 ? u"-" : Format("%lu %s", value, String(strings, 60157)); return true;
        }
    };
    // Uses the same casts as CompareSettings, so the values shown are the ones that were compared.
    auto valueOf = [](DWORD bit, const FormSettings& f) -> long {
        switch (bit) {
        case kDiffPaper: return int16_t(f.paperSizeId);
        case kDiffOrientation: return f.orientation;
        case kDiffColour: return f.colour;
        case kDiffResolution: return int16_t(f.resolution);
        case kDiffColourMode: return f.colourMode;
        case kDiffZoom: return int16_t(f.zoom);
        case kDiffOutput: return int16_t(f.outputSizeId);
        default: return f.pagesPerSheet;
        }
    };
    auto currentOf = [&c](DWORD bit) -> long {
        switch (bit) {
        case kDiffPaper: return c.paper;
        case kDiffOrientation: return c.orientation;
        case kDiffColour: return c.colour;
        case kDiffResolution: return c.resolution;
        case kDiffColourMode: return c.colourMode;
        case kDiffZoom: return c.zoom;
        case kDiffOutput: return c.output;
        default: return c.pagesPerSheet;
        }
    };
    for (const Kind& k : kinds) {
        // One differing form is enough for a row. With front bits 0x20 and back bits 0x2, the
        // paper row fills columns 0, 1 and 3 and the zoom row 0, 1 and 2.
        if (!((frontBits | backBits) & k.bit)) continue;
        ConfirmRow row;
        row.cells[0] = String(strings, k.label);
        row.present[0] = true;
        row.present[1] = cell(k.bit, currentOf(k.bit), &row.cells[1]);
        // A form that agrees with the current setting keeps its cell absent.
        if (frontBits & k.bit) row.present[2] = cell(k.bit, valueOf(k.bit, front), &row.cells[2]);
        if (backBits & k.bit) row.present[3] = cell(k.bit, valueOf(k.bit, back), &row.cells[3]);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace UIProc
