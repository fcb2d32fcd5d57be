// The DEVMODE field converters, the base operations of the converters, and a
// DEVMODE written from the test model's defaults.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/base/strings.h"
#include "ui/core/traceservices.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

// Runs a body with LC_ALL set, restoring it afterwards.
class LocaleScope {
public:
    // The had_ flags tell an unset variable from one set to an empty text, so that the destructor
    // can unset the first and restore the second. Without a locpath, LOCPATH keeps its present
    // value.
    explicit LocaleScope(const char* value, const char* locpath = nullptr) {
        if (const char* s = std::getenv("LC_ALL")) saved_ = s, had_ = true;
        if (const char* s = std::getenv("LOCPATH")) savedPath_ = s, hadPath_ = true;
        setenv("LC_ALL", value, 1);
        if (locpath) setenv("LOCPATH", locpath, 1);
    }
    // Both variables are put back even when the constructor changed LC_ALL only; LOCPATH then just
    // gets its own value again.
    ~LocaleScope() {
        if (had_) setenv("LC_ALL", saved_.c_str(), 1); else unsetenv("LC_ALL");
        if (hadPath_) setenv("LOCPATH", savedPath_.c_str(), 1); else unsetenv("LOCPATH");
    }

private:
    std::string saved_, savedPath_;
    bool had_ = false, hadPath_ = false;
};

// One expected field of the record. Widths 2 and 4 use value, negative widths use text. The length
// coded in a negative width tells the reader the size of the field; the test only looks at which
// side of -1000 it lies.
struct Field {
    size_t offset;
    int width;  // 2, 4, or -n for an ANSI text of n bytes, or -1000-n for a UTF-16 text of n characters
    LONG value;
    const char* text = nullptr;
};

}  // namespace

// Every function of the test model written in ascending order with the
// model's defaults: each field at the value worked out from the model, every
// other byte zero.
TEST(DevmodeConverters, DefaultsOfTheTestModel) {
    // The locale must not prefer Letter: in mode 1 the paper converter would then write the
    // locale's paper 1 instead of the model's 9, as LocalePaper shows.
    LocaleScope c("C");
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    std::vector<DWORD> ids;
    ASSERT_TRUE(b.core.GetFunctionIds(ids));
    // The order matters because converters share words: 806, 807 and 820 write the same two layout
    // words, and 400 and 419 both can fill kResH and kResV. Sorting makes the last writer the same
    // in every run.
    std::sort(ids.begin(), ids.end());
    // The third argument is the direction: 0 writes the record from the core, 1 reads the record
    // into the core. The last argument 1 takes the model's defaults, 0 the current items.
    for (DWORD fid : ids) EXPECT_EQ(1, b.conv.ConvertFunction(fid, d.data(), 0, 1)) << fid;

    // The sizes 220 and 6,780 add up to the 7,000 bytes of the record. The fields word 0x07809F03
    // lacks the bits for paper length, paper width and vertical resolution, although those three
    // fields are filled: a filled field does not imply its bit.
    const std::vector<Field> fields = {
        // header
        {kSpecVersionOff, 2, 0x0401}, {kDriverVersionOff, 2, 0x0500}, {kDmSize, 2, 220}, {kDmDriverExtra, 2, 6780},
        {kScale, 2, 100}, {kPrivateSizeWord, 2, 6780},
        // standard part
        {kFields, 4, 0x07809F03}, {kOrientation, 2, 1}, {kPaperSize, 2, 9}, {kPaperLength, 2, 2970},
        {kPaperWidth, 2, 2100}, {kCopies, 2, 1}, {kDefaultSource, 2, 7}, {kPrintQuality, 2, 600}, {kColor, 2, 2},
        {kDuplex, 2, 3}, {kYResolution, 2, 600}, {kCollate, 2, 1}, {kICMMethod, 4, 2},
        // private part
        {kFn804, 2, 0}, {kResolution, 2, 2}, {kState220, 2, 2}, {kMode220, 2, 30}, {kResH, 2, 600}, {kResV, 2, 600},
        {kMediaP, 2, 11}, {kWordA, 2, 0x1104}, {kFn226, 2, 1}, {kUserPaperAn, 2, 1}, {kUserPaperWidth, 2, 2100},
        {kUserPaperLength, 2, 2970}, {kOutPaperAn, 2, 1}, {kOutPaperWidth, 2, 2100}, {kOutPaperLength, 2, 2970},
        {kZoom, 2, 100}, {kZoomCopy, 2, 100}, {kOutPaperId, 2, 9}, {kLayout, 2, 3}, {kLayoutDetail, 2, 4},
        {kFn810, 2, 35}, {kBinding, 2, 1}, {kFn301, 2, 210}, {kFn302, 2, 50}, {kFn415, 2, 28}, {kFn416, 2, 29},
        {kWordB, 2, 0x7}, {kWordC, 2, 0x8002}, {kFn826, 4, 70000},
        {kJobPassword, -8, 0, "pw12"}, {kJobUserId, -16, 0, "user1"}, {kJobName, -16, 0, "job name"},
        {kWordD, 4, 0x32}, {kFn202, 2, 1}, {kMediaQ, 2, 21}, {kFn839, 2, 64}, {kFn240, 2, 47}, {kFn303, 2, 13},
        {kNibbles, 4, 0x00210210}, {kWordE, 4, 0x604D}, {kWordF, 4, 0x60}, {kJobFlags, 4, 0x200},
        {kFn417, 2, 30}, {kFn418, 2, 31}, {kFn248, 2, 55}, {kFn834, 2, 59}, {kFn260, 2, 67}, {kFavorite, 2, 101},
        {kFn1000, 2, 3}, {kState220b, 2, 2}, {kRes419H, 2, 1200}, {kRes419V, 2, 600}, {kColorCopy, 2, 2},
        {kFn406, 2, 19}, {kFn407, 2, 20}, {kFn216, 2, 1},
        {2400, 2, 22}, {2402, 2, 23}, {2404, 2, 24}, {2406, 2, 7}, {2408, 2, 8}, {2410, 2, 9}, {2412, 2, 11}, {2414, 2, 40},
        {2416, 2, 22}, {2418, 2, 23}, {2420, 2, 24}, {2422, 2, 7}, {2424, 2, 8}, {2426, 2, 9}, {2428, 2, 21}, {2430, 2, 50},
        {2432, 2, 22}, {2434, 2, 23}, {2436, 2, 24}, {2438, 2, 7}, {2440, 2, 8}, {2442, 2, 9}, {2444, 2, 31}, {2446, 2, 60},
        {kFn816, 2, 41}, {kWordG, 2, 0x20}, {kFn217, 2, 24}, {kFn215, 2, 22}, {kFn218, 4, 654321}, {kFn408, 4, 123456},
        // paper-source detail block
        {kSrcWord0, 4, 1}, {kSrcFn822, 2, 2}, {kSrcFn242, 2, 3}, {3120, -1260, 0, "a622"}, {kSrcFn827, 2, 4},
        {3644, -1026, 0, "a632"}, {kSrcDd, 4, 1}, {3700, -1030, 0, "a698"}, {3764, -1026, 0, "a633"}, {3816, 4, 1},
        {3820, -1030, 0, "a699"}, {3884, -1252, 0, "a621"}, {4388, -1042, 0, "a634"}, {4472, -1026, 0, "a619"},
        {4524, 4, 1}, {4528, -1030, 0, "a697"}, {4588, 2, 6},
    };
    // Starts as zeros, so that each byte the table does not name is expected to be zero. The texts
    // are copied without their terminators, which these zeros supply.
    std::array<BYTE, kSize> want{};
    for (const Field& f : fields) {
        if (f.width == 2) le::put16(want.data(), f.offset, static_cast<WORD>(f.value));
        else if (f.width == 4) le::put32(want.data(), f.offset, static_cast<DWORD>(f.value));
        else if (f.width > -1000) std::memcpy(want.data() + f.offset, f.text, std::strlen(f.text));
        else
            for (size_t i = 0; f.text[i]; ++i) le::put16(want.data(), f.offset + 2 * i, static_cast<WORD>(f.text[i]));
    }
    // Compares single bytes rather than whole fields, which also catches a converter that writes
    // past its field or into a gap. EXPECT lets the loop go on, so one run lists every differing
    // byte.
    for (size_t i = 0; i < kSize; ++i) EXPECT_EQ(want[i], d[i]) << "byte " << i;
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(d.data())));
    // The fuzz corpus starts from this DEVMODE; ZV_DEVMODE_SEED names where to
    // write it when the corpus is remade.
    if (const char* seed = std::getenv("ZV_DEVMODE_SEED")) {
        std::ofstream out(seed, std::ios::binary);
        out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    }
}

