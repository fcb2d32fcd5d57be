// A form's settings shown as the nine information texts and put into a UI
// core, on the small model of the form tests.
#include <gtest/gtest.h>

#include <map>

#include "ui/formdlg/formsettings.h"
#include "ui/formdlg/tests/formtest_core.h"

namespace {

// Stands in for the dialogs' string source. An id that is not in the map returns 0 and leaves the
// output untouched, and the map is a plain member so that a test can erase entries and drive the
// fallback path.
struct Strings : UIProc::IFormStrings {
    int GetString(DWORD id, std::u16string* out) override {
        auto it = texts.find(id);
        if (it == texts.end()) return 0;
        *out = it->second;
        return 1;
    }
    // Paper texts sit at 9000 plus the paper id: the form's papers 9 and 11 are looked up as 9009
    // and 9011.
    std::map<DWORD, std::u16string> texts = {
        {9009, u"A4"}, {9011, u"A5"}, {60160, u"Portrait"}, {60153, u"Landscape"}, {10128, u"Colour"},
        {10131, u"Monochrome"}, {60149, u" dpi"}, {60159, u" %"}, {60157, u"pages"}, {60150, u"Mode 1"},
        {60152, u"Mode other"}, {60164, u"Low 2"}};
};

// The baseline form, returned by value so that each test can edit its own copy. Paper sizes are in
// 0.1 mm, so A4 is 2100 x 2970.
UIProc::FormSettings A4Form() {
    UIProc::FormSettings f;
    f.paperWidth = 2100, f.paperLength = 2970, f.paperSizeId = 9;
    // Printable size of A4's "I"/"F" dots in 0.1 mm: 4760 x 254 / 600.
    f.printableWidth = 2015, f.printableLength = 2884;
    // Colour 2 means monochrome here and 1 means colour, the reverse of a DEVMODE's dmColor.
    f.orientation = 1, f.resolution = 1200, f.colour = 2, f.colourMode = 0x20, f.pagesPerSheet = 2;
    f.outputWidth = 1480, f.outputLength = 2100, f.outputSizeId = 11, f.zoom = 71;
    return f;
}

// The call's result is not checked; a read that leaves v alone comes back as 0.
DWORD Current(UICore::IUICore& c, DWORD fid) {
    DWORD v = 0;
    c.GetCurrentItemId(fid, &v);
    return v;
}
// Starts at -1, which no expectation here uses, so an attribute that was not read cannot pass for
// a real value.
LONG Attr(UICore::IUICore& c, DWORD fid, DWORD iid, const char16_t* name) {
    LONG v = -1;
    c.GetItemAttributeInt(fid, iid, name, &v);
    return v;
}

// In dots at 600 per inch. The custom-size checks take both 120s off the width (240) and both 100s
// off the length (200).
const UIProc::ModelMargins kMargins = {120, 100, 120, 100};

}  // namespace

TEST(FormSettingsTransfer, KnownPapersAndChoices) {
    formdlg_test::ModelCore m;
    ASSERT_TRUE(m.Load("apply_known"));
    ASSERT_EQ(UIProc::ApplyFormSettingsToCore(&m.core, A4Form(), kMargins, u"C:\\forms\\", u"A.zfp"), 1);
    EXPECT_EQ(Current(m.core, 200), 9u);
    EXPECT_EQ(Current(m.core, 203), 11u);
    EXPECT_EQ(Current(m.core, 546), 2u) << "the printable size matches";
    // Two pages per sheet selects item 1 of 500; an unsupported count leaves it at 2, as the table
    // test below shows.
    EXPECT_EQ(Current(m.core, 500), 1u);
    EXPECT_EQ(Current(m.core, 806), 1u);
    // 1200 dots per inch selects item 3, distinct from the 2 that stays when a resolution has no
    // match.
    EXPECT_EQ(Current(m.core, 419), 3u);
    EXPECT_EQ(Current(m.core, 801), 1u);
    EXPECT_EQ(Current(m.core, 815), 3u);
    EXPECT_EQ(Current(m.core, 220), 2u);
    EXPECT_EQ(Current(m.core, 822), 3u);
    EXPECT_EQ(Current(m.core, 1000), 0u);
    LONG zoom = 0, copies = 0;
    m.core.GetCurrentItemXValue(306, &zoom, 0);
    m.core.GetCurrentItemXValue(300, &copies, 0);
    EXPECT_EQ(zoom, 71);
    EXPECT_EQ(copies, 1);
    std::u16string text;
    m.core.GetCurrentItemYString(622, &text, 0);
    EXPECT_EQ(text, u"C:\\forms\\");
    m.core.GetCurrentItemYString(698, &text, 0);
    EXPECT_EQ(text, u"A.zfp");
    EXPECT_EQ(UIProc::ApplyFormSettingsToCore(nullptr, A4Form(), kMargins, nullptr, nullptr), 0);
}

TEST(FormSettingsTransfer, CustomSizesAndLeftAlone) {
    // Captureless lambdas convert to these function pointers, so each row carries its own edit of
    // the baseline and its own checks.
    struct Case {
        const char* what;
        void (*edit)(UIProc::FormSettings&);
        void (*check)(UICore::CUICore&);
    } cases[] = {
        {"a user-defined paper puts both papers in as custom sizes",
         [](UIProc::FormSettings& f) { f.paperSizeId = 1000; },
         [](UICore::CUICore& c) {
             // The output paper still has the known id 11, yet it becomes custom item 256 too: one
             // user-defined paper sends both down the custom path.
             EXPECT_EQ(Current(c, 200), 256u);
             EXPECT_EQ(Current(c, 203), 256u);
             EXPECT_EQ(Attr(c, 200, 256, u"c"), 2100);
             EXPECT_EQ(Attr(c, 200, 256, u"D"), 2970);
             // 2100 x 600 / 254 = 4960.6 -> 4961 and 2970 -> 7016, clamped to
             // 3000 and 4500, less the margins.
             EXPECT_EQ(Attr(c, 200, 256, u"I"), 3000 - 240);
             EXPECT_EQ(Attr(c, 200, 256, u"F"), 4500 - 200);
             EXPECT_EQ(Attr(c, 203, 256, u"c"), 1480);
             EXPECT_EQ(Attr(c, 203, 256, u"D"), 2100);
             EXPECT_EQ(Attr(c, 203, 256, u"I"), 3496 - 240);  // 1480 -> 3496.06
             // 2100 gives 4961 dots, above the 4500 that capped the length in 200, so that cap
             // does not apply to 203.
             EXPECT_EQ(Attr(c, 203, 256, u"F"), 4961 - 200);
             // The clamped width of 2760 dots is about 1168 in 0.1 mm, far from the form's 2015.
             EXPECT_EQ(Current(c, 546), 1u) << "the printable size differs";
         }},
        {"a custom paper beyond the limits keeps its size and clamps its dots",
         [](UIProc::FormSettings& f) { f.paperSizeId = 256, f.paperWidth = 5000, f.paperLength = 1000; },
         [](UICore::CUICore& c) {
             EXPECT_EQ(Attr(c, 200, 256, u"c"), 5000);
             EXPECT_EQ(Attr(c, 200, 256, u"D"), 1000);
             // 5000 x 600 / 254 is about 11811 dots before the clamp.
             EXPECT_EQ(Attr(c, 200, 256, u"I"), 3000 - 240);  // clamped to 304's "ak"
             EXPECT_EQ(Attr(c, 200, 256, u"F"), 2362 - 200);  // 1000 -> 2362.2, inside 305
         }},
        {"pages per sheet 3 leaves 500 and 806",
         [](UIProc::FormSettings& f) { f.pagesPerSheet = 3; },
         [](UICore::CUICore& c) {
             EXPECT_EQ(Current(c, 500), 2u);
             EXPECT_EQ(Current(c, 806), 1u);
         }},
        {"pages per sheet 4", [](UIProc::FormSettings& f) { f.pagesPerSheet = 4; },
         [](UICore::CUICore& c) { EXPECT_EQ(Current(c, 806), 3u); }},
        {"resolution 700 keeps the current item of 419",
         [](UIProc::FormSettings& f) { f.resolution = 700; },
         [](UICore::CUICore& c) { EXPECT_EQ(Current(c, 419), 2u); }},
        {"a colour form with mode 0x10 leaves 815",
         [](UIProc::FormSettings& f) { f.colour = 1, f.colourMode = 0x10; },
         [](UICore::CUICore& c) {
             // The colour choice is still applied, while 815 stays at 1; the baseline's mode 0x20
             // moves it to 3.
             EXPECT_EQ(Current(c, 801), 2u);
             EXPECT_EQ(Current(c, 815), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model per case, so that no selection or custom size carries over into the next.
        // A failed ASSERT ends the whole test, including the cases after it.
        formdlg_test::ModelCore m;
        ASSERT_TRUE(m.Load("apply_case"));
        UIProc::FormSettings f = A4Form();
        c.edit(f);
        ASSERT_EQ(UIProc::ApplyFormSettingsToCore(&m.core, f, kMargins, u"F", u"X"), 1);
        c.check(m.core);
    }
}

TEST(FormInformation, NineFields) {
    formdlg_test::ModelCore m;
    ASSERT_TRUE(m.Load("info"));
    Strings s;
    const auto mono = UIProc::FormInfoTexts(&m.core, &s, A4Form(), 2026, 3, 4);
    // The colour mode shows "-" for a monochrome form even though colourMode is 0x20. Month and
    // day are padded to two digits.
    const std::array<std::u16string, 9> wantMono = {u"A4",        u"Portrait", u"2026/03/04", u"Monochrome", u"1200 dpi",
                                                    u"-", u"71 %",    u"A5",         u"2 pages"};
    EXPECT_EQ(mono, wantMono);
    UIProc::FormSettings colour = A4Form();
    colour.colour = 1, colour.colourMode = 0x10, colour.orientation = 2, colour.pagesPerSheet = 3;
    colour.paperSizeId = 1000, colour.outputSizeId = 256;
    // The table's unit has a leading space and the built-in one has none, so "1200 dpi" becomes
    // "1200dpi"; the pages text reads the same either way.
    s.texts.erase(60149);  // the units fall back to their own texts
    s.texts.erase(60157);
    const auto c = UIProc::FormInfoTexts(&m.core, &s, colour, 0, 0, 0);
    // Paper ids 1000 and 256 and an all-zero date each show "-".
    const std::array<std::u16string, 9> wantColour = {u"-",      u"Landscape", u"-",    u"Colour", u"1200dpi",
                                                      u"Mode 1", u"71 %",      u"-",    u"3 pages"};
    EXPECT_EQ(c, wantColour);
    // 0x21 and 0x20 get different ids, so the low bits count even when a high bit is set.
    EXPECT_EQ(UIProc::ColourModeTextId(0x21), 60165u);
    EXPECT_EQ(UIProc::ColourModeTextId(0x02), 60164u);
    EXPECT_EQ(UIProc::ColourModeTextId(0x03), 60161u);
    EXPECT_EQ(UIProc::ColourModeTextId(0x0F), 60154u);
    EXPECT_EQ(UIProc::ColourModeTextId(0x20), 60151u);
    EXPECT_EQ(UIProc::ColourModeTextId(0x00), 60152u);
    // Sign-extended fields from the block bytes.
    BYTE block[34] = {};
    // Resolution is read from bytes 17 and 18. 0xFFFF must come out as -1; without sign extension
    // it would be 65535.
    block[17] = 0xFF, block[18] = 0xFF;
    EXPECT_EQ(UIProc::ReadFormSettingsBlock(block).resolution, -1);
}