// For duplex 2 and 3 the binding edge is worked out from orientation and duplex, and the stored
// word is ignored: portrait (1) with 3 gives 1 and with 2 gives 0, landscape (2) the reverse. Any
// other duplex in the table, 1 or 99, takes the stored word. Orientation 0 with duplex 3 gives 0,
// the same as landscape.
TEST(DevmodeConverters, BindingEdgeUnderOrientationAndDuplex) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Case {
        WORD stored;
        SHORT orientation, duplex;
        LONG want;
    } cases[] = {
        {1, 1, 2, 0}, {1, 1, 3, 1}, {0, 1, 3, 1}, {0, 1, 2, 0}, {1, 2, 2, 1}, {0, 2, 2, 1},
        {1, 2, 3, 0}, {0, 2, 3, 0}, {1, 1, 1, 1}, {0, 2, 1, 0}, {1, 0, 3, 0}, {1, -7, 99, 1},
    };
    for (const Case& c : cases) {
        auto d = BlankDevmode();
        le::put16(d.data(), kBinding, c.stored);
        le::put16(d.data(), kOrientation, static_cast<WORD>(c.orientation));
        le::put16(d.data(), kDuplex, static_cast<WORD>(c.duplex));
        // Selects the opposite of the expected item first; otherwise a read that does nothing
        // would pass.
        ASSERT_TRUE(b.Select(802, c.want == 1 ? 0 : 1));
        b.conv.ConvertFunction(802, d.data(), 1, 0);
        EXPECT_EQ(c.want, b.Value(802)) << c.stored << " " << c.orientation << " " << c.duplex;
    }
    auto d = BlankDevmode();
    ASSERT_TRUE(b.Select(802, 0));
    // The write direction replaces the old word 7 with the current item 0.
    le::put16(d.data(), kBinding, 7);
    b.conv.ConvertFunction(802, d.data(), 0, 0);
    EXPECT_EQ(0, W(d.data(), kBinding));
}

// Writing is the counterpart of the binding edge table: with 501 at 1, equal items 1 and 1 of 800
// and 802 give dmDuplex 3, 2 and 1 give 2, 2 and 0 give 3, and 1 and 0 give 2. With 501 at 2 the
// result is 1, simplex.
TEST(DevmodeConverters, Duplex) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Case {
        LONG v501, v800, v802;
        SHORT duplex;
        bool bit;
    } cases[] = {{1, 1, 1, 3, true}, {1, 2, 1, 2, true}, {1, 2, 0, 3, true}, {1, 1, 0, 2, true}, {2, 1, 1, 1, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(b.Select(501, c.v501) && b.Select(800, c.v800) && b.Select(802, c.v802));
        auto d = BlankDevmode();
        // Word A starts with the bit in the state opposite to the expected one, so the cases prove
        // both that it is set and that it is cleared.
        le::put16(d.data(), kWordA, c.bit ? 0 : 0xFFFF);
        b.conv.ConvertFunction(501, d.data(), 0, 0);
        EXPECT_EQ(c.duplex, S(d.data(), kDuplex)) << c.v501 << c.v800 << c.v802;
        EXPECT_EQ(c.bit, (W(d.data(), kWordA) & kADuplex) != 0);
        // The fields bit is set for simplex too: it says that dmDuplex is meaningful, not that
        // duplex is on.
        EXPECT_NE(0u, D(d.data(), kFields) & kDmDuplex);
    }
    // Read: dmDuplex 1 turns duplex off; 911 follows the raw value.
    auto d = BlankDevmode();
    le::put32(d.data(), kFields, kDmDuplex);
    // The values 2 and 3 both select item 1 of 501, and only 911 keeps them apart. The loop ends
    // with 3, which leaves 501 at 1 for the next check.
    for (SHORT duplex : {1, 2, 3}) {
        le::put16(d.data(), kDuplex, static_cast<WORD>(duplex));
        b.conv.ConvertFunction(501, d.data(), 1, 0);
        EXPECT_EQ(duplex == 1 ? 2 : 1, b.Value(501));
        EXPECT_EQ(duplex, b.Value(911));
    }
    // Without DM_DUPLEX in record and source copy nothing changes.
    le::put32(d.data(), kFields, 0);
    // dmDuplex 1 would turn 501 to 2 if it were read, so the unchanged 1 shows that the missing
    // fields bit stops the read.
    le::put16(d.data(), kDuplex, 1);
    b.conv.ConvertFunction(501, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(501));
    // The duplex value from 911.
    b.conv.SetDuplexFrom911(true);
    ASSERT_TRUE(b.Select(911, 2));
    b.conv.ConvertFunction(501, d.data(), 0, 0);
    EXPECT_EQ(2, S(d.data(), kDuplex));
    EXPECT_NE(0, W(d.data(), kWordA) & kADuplex);
    b.conv.SetDuplexFrom911(false);
    // No duplex unit while 587 is 1: duplex off in the record, read nothing.
    ASSERT_TRUE(b.Select(534, 2) && b.Select(587, 1) && b.Select(501, 1));
    // All bits are set beforehand, so that the zero results below can only come from the converter
    // clearing them.
    le::put32(d.data(), kFields, 0xFFFFFFFF);
    le::put16(d.data(), kWordA, 0xFFFF);
    b.conv.ConvertFunction(501, d.data(), 0, 0);
    EXPECT_EQ(1, S(d.data(), kDuplex));
    EXPECT_EQ(0u, D(d.data(), kFields) & kDmDuplex);
    EXPECT_EQ(0, W(d.data(), kWordA) & kADuplex);
    // The record now holds dmDuplex 1 together with its fields bit, which would normally select
    // item 2. 501 keeps its 1 because the read is skipped.
    le::put32(d.data(), kFields, kDmDuplex);
    b.conv.ConvertFunction(501, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(501));
}

// Collate lives in two places: dmCollate with its fields bit, used while 527 is 1, and bit 0x20 of
// word D, which is written in either state of 527.
TEST(DevmodeConverters, Collate) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    // The form name is filled with a pattern to show that writing dmCollate leaves it untouched.
    std::memset(d.data() + kFormName, 0x5A, 64);
    le::put32(d.data(), kWordD, 0xFFFFFFFF);
    ASSERT_TRUE(b.Select(502, 2) && b.Select(527, 1));
    b.conv.ConvertFunction(502, d.data(), 0, 0);
    EXPECT_EQ(0, W(d.data(), kCollate));
    EXPECT_NE(0u, D(d.data(), kFields) & kDmCollate);
    // Only bit 0x20 is cleared: 0xFFFFFFFF becomes 0xFFFFFFDF.
    EXPECT_EQ(0xFFFFFFDFu, D(d.data(), kWordD));
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(0x5A, d[kFormName + i]);
    ASSERT_TRUE(b.Select(502, 1));
    b.conv.ConvertFunction(502, d.data(), 0, 0);
    EXPECT_EQ(1, W(d.data(), kCollate));
    // Without 527 only word D carries it.
    auto e = BlankDevmode();
    ASSERT_TRUE(b.Select(527, 2));
    // The record is a fresh one, so dmCollate 0 and the missing fields bit mean that neither was
    // written, although 502 is on.
    b.conv.ConvertFunction(502, e.data(), 0, 0);
    EXPECT_EQ(0, W(e.data(), kCollate));
    EXPECT_EQ(0u, D(e.data(), kFields) & kDmCollate);
    EXPECT_EQ(0x20u, D(e.data(), kWordD));
    // Read: dmCollate when word F says so, else word D.
    struct Case {
        DWORD f, dword;
        WORD collate;
        LONG want;
    } cases[] = {{0x20, 0, 1, 1}, {0x20, 0x20, 0, 2}, {0, 0x20, 0, 1}, {0, 0, 1, 2}, {0x20, 0, 3, 1}};
    // Bit 0x20 of word F picks the source, and the other source is ignored: dmCollate 0 beats a
    // set bit in word D, and without the bit in word F a dmCollate of 1 does not count. Any
    // nonzero dmCollate means on, as the 3 in the last case shows.
    for (const Case& c : cases) {
        le::put32(e.data(), kWordF, c.f);
        le::put32(e.data(), kWordD, c.dword);
        le::put16(e.data(), kCollate, c.collate);
        b.conv.ConvertFunction(502, e.data(), 1, 0);
        EXPECT_EQ(c.want, b.Value(502));
    }
    // 516 and 591 both on: not read.
    ASSERT_TRUE(b.Select(516, 1) && b.Select(591, 1) && b.Select(502, 2));
    // dmCollate still holds the 3 of the last case, so a read would select item 1; the 2 selected
    // before stays.
    le::put32(e.data(), kWordF, 0x20);
    b.conv.ConvertFunction(502, e.data(), 1, 0);
    EXPECT_EQ(2, b.Value(502));
}

// Paper 256 is the user size. Its size comes from the standard fields only when the width bit is
// set. In the first case the length bit alone is not enough, and both values come from the private
// words, 1500 and 2500.
TEST(DevmodeConverters, PaperSizeAndUserSize) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Case {
        const char* what;
        DWORD fields;
        SHORT width, length;  // dmPaperWidth, dmPaperLength
        WORD w244, l246;
        LONG wantC, wantD;
    } cases[] = {
        {"user size from 244/246 without DM_PAPERWIDTH", kDmPaperSize | kDmPaperLength, 1600, 2600, 1500, 2500, 1500, 2500},
        {"user size from the standard fields", kDmPaperSize | kDmPaperLength | kDmPaperWidth, 1600, 2600, 1500, 2500, 1600, 2600},
        {"above the maximum", kDmPaperSize | kDmPaperLength | kDmPaperWidth, 3000, 4000, 0, 0, 2159, 3556},
        {"negative sizes", kDmPaperSize | kDmPaperLength | kDmPaperWidth, -5, -32768, 0, 0, 762, 1270},
        {"words of 65535", kDmPaperSize, 0, 0, 0xFFFF, 0xFFFF, 2159, 3556},
    };
    // Sizes are bounded to 762..2159 by 1270..3556. The standard fields are signed, so -5 ends at
    // the minimum. The private words are unsigned, so 0xFFFF ends at the maximum instead of
    // counting as -1.
    for (const Case& c : cases) {
        auto d = BlankDevmode();
        le::put32(d.data(), kFields, c.fields);
        le::put16(d.data(), kPaperSize, 256);
        le::put16(d.data(), kPaperWidth, static_cast<WORD>(c.width));
        le::put16(d.data(), kPaperLength, static_cast<WORD>(c.length));
        le::put16(d.data(), kUserPaperWidth, c.w244);
        le::put16(d.data(), kUserPaperLength, c.l246);
        le::put16(d.data(), kUserPaperAn, 1);
        b.conv.ConvertFunction(200, d.data(), 1, 0);
        EXPECT_EQ(256, b.Value(200)) << c.what;
        // The size has to arrive in item 256 of both functions, 200 and 203, because the output
        // paper follows the paper here.
        for (DWORD fid : {200u, 203u}) {
            LONG cw = 0, dl = 0, an = 0, i = 0, f = 0;
            b.core.GetItemAttributeInt(fid, 256, u"c", &cw);
            b.core.GetItemAttributeInt(fid, 256, u"D", &dl);
            b.core.GetItemAttributeInt(fid, 256, u"an", &an);
            b.core.GetItemAttributeInt(fid, 256, u"I", &i);
            b.core.GetItemAttributeInt(fid, 256, u"F", &f);
            EXPECT_EQ(c.wantC, cw) << c.what;
            EXPECT_EQ(c.wantD, dl) << c.what;
            EXPECT_EQ(1, an);
            // 600 dpi, clamped into the custom ranges of 304 (762..2159) and
            // 305 (1270..3556), less the second margin set (100 + 100).
            LONG pw = std::clamp<LONG>((c.wantC * 600 + 127) / 254, 762, 2159) - 200;
            // A size in 0.1 mm becomes dots by * 600 / 254, and the 127 rounds to the nearest.
            // Width 1500 gives 3543, is cut to 2159 and leaves 1959 after the margins. Width 762
            // gives 1800, lies within the range and leaves 1600.
            LONG pl = std::clamp<LONG>((c.wantD * 600 + 127) / 254, 1270, 3556) - 200;
            EXPECT_EQ(pw, i) << c.what;
            EXPECT_EQ(pl, f) << c.what;
        }
        EXPECT_EQ(256, b.Value(203)) << "203 follows the paper";
    }
    // A paper whose "N" has bit 0x1 takes 203 from 260; 996/995 follow "bf".
    auto d = BlankDevmode();
    le::put32(d.data(), kFields, kDmPaperSize);
    // Paper 5 is such a paper: 203 becomes the 1 stored in kOutPaperId instead of following to 5.
    le::put16(d.data(), kPaperSize, 5);
    le::put16(d.data(), kOutPaperId, 1);
    b.conv.ConvertFunction(200, d.data(), 1, 0);
    EXPECT_EQ(5, b.Value(200));
    EXPECT_EQ(1, b.Value(203));
    EXPECT_EQ(3, b.Value(996));
    EXPECT_EQ(3, b.Value(995));
    // Bit 0x1 of word A: 203 stays, and is read from 260 by its own converter.
    le::put16(d.data(), kWordA, kA503);
    // Reading 200 leaves 203 at 1 although the record names 9. Only the converter of 203 itself
    // takes the 9 over.
    le::put16(d.data(), kPaperSize, 11);
    le::put16(d.data(), kOutPaperId, 9);
    b.conv.ConvertFunction(200, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(203));
    b.conv.ConvertFunction(203, d.data(), 1, 0);
    EXPECT_EQ(9, b.Value(203));
    EXPECT_EQ(2, b.Value(996));
    // Paper codes that name no item change nothing.
    for (SHORT code : {0, -1, 32767}) {
        le::put16(d.data(), kPaperSize, static_cast<WORD>(code));
        // The return value 1 says that the function was handled, not that an item was selected;
        // the current item 11 is the real check.
        EXPECT_EQ(1, b.conv.ConvertFunction(200, d.data(), 1, 0));
        EXPECT_EQ(11, b.Value(200)) << code;
    }
    // Call type 23 sets the code and nothing else.
    b.conv.SetCallType(23);
    le::put16(d.data(), kPaperSize, 1);
    b.conv.ConvertFunction(200, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(200));
    EXPECT_EQ(9, b.Value(203));
}

// A user size is written twice, to the standard paper fields and to the private user-paper words,
// so that a reader of either part finds 1234 by 2345.
TEST(DevmodeConverters, PaperWrite) {
    Bench b;
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(b.Select(200, 256));
    // The sizes are set in the item directly, past the bounding done by the read direction. The
    // converter writes the item's "c" and "D" as they are.
    ASSERT_TRUE(b.core.SetItemAttributeInt(200, 256, u"c", 1234));
    ASSERT_TRUE(b.core.SetItemAttributeInt(200, 256, u"D", 2345));
    auto d = BlankDevmode();
    b.conv.ConvertFunction(200, d.data(), 0, 0);
    EXPECT_EQ(kDmPaperSize | kDmPaperLength | kDmPaperWidth, D(d.data(), kFields));
    EXPECT_EQ(256, W(d.data(), kPaperSize));
    EXPECT_EQ(1234, W(d.data(), kPaperWidth));
    EXPECT_EQ(2345, W(d.data(), kPaperLength));
    EXPECT_EQ(1, W(d.data(), 298));
    EXPECT_EQ(1234, W(d.data(), kUserPaperWidth));
    EXPECT_EQ(2345, W(d.data(), kUserPaperLength));
    EXPECT_EQ(0, W(d.data(), kUserPaperAn));
    // Call type 21 with 546 on: the user-paper record, item 9's "I" and "F",
    // corrected by the margin sets (second 100+100, first 50+50: +100).
    b.conv.SetCallType(21);
    ASSERT_TRUE(b.Select(200, 5));
    ASSERT_TRUE(b.Select(546, 1));
    auto e = BlankDevmode();
    b.conv.ConvertFunction(200, e.data(), 0, 0);
    // r points into e, so the checks after the second conversion see the new contents without
    // fetching the record again.
    const BYTE* r = e.data() + kUserPaperRecord;
    EXPECT_EQ(5, W(r, kUpCode));
    EXPECT_EQ(1, W(r, kUpFlags)) << "own imageable area";
    EXPECT_EQ(2075 + 100, S(r, kUpI));
    EXPECT_EQ(3472 + 100, S(r, kUpF));
    EXPECT_EQ(2159u, D(r, kUpWidth));
    EXPECT_EQ(3556u, D(r, kUpLength));
    // cx 5100 and cy 5200 are above 4999; cz 200000 <= 2159*100-5000 and da
    // 300000 <= 3556*100-5000: the item's own area in hundredths.
    EXPECT_EQ(51u, D(r, kUpArea));
    EXPECT_EQ(52u, D(r, kUpArea + 4));
    // The limits are 2159 * 100 - 5000 = 210,900 and 3556 * 100 - 5000 = 350,600. The item's
    // 200,000 and 300,000 lie below them and are kept, as 2000 and 3000.
    EXPECT_EQ(2000u, D(r, kUpArea + 8));
    EXPECT_EQ(3000u, D(r, kUpArea + 12));
    // Paper 9 is written along with the selected paper 5 and gets the same correction: 2016
    // becomes 2116.
    EXPECT_EQ(2016 + 100, S(e.data(), kPaper9I));
    EXPECT_EQ(2886 + 100, S(e.data(), kPaper9F));
    // An item without its own area: 50, 50, width - 50, length - 50.
    ASSERT_TRUE(b.Select(200, 1));
    ASSERT_TRUE(b.Select(546, 2));
    // With 546 at 2 the margin correction is dropped: "I" is the plain 2075, and paper 9 falls
    // back to 2016. The flag for an own area, set by the previous conversion, has to be cleared.
    b.conv.ConvertFunction(200, e.data(), 0, 0);
    EXPECT_EQ(0, W(r, kUpFlags));
    EXPECT_EQ(2075, S(r, kUpI));
    EXPECT_EQ(50u, D(r, kUpArea));
    // The fallback area ends 50 short of the paper on each side: 2159 - 50 = 2109 and 2794 - 50 =
    // 2744.
    EXPECT_EQ(2159u - 50, D(r, kUpArea + 8));
    EXPECT_EQ(2794u - 50, D(r, kUpArea + 12));
    EXPECT_EQ(2016, S(e.data(), kPaper9I));
    // 203 for call type 21: "z" 2 of item 11 leaves bit 0x2 clear, "z" 1 sets it.
    ASSERT_TRUE(b.Select(203, 1));
    b.conv.ConvertFunction(203, e.data(), 0, 0);
    EXPECT_EQ(2, W(e.data() + kOutPaperRecord, kUpFlags));
    EXPECT_EQ(1, W(e.data(), kOutPaperId));
    EXPECT_EQ(2159, W(e.data(), kOutPaperWidth));
    ASSERT_TRUE(b.Select(203, 11));
    // Writes over the record of the previous item, whose flags were 2. The expected 0 therefore
    // shows that the bit is cleared, not merely left unset.
    b.conv.ConvertFunction(203, e.data(), 0, 0);
    EXPECT_EQ(0, W(e.data() + kOutPaperRecord, kUpFlags));
}

// The paper of the locale replaces the model's default only with a logical printer and a model
// that is not Japanese. Each check in the child sets its own bit, so that the exit status alone
// tells the parent which ones failed.
TEST(DevmodeConverters, LocalePaper) {
    // A Letter locale built for the test (the machine need not have one).  The
    // C library keeps the locale path it was given for good, so the locale is
    // used in a child process only.
    auto dir = uicore_test::ScratchDir("locales");
    std::string cmd = "localedef -i en_US -f UTF-8 " + (dir / "en_US.UTF-8").string() + " >/dev/null 2>&1";
    // Without localedef, or without its en_US sources, the test is skipped instead of failed.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build en_US here";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must not use the EXPECT macros: their results would stay in its own copy of
        // the test state and never reach the parent. The six bits add up to at most 63, which fits
        // in the 8 bits of an exit status.
        int failures = 0;
        setenv("LOCPATH", dir.string().c_str(), 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        if (GetLocaleDefaultPaperId() != 1) failures |= 1;
        {
            Bench b;
            auto d = BlankDevmode();
            // Loading the model alone does not apply the locale: 200 is still at 9 here and turns
            // to 1 only when a record without a paper is read.
            if (!b.ok || b.Value(200) != 9) failures |= 2;
            b.conv.ConvertFunction(200, d.data(), 1, 0);
            if (b.Value(200) != 1) failures |= 4;  // Letter replaces A4 without a paper in the record
            b.Select(200, 9);
            // 9 is selected just before, so the 1 in the record comes from the locale and not from
            // the current item.
            b.conv.ConvertFunction(200, d.data(), 0, 1);
            if (W(d.data(), kPaperSize) != 1) failures |= 8;  // mode 1 writes the locale paper
        }
        {
            Bench b(true);  // Japanese: no locale paper
            auto d = BlankDevmode();
            b.conv.ConvertFunction(200, d.data(), 1, 0);
            if (b.Value(200) != 9) failures |= 16;
        }
        {
            Bench b(false, false);  // no logical printer: no locale paper
            auto d = BlankDevmode();
            b.conv.ConvertFunction(200, d.data(), 1, 0);
            if (b.Value(200) != 9) failures |= 32;
        }
        // _exit ends the child at once, without the exit handlers and buffered output it inherited
        // from the test program.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child that crashed was ended by a signal and has no exit status to decode, so this check
    // comes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "failed checks (bits): 1 locale, 2 model, 4 read, 8 write, 16 Japanese, "
                                         "32 no logical printer";
}

// Each write case gives the word before and after. Starting from zero shows which bits are set,
// starting from all ones shows which are cleared and that the others survive: 598 at 2 turns
// 0xFFFF into 0xFFF9, clearing 0x2 and 0x4 only. 815 uses two bits: 0x60 for item 1, 0x20 for item
// 2 and none for item 3.
TEST(DevmodeConverters, ShortRules) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Case {
        DWORD fid;
        LONG value;
        size_t offset;
        int width;
        DWORD before, after;
    } writes[] = {
        {507, 1, kWordA, 2, 0, kA500},      {507, 2, kWordA, 2, 0, 0},
        {551, 1, kJobFlags, 4, 0, 0x400},   {551, 2, kJobFlags, 4, 0xFFFFFFFF, 0xFFFFFBFF},
        {554, 2, kICMMethod, 4, 2, 1},      {598, 1, kWordB, 2, 0, 6},
        {598, 2, kWordB, 2, 0xFFFF, 0xFFF9}, {805, 1, kWordE, 4, 0, 4},
        {805, 2, kWordE, 4, 0xFF, 0xFB},    {815, 1, kWordG, 2, 0, 0x60},
        {815, 2, kWordG, 2, 0x40, 0x20},    {815, 3, kWordG, 2, 0xFFFF, 0xFF9F},
        {817, 2, kWordB, 2, 0, 1},          {817, 1, kWordB, 2, 0xFFFF, 0xFFFE},
    };
    for (const Case& c : writes) {
        // Set goes through SetValue, so the cases give the value of the function just as Value
        // returns it after a read.
        ASSERT_TRUE(b.Set(c.fid, c.value)) << c.fid;
        auto d = BlankDevmode();
        if (c.width == 2) le::put16(d.data(), c.offset, static_cast<WORD>(c.before));
        else le::put32(d.data(), c.offset, c.before);
        b.conv.ConvertFunction(c.fid, d.data(), 0, 0);
        DWORD got = c.width == 2 ? W(d.data(), c.offset) : D(d.data(), c.offset);
        EXPECT_EQ(c.after, got) << c.fid << " = " << c.value;
    }
    // 554 on sets the ICM bits and method 2.
    ASSERT_TRUE(b.Set(554, 1));
    auto d = BlankDevmode();
    b.conv.ConvertFunction(554, d.data(), 0, 0);
    EXPECT_EQ(kDmIcmBits, D(d.data(), kFields));
    EXPECT_EQ(2u, D(d.data(), kICMMethod));
    // Reads.
    struct Read {
        DWORD fid;
        size_t offset;
        int width;
        DWORD word;
        LONG want;
    } reads[] = {
        {507, kLayout, 2, 2, 1},   {507, kLayout, 2, 3, 2},   {551, kJobFlags, 4, 0x400, 1},
        {551, kJobFlags, 4, 0, 2}, {598, kWordB, 2, 4, 1},    {598, kWordB, 2, 2, 2},
        {815, kWordG, 2, 0x60, 1}, {815, kWordG, 2, 0x20, 2}, {815, kWordG, 2, 0, 3},
        {817, kWordB, 2, 1, 2},    {817, kWordB, 2, 0xFFFE, 1}, {806, kLayout, 2, 1, 1},
    };
    // Reading can look at fewer bits than writing sets. Writing 598 at 1 sets 0x2 and 0x4, but
    // reading decides by 0x4 alone: word 4 gives item 1, word 2 gives item 2. 817 is inverted: a
    // set bit 0x1 means item 2.
    for (const Read& r : reads) {
        auto e = BlankDevmode();
        if (r.width == 2) le::put16(e.data(), r.offset, static_cast<WORD>(r.word));
        else le::put32(e.data(), r.offset, r.word);
        b.conv.ConvertFunction(r.fid, e.data(), 1, 0);
        EXPECT_EQ(r.want, b.Value(r.fid)) << r.fid << " from " << std::hex << r.word;
    }
    // 806, 807 and 820 share the words at 262 and 264.
    auto e = BlankDevmode();
    // 807 and 820 get different items, 6 and 3, so that the shared detail word shows which of them
    // was stored. For layout 1 it is 820.
    ASSERT_TRUE(b.Select(507, 2) && b.Select(806, 1) && b.Select(820, 3) && b.Select(807, 6));
    for (DWORD f : {806u, 807u, 820u}) b.conv.ConvertFunction(f, e.data(), 0, 0);
    EXPECT_EQ(1, W(e.data(), kLayout));
    EXPECT_EQ(3, W(e.data(), kLayoutDetail));
    le::put16(e.data(), kLayout, 3);
    le::put16(e.data(), kLayoutDetail, 2);
    // With layout 3 the detail word 2 belongs to 807, and 820 keeps its earlier 3.
    for (DWORD f : {806u, 807u, 820u}) b.conv.ConvertFunction(f, e.data(), 1, 0);
    EXPECT_EQ(3, b.Value(806));
    EXPECT_EQ(2, b.Value(807));
    EXPECT_EQ(3, b.Value(820)) << "820 is read only for layout 1";
    // 551 disabled by rules is not a question here: the test model has no rule.
    // 805 without the function in the model: the bit is cleared.
}

// These functions write attributes of the current item into words of their own next to the item
// id. On reading, some go by the id and others search for the item by its attributes.
TEST(DevmodeConverters, FunctionsWithAttributes) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    // 202: value and "P"/"Q".
    ASSERT_TRUE(b.Select(202, 5));
    b.conv.ConvertFunction(202, d.data(), 0, 0);
    EXPECT_EQ(5, W(d.data(), kFn202));
    EXPECT_EQ(15, W(d.data(), kMediaP));
    EXPECT_EQ(25, W(d.data(), kMediaQ));
    // Only the id word is changed; the words of "P" and "Q" still hold the 15 and 25 of item 5.
    // Item 2 is selected all the same, so the read goes by the id.
    le::put16(d.data(), kFn202, 2);
    b.conv.ConvertFunction(202, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(202));
    // 214: by all three attributes, else the first word as the item.
    ASSERT_TRUE(b.Select(214, 3));
    b.conv.ConvertFunction(214, d.data(), 0, 0);
    // The three attributes go to the same column of three rows that start at 2400, 2416 and 2432:
    // 12 bytes into each. Function 216 below uses the next column, 14 bytes in.
    EXPECT_EQ(12, W(d.data(), 2412));
    EXPECT_EQ(22, W(d.data(), 2428));
    EXPECT_EQ(32, W(d.data(), 2444));
    // The words 10, 20 and 30 are the attributes of item 1, which is therefore found although item
    // 3 was current.
    le::put16(d.data(), 2412, 10);
    le::put16(d.data(), 2428, 20);
    le::put16(d.data(), 2444, 30);
    b.conv.ConvertFunction(214, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(214));
    le::put16(d.data(), 2444, 31);
    // Now the words are 2, 20 and 31. No item has all three, and the first word, 2, is taken as an
    // item id.
    le::put16(d.data(), 2412, 2);
    b.conv.ConvertFunction(214, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(214)) << "no item matches all three: the first word";
    // 216.
    ASSERT_TRUE(b.Select(216, 3));
    b.conv.ConvertFunction(216, d.data(), 0, 0);
    EXPECT_EQ(3, W(d.data(), kFn216));
    EXPECT_EQ(42, W(d.data(), 2414));
    EXPECT_EQ(52, W(d.data(), 2430));
    EXPECT_EQ(62, W(d.data(), 2446));
    // 226: "dk" and "dl" decide bits 0x8000 and 0x4000 of word C; no
    // attribute leaves its bit.
    struct Case226 {
        DWORD item;
        WORD before, after;
    } c226[] = {{1, 0x4000, 0x8000}, {2, 0x8000, 0x4000}, {3, 0xC000, 0xC000}, {3, 0, 0}};
    // The word before holds the bit that has to go: item 1 turns 0x4000 into 0x8000, item 2 does
    // the reverse. Item 3 lacks both attributes and is tried with both bits set and both clear, to
    // show that it changes neither.
    for (const Case226& c : c226) {
        ASSERT_TRUE(b.Select(226, c.item));
        le::put16(d.data(), kWordC, c.before);
        b.conv.ConvertFunction(226, d.data(), 0, 0);
        EXPECT_EQ(c.after, W(d.data(), kWordC)) << c.item;
        EXPECT_EQ(c.item, W(d.data(), kFn226));
    }
    // 201 through the table of 989: 258 becomes 15; a source it does not name
    // is taken as it is.
    le::put32(d.data(), kFields, kDmDefaultSource);
    le::put16(d.data(), kDefaultSource, 258);
    b.conv.ConvertFunction(201, d.data(), 1, 0);
    EXPECT_EQ(15, b.Value(201));
    le::put16(d.data(), kDefaultSource, 259);
    b.conv.ConvertFunction(201, d.data(), 1, 0);
    EXPECT_EQ(7, b.Value(201));
    le::put16(d.data(), kDefaultSource, 258);
    ASSERT_TRUE(b.Select(201, 259));
    auto e = BlankDevmode();
    // Writing stores the item id as it stands: 259 goes out as 259, although reading 259 above
    // selected item 7.
    b.conv.ConvertFunction(201, e.data(), 0, 0);
    EXPECT_EQ(259, W(e.data(), kDefaultSource));
    EXPECT_EQ(kDmDefaultSource, D(e.data(), kFields));
}

// 219 is the number of set bits among 0x4 of word C and 0x40 of word E: none gives 0, either one
// gives 1, both give 2. Since either bit alone reads as 1, a value of 1 need not go back into the
// word it came from.
TEST(DevmodeConverters, Functions219And220) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Read219 {
        WORD c;
        DWORD e;
        LONG want;
    } r219[] = {{0, 0, 0}, {0, 0x40, 1}, {4, 0, 1}, {4, 0x40, 2}};
    for (const Read219& r : r219) {
        auto d = BlankDevmode();
        le::put16(d.data(), kWordC, r.c);
        le::put32(d.data(), kWordE, r.e);
        b.conv.ConvertFunction(219, d.data(), 1, 0);
        EXPECT_EQ(r.want, b.Value(219));
    }
    // Read with only bit 0x4 of word C: 1; writing 1 back sets bit 0x40 of E.
    auto d = BlankDevmode();
    le::put16(d.data(), kWordC, 4);
    b.conv.ConvertFunction(219, d.data(), 1, 0);
    // Item 1 is written in one form only: bit 0x4 of word C is cleared and bit 0x40 of word E is
    // set.
    b.conv.ConvertFunction(219, d.data(), 0, 0);
    EXPECT_EQ(0, W(d.data(), kWordC));
    EXPECT_EQ(0x40u, D(d.data(), kWordE));

    struct Case220 {
        LONG value, v804;
        WORD s226, s2386, s2452, s230;
    } w220[] = {{0, 0, 0, 0, 0, 30}, {0, 1, 0, 0, 0, 21}, {1, 1, 2, 2, 1, 30}, {2, 1, 2, 2, 0, 30}};
    // The items 1 and 2 both store 2 in the first two state words; only the third word, 1 or 0,
    // tells them apart. The mode word is 30 except for item 0 with 804 at 1, which gives 21. The
    // bit in word C is set for each of them, item 0 included.
    for (const Case220& c : w220) {
        ASSERT_TRUE(b.Select(220, c.value) && b.Select(804, c.v804));
        auto e = BlankDevmode();
        b.conv.ConvertFunction(220, e.data(), 0, 0);
        EXPECT_EQ(c.s226, W(e.data(), kState220));
        EXPECT_EQ(c.s2386, W(e.data(), kState220b));
        EXPECT_EQ(c.s2452, W(e.data(), kState220c));
        EXPECT_EQ(c.s230, W(e.data(), kMode220));
        EXPECT_EQ(kC220, W(e.data(), kWordC));
        // Moves 220 off the expected item before reading back: to 0 when the case is 1, otherwise
        // to 1.
        b.Select(220, 1 - (c.value == 1));
        b.conv.ConvertFunction(220, e.data(), 1, 0);
        EXPECT_EQ(c.value, b.Value(220));
    }
}

// These functions affect one another: 804 decides whether 400 or 419 fills the shared resolution
// words, 599 whether the standard fields follow, and reading 1000 can change 400 as well.
TEST(DevmodeConverters, ResolutionZoomAndColourMode) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    // 400 with 804 at 0 fills 232/234 and, with 599 on, the standard fields.
    ASSERT_TRUE(b.Select(400, 3) && b.Select(804, 0) && b.Select(599, 1));
    b.conv.ConvertFunction(400, d.data(), 0, 0);
    EXPECT_EQ(3, W(d.data(), kResolution));
    EXPECT_EQ(1200, W(d.data(), kResH));
    EXPECT_EQ(600, W(d.data(), kResV));
    EXPECT_EQ(1200, W(d.data(), kPrintQuality));
    EXPECT_EQ(600, W(d.data(), kYResolution));
    // The vertical resolution is written without a fields bit of its own; the print quality bit is
    // the only one set.
    EXPECT_EQ(kDmPrintQuality, D(d.data(), kFields));
    // 419 with 804 at 1 takes 232/234 instead.
    ASSERT_TRUE(b.Select(804, 1) && b.Select(419, 1) && b.Select(599, 2));
    b.conv.ConvertFunction(400, d.data(), 0, 0);
    // kResH still holds the 1200 of the first write. The 300 shows that 419 now fills it and that
    // 400, converted just before, has left it alone.
    b.conv.ConvertFunction(419, d.data(), 0, 0);
    EXPECT_EQ(300, W(d.data(), kRes419H));
    EXPECT_EQ(300, W(d.data(), kResH));
    // 419 read by its "H"; no match gives the model's default item.
    le::put16(d.data(), kRes419H, 600);
    b.conv.ConvertFunction(419, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(419));
    // 999 matches no item. The current item is 2 by now, so 3 is the model's default and not a
    // kept value.
    le::put16(d.data(), kRes419H, 999);
    b.conv.ConvertFunction(419, d.data(), 1, 0);
    EXPECT_EQ(3, b.Value(419));
    // Zoom: from 256 when bit 0x2 of word A is set.
    le::put16(d.data(), kWordA, kA504);
    le::put16(d.data(), kZoom, 150);
    b.conv.ConvertFunction(306, d.data(), 1, 0);
    EXPECT_EQ(150, b.Value(306));
    le::put16(d.data(), kZoom, 9999);
    b.conv.ConvertFunction(306, d.data(), 1, 0);
    EXPECT_EQ(400, b.Value(306)) << "bounded by the item";
    // 1000: monochrome by dmColor; the item of 1000 visible keeps the value.
    auto e = BlankDevmode();
    le::put32(e.data(), kFields, kDmColor);
    // dmColor 1 means monochrome. The stored item 2 exists and is kept all the same; only the
    // unknown 77 below falls back to 0.
    le::put16(e.data(), kColor, 1);
    le::put16(e.data(), kFn1000, 2);
    b.conv.ConvertFunction(1000, e.data(), 1, 0);
    EXPECT_EQ(2, b.Value(1000));
    le::put16(e.data(), kFn1000, 77);  // no such item: monochrome gives 0
    b.conv.ConvertFunction(1000, e.data(), 1, 0);
    EXPECT_EQ(0, b.Value(1000));
    // With the resolution in dmPrintQuality: 400 follows it; a resolution that
    // differs from the current one counts as a change (1000 becomes 0).
    le::put16(e.data(), kColor, 2);
    le::put16(e.data(), kFn804, 0);
    le::put32(e.data(), kWordF, kF599);
    le::put32(e.data(), kFields, kDmColor | kDmPrintQuality);
    // 300 with item 1 of 400 current is no change of resolution, so the stored 3 is selected for
    // 1000. The 1200 tried next differs: it moves 400 to item 3 and sets 1000 to 0 although the
    // record still says 3.
    le::put16(e.data(), kPrintQuality, 300);
    le::put16(e.data(), kFn1000, 3);
    ASSERT_TRUE(b.Select(400, 1));
    b.conv.ConvertFunction(1000, e.data(), 1, 0);
    EXPECT_EQ(3, b.Value(1000));
    le::put16(e.data(), kPrintQuality, 1200);
    b.conv.ConvertFunction(1000, e.data(), 1, 0);
    EXPECT_EQ(0, b.Value(1000));
    EXPECT_EQ(3, b.Value(400));
    // Without DM_PRINTQUALITY nothing more is done: 1000 unchanged.
    le::put32(e.data(), kFields, kDmColor);
    le::put16(e.data(), kFn1000, 1);
    // The record asks for item 1, but the function keeps the 0 of the previous step.
    b.conv.ConvertFunction(1000, e.data(), 1, 0);
    EXPECT_EQ(0, b.Value(1000));
}

// 535 is written to two places, a bit in word E and one in word A, while 536 has a bit in the job
// flags.
TEST(DevmodeConverters, StampCompanions) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    ASSERT_TRUE(b.Select(535, 1) && b.Select(536, 1));
    b.conv.ConvertFunction(535, d.data(), 0, 0);
    b.conv.ConvertFunction(536, d.data(), 0, 0);
    EXPECT_EQ(kE535, D(d.data(), kWordE));
    EXPECT_EQ(kA535, W(d.data(), kWordA));
    EXPECT_EQ(kJob536, D(d.data(), kJobFlags));
    // Only word A is cleared and the bit in word E stays set. 535 reads as 2, so word A decides.
    le::put16(d.data(), kWordA, 0);
    b.conv.ConvertFunction(535, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(535));
    // With 516 on, 535 follows 238 (nonzero item: 1).
    ASSERT_TRUE(b.Select(516, 1) && b.Select(238, 2));
    // Word A is still 0, which gave 2 a moment ago. The result 1 therefore comes from item 2 of
    // 238 and not from the record.
    b.conv.ConvertFunction(535, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(535));
    ASSERT_TRUE(b.Select(238, 0));
    b.conv.ConvertFunction(535, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(535));
}

// A text that does not fit together with its terminator is left out as a whole, not cut: 15
// characters fit the 16-byte user id, 16 leave the field empty. For the 8-byte password the limit
// is 7.
TEST(DevmodeConverters, JobTexts) {
    Bench b;
    ASSERT_TRUE(b.ok);
    struct Case {
        DWORD fid;
        std::string text;
        size_t at, size;
        bool stored;
    } cases[] = {
        // A text fits when it leaves room for its terminator.
        {600, std::string(16, 'u'), kJobUserId, 16, false},
        {600, std::string(15, 'u'), kJobUserId, 16, true},
        {600, std::string(14, 'u'), kJobUserId, 16, true},
        {601, std::string(15, 'j'), kJobName, 16, true},
        {601, std::string(16, 'j'), kJobName, 16, false},
        {602, std::string(6, 'p'), kJobPassword, 8, true},
        {602, std::string(7, 'p'), kJobPassword, 8, true},
        {602, std::string(8, 'p'), kJobPassword, 8, false},
        {600, std::string(200, 'u'), kJobUserId, 16, false},
    };
    for (const Case& c : cases) {
        b.core.texts[c.fid] = zv::ToU16(c.text);
        auto d = BlankDevmode();
        // The field is filled with a pattern first, because the converter has to clear all of it:
        // behind a shorter text, and also when the text is refused.
        std::memset(d.data() + c.at, 0x7A, c.size);
        b.conv.ConvertFunction(c.fid, d.data(), 0, 0);
        std::string want = c.stored ? c.text : "";
        want.resize(c.size, '\0');
        EXPECT_EQ(0, std::memcmp(want.data(), d.data() + c.at, c.size)) << c.fid << " " << c.text.size();
        // An entry in texts hides the text held by the XML core. Without the erase, the reads at
        // the end of the test would get these entries back instead of what the converter stored.
        b.core.texts.erase(c.fid);
    }
    // Read: a field without a terminator is read to its own end only.
    auto d = BlankDevmode();
    // No field has a terminator, and each has its own letter. A read that ran on past its field
    // would bring letters of whatever follows; the 32 bytes behind the job name are filled with
    // 'x' for the same reason.
    std::memset(d.data() + kJobPassword, 'p', 8);
    std::memset(d.data() + kJobUserId, 'u', 16);
    std::memset(d.data() + kJobName, 'n', 16);
    std::memset(d.data() + kJobName + 16, 'x', 32);
    for (DWORD f : {600u, 601u, 602u}) b.conv.ConvertFunction(f, d.data(), 1, 0);
    std::u16string t;
    ASSERT_TRUE(b.core.GetCurrentItemYString(602, &t, 0));
    EXPECT_EQ(u"pppppppp", t);
    ASSERT_TRUE(b.core.GetCurrentItemYString(600, &t, 0));
    EXPECT_EQ(std::u16string(16, u'u'), t);
    ASSERT_TRUE(b.core.GetCurrentItemYString(601, &t, 0));
    EXPECT_EQ(std::u16string(16, u'n'), t);
    // 518 on and 533 off: not converted.
    ASSERT_TRUE(b.Select(518, 1) && b.Select(533, 2));
    // The record now says 'v', but the text keeps the 'u' of the earlier read, which shows that
    // the function was skipped.
    std::memset(d.data() + kJobUserId, 'v', 16);
    b.conv.ConvertFunction(600, d.data(), 1, 0);
    ASSERT_TRUE(b.core.GetCurrentItemYString(600, &t, 0));
    EXPECT_EQ(std::u16string(16, u'u'), t);
}

// The same functions go to different places by language: a Japanese model uses the Japanese words,
// another model the paper-source detail block. Which of the two holds is known only with a logical
// printer bound, and the last part does without one.
TEST(DevmodeConverters, LanguageDependentFunctions) {
    {
        Bench b(true);
        ASSERT_TRUE(b.ok);
        ASSERT_TRUE(b.conv.IsJapanese());
        auto d = BlankDevmode();
        // A pattern instead of zero, so that the 0 expected below must have been written by 511
        // being off.
        le::put16(d.data(), kJapaneseSource, 0xFFFF);
        ASSERT_TRUE(b.Select(511, 2));
        b.conv.ConvertFunction(511, d.data(), 0, 0);
        EXPECT_EQ(0, W(d.data(), kJapaneseSource));
        // Paper-source detail rows are not converted.
        b.conv.ConvertFunction(242, d.data(), 0, 0);
        b.conv.ConvertFunction(622, d.data(), 0, 0);
        EXPECT_EQ(0, W(d.data(), kSrcFn242));
        EXPECT_EQ(0, W(d.data(), 3120));
        // 511 on: 822, 230 and 231 write their words.
        ASSERT_TRUE(b.Select(511, 1) && b.Select(822, 3) && b.Select(230, 1) && b.Select(231, 2));
        // 511 and 822 share one word. 0 stands for off, and a nonzero word is the item of 822,
        // here 3. 231 stores an attribute of its item rather than the id: 7 for item 2.
        for (DWORD f : {511u, 822u, 230u, 231u}) EXPECT_EQ(1, b.conv.ConvertFunction(f, d.data(), 0, 0));
        EXPECT_EQ(3, W(d.data(), kJapaneseSource));
        EXPECT_EQ(1u, D(d.data(), kJapaneseFn230));
        EXPECT_EQ(7, S(d.data(), kJapaneseAe231));
        // Read back.
        le::put16(d.data(), kJapaneseSource, 0);
        // The word 0 turns 511 off, and 822 then has no item to take from it.
        b.conv.ConvertFunction(511, d.data(), 1, 0);
        EXPECT_EQ(2, b.Value(511));
        b.conv.ConvertFunction(822, d.data(), 1, 0);
        EXPECT_EQ(2, b.Value(822)) << "word 0: the model's default item";
        le::put16(d.data(), kJapaneseAe231, static_cast<WORD>(-5));
        // The attribute is a signed 16-bit value: -5 finds item 1 only when the word is read with
        // its sign.
        b.conv.ConvertFunction(231, d.data(), 1, 0);
        EXPECT_EQ(1, b.Value(231));
        le::put32(d.data(), kJapaneseFn230, 4711);
        EXPECT_EQ(1, b.conv.ConvertFunction(230, d.data(), 1, 0));
        EXPECT_EQ(4711, b.Value(230)) << "a new user item";
    }
    {
        Bench b;
        ASSERT_TRUE(b.ok);
        auto d = BlankDevmode();
        ASSERT_TRUE(b.Select(511, 2) && b.Select(822, 3));
        le::put32(d.data(), kSrcWord0, 0xFFFFFFFF);
        // Off clears bit 0x1 of the first word and keeps the other 31 bits. 822 is written even
        // while 511 is off, and to the detail block, so the Japanese word stays 0.
        b.conv.ConvertFunction(511, d.data(), 0, 0);
        b.conv.ConvertFunction(822, d.data(), 0, 0);
        EXPECT_EQ(0xFFFFFFFEu, D(d.data(), kSrcWord0));
        EXPECT_EQ(3, W(d.data(), kSrcFn822));
        EXPECT_EQ(0, W(d.data(), kJapaneseSource));
        // With 511 off, the detail rows are not written.
        b.conv.ConvertFunction(242, d.data(), 0, 0);
        EXPECT_EQ(0, W(d.data(), kSrcFn242));
        le::put32(d.data(), kSrcWord0, 1);
        // Bit 0x1 switches 511 on again, after which the same conversion of 242 that wrote nothing
        // before stores its item 3.
        b.conv.ConvertFunction(511, d.data(), 1, 0);
        EXPECT_EQ(1, b.Value(511));
        b.conv.ConvertFunction(242, d.data(), 0, 0);
        EXPECT_EQ(3, W(d.data(), kSrcFn242));
    }
    {
        Bench b(false, false);  // no logical printer
        auto d = BlankDevmode();
        // Without a logical printer these four report 0, as not converted. 242 below reports 1 and
        // still writes nothing, so the return value alone does not show whether a word was stored.
        for (DWORD f : {230u, 231u, 511u, 822u}) EXPECT_EQ(0, b.conv.ConvertFunction(f, d.data(), 0, 0)) << f;
        EXPECT_EQ(1, b.conv.ConvertFunction(242, d.data(), 0, 0));
        EXPECT_EQ(0, W(d.data(), kSrcFn242));
    }
}

// For call type 21 with 532 and 517 on, the nibble word comes whole from the device properties and
// not from the items. Converting 204 alone is enough to store all eight nibbles.
TEST(DevmodeConverters, NibbleFieldsFromTheDeviceProperties) {
    Bench b;
    ASSERT_TRUE(b.ok);
    std::array<BYTE, kDevicePropertySize> props{};
    le::put32(props.data(), kDevicePropertyNibbles, 0x12345678);
    b.conv.SetDeviceProperties(props.data());
    b.conv.SetCallType(21);
    ASSERT_TRUE(b.Select(532, 1) && b.Select(517, 1));
    auto d = BlankDevmode();
    b.conv.ConvertFunction(204, d.data(), 0, 0);
    EXPECT_EQ(0x12345678u, D(d.data(), kNibbles));
    // Every nibble is 5, which would stand for item 6, so any read at all would move 204 away from
    // item 1.
    le::put32(d.data(), kNibbles, 0x55555555);
    ASSERT_TRUE(b.Select(204, 1));
    b.conv.ConvertFunction(204, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(204)) << "not read while 532 and 517 are on";
}

// ---- The base operations ---------------------------------------------------------------

TEST(ConvDataBase, ValuesNumbersAndNibbles) {
    Bench b;
    ASSERT_TRUE(b.ok);
    // A number function whose item lacks "s" or "ak": 0, nothing written;
    // "s" above "ak": "s" wins.
    UICore::CUICore bare;
    // A small model of its own supplies the odd items: function 1 has an "ak" but no "s", and
    // function 3 has an "s" of 10 above its "ak" of 5.
    auto dir = uicore_test::ScratchDir("bare");
    uicore_test::WriteFile(dir / "m.xml", R"(<n xmlns="urn:zv-test"><g>
      <F a="1" n="2"><E a="0" A="l"><x ak="9">3</x></E></F>
      <F a="2" n="0"><E a="1" A="l"/><E a="2"/></F>
      <F a="3" n="2"><E a="0" A="l"><x s="10" ak="5">7</x></E></F></g></n>)");
    uicore_test::FixedFilePath path(dir / "m.xml");
    ASSERT_TRUE(bare.Initialize(&path, nullptr, nullptr, nullptr));
    CConvPageDev conv;
    conv.SetUICore(&bare);
    // The set is refused and the stored 3 survives, as the read below shows.
    EXPECT_EQ(0, conv.SetValue(1, 4));
    LONG v = -1;
    ASSERT_EQ(1, conv.GetValue(1, &v, 0));
    EXPECT_EQ(3, v);
    // The bounds of function 3 are crossed, so values below, between and above them all end at 10.
    for (LONG x : {-100, 0, 7, 1000}) {
        EXPECT_EQ(1, conv.SetValue(3, x));
        ASSERT_EQ(1, conv.GetValue(3, &v, 0));
        EXPECT_EQ(10, v);
    }
    // A function that is not listed: 0, output untouched.
    v = 55;
    EXPECT_EQ(0, conv.GetValue(99, &v, 0));
    EXPECT_EQ(55, v);
    EXPECT_EQ(0, conv.SetValue(99, 1));
    // Nibbles: index 2 with item 3 gives 0x200; index 8 acts as index 0.
    DWORD word = 0xFFFFFFFF;
    ASSERT_TRUE(b.Select(205, 3));
    // A nibble holds the item id less one, counted from the lowest nibble: item 3 at index 2 is 2
    // << 8 = 0x200. The word is replaced and not merged, so the ones it held before are gone.
    EXPECT_EQ(1, b.conv.GetNibbleItem(205, &word, 2, 0));
    EXPECT_EQ(0x200u, word);
    // The way back: nibble 2 of 0x200 is 2, which selects item 3. At index 8 the lowest nibble is
    // used, and 4 selects item 5.
    EXPECT_EQ(1, b.conv.SetNibbleItem(206, 0x200, 2));
    EXPECT_EQ(3, b.Value(206));
    EXPECT_EQ(1, b.conv.SetNibbleItem(206, 0x4, 8));
    EXPECT_EQ(5, b.Value(206));
    // SetValueIfBits and GetBitsIfValue.
    EXPECT_EQ(0, b.conv.SetValueIfBits16(500, 0x1, 0x3, 1));
    // All bits of the mask must be present: 0x7 contains 0x3 and the value is set, whereas the 0x1
    // tried before lacks bit 0x2.
    EXPECT_EQ(1, b.conv.SetValueIfBits32(500, 0x7, 0x3, 1));
    EXPECT_EQ(1, b.Value(500));
    WORD w16 = 0x10;
    EXPECT_EQ(1, b.conv.GetBitsIfValue16(500, &w16, 0x3, 0x10001, 0)) << "compared as 16 bits";
    // The mask is added to what the word held: 0x10 | 0x3 = 0x13.
    EXPECT_EQ(0x13, w16);
    DWORD w32 = 0x10;
    // 500 is at 1 and not at 2, so the call reports 0 and leaves the word alone.
    EXPECT_EQ(0, b.conv.GetBitsIfValue32(500, &w32, 0x3, 2, 0));
    EXPECT_EQ(0x10u, w32);
    // Attributes are kept as their low 16 bits, sign-extended.
    LONG e = 0, g = 0;
    ASSERT_TRUE(b.Select(213, 1));
    EXPECT_EQ(1, b.conv.GetAttributes(213, u"E", &e, u"G", &g, 0));
    EXPECT_EQ(0x1A, e);
    EXPECT_EQ(0x12B, g);
    // The low 16 bits of 0x18000 are 0x8000, which is -32768 with its sign.
    ASSERT_TRUE(b.core.SetItemAttributeInt(213, 1, u"E", 0x18000));
    EXPECT_EQ(1, b.conv.GetAttributes(213, u"E", &e, nullptr, nullptr, 0));
    EXPECT_EQ(-32768, e);
    // One attribute that the item lacks makes the whole call fail, even when the other one is
    // there.
    EXPECT_EQ(0, b.conv.GetAttributes(213, u"E", &e, u"nope", &g, 0));
    DWORD iid = 0;
    EXPECT_EQ(1, b.conv.GetItemAndAttributes(202, &iid, u"P", &e, u"Q", &g, 1));
    EXPECT_EQ(1u, iid);
    EXPECT_EQ(11, e);
}

// The helpers that the single converters are built from: finding items by attributes, check lists,
// looking up an item by its DEVMODE value, and the bounded text conversions.
TEST(ConvDataBase, ItemsTextsAndCheckLists) {
    Bench b;
    ASSERT_TRUE(b.ok);
    // SelectItemByAttributes: first match of one or two attributes.
    EXPECT_EQ(1, b.conv.SelectItemByAttributes(214, u"aw", 22, nullptr, 0));
    // A null second name leaves the first attribute to decide alone. With two names both must
    // match, so 10 with 31 finds nothing although 10 belongs to item 1.
    EXPECT_EQ(3, b.Value(214));
    EXPECT_EQ(1, b.conv.SelectItemByAttributes(214, u"av", 10, u"ax", 30));
    EXPECT_EQ(1, b.Value(214));
    EXPECT_EQ(0, b.conv.SelectItemByAttributes(214, u"av", 10, u"ax", 31));
    // SelectAndReapply.
    EXPECT_EQ(1, b.conv.SelectAndReapply(214, 2));
    EXPECT_EQ(2, b.Value(214));
    EXPECT_EQ(0, b.conv.SelectAndReapply(4242, 2));
    // SetVisibleValue on an item that does not exist.
    EXPECT_EQ(0, b.conv.SetVisibleValue(214, 9));
    // Check lists.
    const WORD ids[] = {2, 3};
    // The list is set as a whole: the items named get 1 in the function belonging to them, and the
    // others get 2. Item 1 is not named, so 941 is turned off.
    EXPECT_EQ(1, b.conv.SetCheckedItems(901, 2, ids, 2));
    EXPECT_EQ(2, b.Value(941));
    EXPECT_EQ(1, b.Value(942));
    EXPECT_EQ(1, b.Value(943));
    WORD count = 9, got[4] = {};
    // count is output only; the 9 in it has no effect. The capacity is the argument after the
    // array.
    EXPECT_EQ(1, b.conv.GetCheckedItems(901, &count, got, 4, 1));
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, got[0]);
    EXPECT_EQ(3, got[1]);
    EXPECT_EQ(1, b.conv.GetCheckedItems(901, &count, got, 1, 1));
    EXPECT_EQ(1, count) << "capacity bounds the walk";
    EXPECT_EQ(0, b.conv.SetCheckedItems(200, 1, ids, 1)) << "not a check list";
    // 900 without the raw flag on a model without 201: 0, count 0.
    UICore::CUICore bare;
    auto dir = uicore_test::ScratchDir("checks");
    uicore_test::WriteFile(dir / "m.xml", R"(<n xmlns="urn:zv-test"><g>
      <F a="900" n="1"><E a="1" A="l" g="941"/></F>
      <F a="941" n="0"><E a="1" A="l"/><E a="2"/></F></g></n>)");
    uicore_test::FixedFilePath path(dir / "m.xml");
    ASSERT_TRUE(bare.Initialize(&path, nullptr, nullptr, nullptr));
    CConvPageDev conv;
    conv.SetUICore(&bare);
    count = 5;
    // The count is set to 0 on this failure as well, replacing the 5. With the raw flag the same
    // list is walked and its one checked item is found.
    EXPECT_EQ(0, conv.GetCheckedItems(900, &count, got, 4, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, conv.GetCheckedItems(900, &count, got, 4, 1));
    EXPECT_EQ(1, count);
    // FindItemByDevmodeValue: the default item unless the current one is asked.
    ASSERT_TRUE(b.Select(400, 1));
    // 1200 belongs to item 3. 4800 belongs to none and gives the model's default 2, or the current
    // item 1 when the last argument asks for it.
    EXPECT_EQ(3u, b.conv.FindItemByDevmodeValue(400, 1200));
    EXPECT_EQ(2u, b.conv.FindItemByDevmodeValue(400, 4800));
    EXPECT_EQ(1u, b.conv.FindItemByDevmodeValue(400, 4800, true));
    // Text conversions.
    WCHAR wide[128];
    // 126 characters are converted in full, while 127 give an empty text and not a shortened one.
    std::string t126(126, 'a'), t127(127, 'a');
    ToWide(t126.c_str(), wide);
    EXPECT_EQ(zv::ToU16(t126), std::u16string(wide));
    ToWide(t127.c_str(), wide);
    EXPECT_EQ(u"", std::u16string(wide));
    char narrow[16];
    // The last argument is the number of characters to take: 14 of the 15 letters are converted.
    // Asking for 15 with room for 16 bytes is refused, and the output is emptied.
    EXPECT_EQ(1, ToNarrow(narrow, 16, u"abcdefghijklmno", 14));
    EXPECT_STREQ("abcdefghijklmn", narrow);
    EXPECT_EQ(0, ToNarrow(narrow, 16, u"abcdefghijklmno", 15));
    EXPECT_STREQ("", narrow);
}

// The list of functions is read at the first binding and kept. After a second SetUICore the
// converter works on the new core but still goes by the functions of the first, so a converter
// should not be moved to a core with another model.
TEST(ConvDataBase, BindingKeepsTheFirstFunctionList) {
    Bench a;
    ASSERT_TRUE(a.ok);
    UICore::CUICore other;
    auto dir = uicore_test::ScratchDir("rebind");
    uicore_test::WriteFile(dir / "m.xml", R"(<n xmlns="urn:zv-test"><g>
      <F a="7777" n="0"><E a="1" A="l"/></F></g></n>)");
    uicore_test::FixedFilePath path(dir / "m.xml");
    ASSERT_TRUE(other.Initialize(&path, nullptr, nullptr, nullptr));
    a.conv.SetUICore(&other);
    EXPECT_EQ(&other, a.conv.Core());
    EXPECT_EQ(1, a.conv.IsListed(200));
    EXPECT_EQ(0, a.conv.IsListed(7777));
    // A converter that was never bound has an empty function list and reports 0 for each
    // conversion instead of touching the record.
    CConvPageDev unbound;
    EXPECT_EQ(0, unbound.IsListed(200));
    auto d = BlankDevmode();
    EXPECT_EQ(0, unbound.ConvertFunction(200, d.data(), 0, 0));
    EXPECT_EQ(1, a.conv.ConvertFunction(200, d.data(), 5, 0)) << "another direction does nothing";
}

// Rules of the model can disable a function. The converters react differently: 509 is simply not
// read, while 551 changes the record.
TEST(DevmodeConverters, FunctionsDisabledByRules) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    // 551 enabled: read from job-flags bit 0x400.
    le::put32(d.data(), kJobFlags, kJobArranger);
    b.conv.ConvertFunction(551, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(551));
    // 509 enabled: read by its row.
    le::put32(d.data(), kWordD, 0x800);
    // Bit 0x800 of word D stands for item 1 of 509 and stays set in the record for the check made
    // after the function is disabled.
    b.conv.ConvertFunction(509, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(509));
    // Disabled by the rule of 960: 551 clears the bit in the record, 509 is
    // not read.
    ASSERT_TRUE(b.Select(960, 1));
    ASSERT_EQ(0, b.core.IsFunctionEnabledByRules(551));
    // Moves 509 off the item that the record still names, so that a read would be noticed.
    ASSERT_TRUE(b.Select(509, 2));
    // This is the read direction and still it writes: the record loses its 0x400 bit. Code that
    // passes a record in for reading must be ready for that.
    b.conv.ConvertFunction(551, d.data(), 1, 0);
    EXPECT_EQ(0u, D(d.data(), kJobFlags));
    b.conv.ConvertFunction(509, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(509));
    // 508 is not read while 517 is 1.
    ASSERT_TRUE(b.Select(508, 2) && b.Select(517, 1));
    // The same record is read twice, and only 517 changes between the reads: at 1 the item 2
    // stays, at 2 the bit selects item 1.
    le::put32(d.data(), kWordE, kE508);
    b.conv.ConvertFunction(508, d.data(), 1, 0);
    EXPECT_EQ(2, b.Value(508));
    ASSERT_TRUE(b.Select(517, 2));
    b.conv.ConvertFunction(508, d.data(), 1, 0);
    EXPECT_EQ(1, b.Value(508));
    // Functions without a conversion: nothing, success.
    d.fill(0x3C);
    // Both directions are tried, and the pattern in the whole record shows that neither stored a
    // byte.
    for (DWORD f : {247u, 550u, 623u, 624u, 833u, 910u}) {
        EXPECT_EQ(1, b.conv.ConvertFunction(f, d.data(), 0, 0));
        EXPECT_EQ(1, b.conv.ConvertFunction(f, d.data(), 1, 0));
    }
    for (BYTE x : d) ASSERT_EQ(0x3C, x);
}
