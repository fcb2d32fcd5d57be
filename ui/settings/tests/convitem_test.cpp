// The conversion item tables: their soundness, the row texts, and every row
// of the DEVMODE tables carried out in both directions and both modes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ui/settings/convitem.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

// The device property table is checked for soundness here but is left out of the row test below,
// which works on DEVMODE records.
const ConvTable* kAllTables[] = {&StandardFieldItems, &PrivateFieldItems, &JapaneseSourceItems, &SourceDetailItems,
                                 &DevicePropertyItems};

}  // namespace

// The fixed counts make an added or lost row show up at once. A row added on purpose needs its
// count changed here, and for the DEVMODE tables the function has to be in the test model too.
TEST(ConvItemTables, RowCountsAndSoundRows) {
    EXPECT_EQ(7u, StandardFieldItems.count);
    EXPECT_EQ(74u, PrivateFieldItems.count);
    EXPECT_EQ(1u, JapaneseSourceItems.count);
    EXPECT_EQ(16u, SourceDetailItems.count);
    EXPECT_EQ(35u, DevicePropertyItems.count);
    for (const ConvTable* t : kAllTables) {
        // The set is new for each table, so a function may appear in two tables but not twice in
        // one.
        std::set<DWORD> ids;
        for (size_t i = 0; i < t->count; ++i) {
            const ConvItem& r = t->rows[i];
            // CheckConvItem returns null for a sound row and otherwise a reason. It gets the
            // table's own record size, as the offsets are measured against that record.
            EXPECT_EQ(nullptr, CheckConvItem(r, t->recordSize)) << "function " << r.functionId;
            EXPECT_TRUE(ids.insert(r.functionId).second) << "function " << r.functionId << " twice in a table";
        }
    }
}

// Each row breaks one rule, and any non-null answer will do. Limits count the full width: a 32-bit
// field at 6998 would end at 7002, and a text of 4160 bits is 260 characters or 520 bytes, so from
// 6800 it would end at 7320.
TEST(ConvItemTables, TheCheckRefusesUnsoundRows) {
    struct Case {
        // The values are function, kind, three offsets, mask or index, width in bits and text. An
        // index of 8 is refused because a 32-bit word has the four-bit groups 0 to 7.
        ConvItem row;
        const char* why;
    } cases[] = {
        {{1, 1, 270, 0, 0, 0, 16, u"/0,*10"}, "read divisor 0"},
        {{1, 1, 270, 0, 0, 0, 16, u"/10,*0"}, "write factor 0"},
        {{1, 8, 0, 0, 0, 3, 32, u""}, "kind 8 without an offset"},
        {{1, 8, 2336, 0, 0, 8, 32, u""}, "kind 8 index beyond the word"},
        {{1, 1, 6999, 0, 0, 0, 16, u""}, "a 16-bit field at the last byte"},
        {{1, 1, 2400, 2416, 6998, 0, 32, u""}, "a later offset outside the record"},
        {{1, 7, 6800, 0, 0, 0, 4160, u""}, "a text running past the end"},
        {{1, 2, 86, 0, 0, 0, 16, u""}, "a standard field without its bit"},
        {{1, 1, 2340, 0, 0, 0x4000, 32, u"0,x1"}, "a malformed number"},
        {{1, 1, 270, 0, 0, 0, 16, u"*12345678901234567890,*1"}, "a number longer than the buffer"},
    };
    for (const Case& c : cases) EXPECT_NE(nullptr, CheckConvItem(c.row, kSize)) << c.why;
    // The counterpart of the refused 6999: two bytes from 6998 end at exactly 7000 and still fit,
    // so the check must not be one too strict.
    ConvItem fine{1, 1, 6998, 0, 0, 0, 16, u""};
    EXPECT_EQ(nullptr, CheckConvItem(fine, kSize));
}

// What a row's text means depends on kind and mask. Without a mask it gives the read and write
// operations, with one the on and off values, and for kind 2 a single number. Parts not given keep
// their defaults: *1 both ways, on 1, off 2, number 0.
TEST(ConvItemTables, RowTexts) {
    struct Case {
        const char16_t* text;
        DWORD kind, mask;
        char readOp;
        LONG read;
        char writeOp;
        // Spaces are skipped, and prefixes choose the base as in C: \"010,0x10\" gives on 8 and
        // off 16.
        LONG write, on, off, number;
    } cases[] = {
        {u"", 1, 0, '*', 1, '*', 1, 1, 2, 0},
        {u"/10,*10", 1, 0, '/', 10, '*', 10, 1, 2, 0},
        {u"*-1,*-1", 1, 0, '*', -1, '*', -1, 1, 2, 0},
        {u" * 3 , / 2 ", 1, 0, '*', 3, '/', 2, 1, 2, 0},
        {u"2,1", 1, 0x10, '*', 1, '*', 1, 2, 1, 0},
        {u"1,0", 1, 0x1000, '*', 1, '*', 1, 1, 0, 0},
        {u"0,-1", 1, 0x4000, '*', 1, '*', 1, 0, -1, 0},
        {u"0x200", 2, 0, '*', 1, '*', 1, 1, 2, 0x200},
        {u"1", 2, 0, '*', 1, '*', 1, 1, 2, 1},
        {u"010,0x10", 1, 4, '*', 1, '*', 1, 8, 16, 0},
    };
    for (const Case& c : cases) {
        ConvRowText t = ParseConvRowText(c.text, c.kind, c.mask);
        std::string what = zv::ToUtf8(c.text);
        EXPECT_TRUE(t.valid) << what;
        EXPECT_EQ(c.readOp, t.readOp) << what;
        EXPECT_EQ(c.read, t.readFactor) << what;
        EXPECT_EQ(c.writeOp, t.writeOp) << what;
        EXPECT_EQ(c.write, t.writeFactor) << what;
        EXPECT_EQ(c.on, t.onValue) << what;
        EXPECT_EQ(c.off, t.offValue) << what;
        EXPECT_EQ(c.number, t.number) << what;
    }
    // A number too long to hold and a character outside the expected set make the text invalid,
    // and no part of it is used as a guess.
    EXPECT_FALSE(ParseConvRowText(u"*99999999999999999999999,*1", 1, 0).valid);
    EXPECT_FALSE(ParseConvRowText(u"2,\u00e91", 1, 1).valid);
}

namespace {

// The record value a UI value becomes, by the row's text.
LONG Scaled(const std::u16string& text, LONG v) {
    // A second, simple statement of the texts, kept apart from the parser so that the row test
    // does not check the parser against itself. A table row with a new scaling text needs a line
    // here and in Unscaled, or its value is expected unscaled.
    if (text == u"/10,*10") return v * 10;
    if (text == u"*-1,*-1") return -v;
    return v;
}
LONG Unscaled(const std::u16string& text, LONG r) {
    // The division drops the remainder: a record value of 2105 becomes 210, and writing that back
    // gives 2100.
    if (text == u"/10,*10") return r / 10;
    if (text == u"*-1,*-1") return -r;
    return r;
}
std::pair<LONG, LONG> OnOff(const std::u16string& text) {
    // First the value that sets the bits, then the one that clears them. The last line is the
    // default pair for rows with an empty text.
    if (text == u"2,1") return {2, 1};
    if (text == u"1,2") return {1, 2};
    if (text == u"1,0") return {1, 0};
    if (text == u"0,-1") return {0, -1};
    return {1, 2};
}
// A 16-bit field comes back with its sign extended, which suits numbers such as -7; for bit tests
// the caller has to mask the result to the field's width.
LONG Field(const BYTE* d, size_t o, DWORD width) { return width == 32 ? static_cast<LONG>(D(d, o)) : S(d, o); }
void PutField(BYTE* d, size_t o, DWORD width, LONG v) {
    // The casts keep the low bits, so a negative value is stored in two's complement at either
    // width.
    if (width == 32) le::put32(d, o, static_cast<DWORD>(v));
    else le::put16(d, o, static_cast<WORD>(v));
}

}  // namespace

// Every number, flag, text and four-bit row of the DEVMODE tables, written in
// both modes and read back, each checked against what its kind and text mean.
TEST(ConvItemRows, EveryDevmodeRowBothWays) {
    // One bench serves all rows, so the core keeps what earlier rows left in it. Every branch
    // therefore sets or clears its own function before it compares.
    Bench b;
    ASSERT_TRUE(b.ok);
    for (const ConvTable* t : {&StandardFieldItems, &PrivateFieldItems, &JapaneseSourceItems, &SourceDetailItems}) {
        for (size_t i = 0; i < t->count; ++i) {
            const ConvItem& r = t->rows[i];
            const std::u16string text = r.text;
            const std::string what = "function " + std::to_string(r.functionId);
            // A function that the model lacks is skipped silently by the converter, so without
            // this stop a missing one would look like a conversion fault.
            ASSERT_TRUE(b.conv.IsListed(r.functionId)) << what << " missing from the test model";
            const DWORD offs[3] = {r.offset1, r.offset2, r.offset3};
            if (r.kind == kConvKindNumber && r.maskOrIndex == 0) {
                for (int mode : {0, 1}) {
                    LONG def = b.Value(r.functionId, 1);
                    // The current value must differ from the default to tell the modes apart: a
                    // default of 100 gives 99, and 0 gives 1.
                    LONG cur = def + (def > 0 ? -1 : 1);
                    ASSERT_TRUE(b.Set(r.functionId, cur)) << what;
                    LONG v = mode == 1 ? def : cur;
                    std::array<BYTE, kSize> d{};
                    b.conv.ConvertTableRow(r.functionId, d.data(), 0, mode, &r);
                    // The expected record is zero apart from the row's own offsets, and comparing
                    // whole records also catches a write in the wrong place.
                    std::array<BYTE, kSize> want{};
                    for (DWORD o : offs)
                        if (o) PutField(want.data(), o, r.width, Scaled(text, v));
                    EXPECT_TRUE(d == want) << what << " mode " << mode;
                }
                // Read: only the first offset counts.
                std::array<BYTE, kSize> d{};
                LONG rec = Scaled(text, b.Value(r.functionId, 1) + 1);
                PutField(d.data(), r.offset1, r.width, rec);
                // 99 at the second offset is bait: if reading used that copy, the value in the
                // core would be wrong.
                if (r.offset2) PutField(d.data(), r.offset2, r.width, 99);
                b.conv.ConvertTableRow(r.functionId, d.data(), 1, 0, &r);
                EXPECT_EQ(Unscaled(text, rec), b.Value(r.functionId)) << what;
            } else if (r.kind == kConvKindNumber) {
                auto [on, off] = OnOff(text);
                const DWORD mask = r.maskOrIndex;
                // Limits comparisons to the field's own bits, since Field extends the sign of a
                // 16-bit value to 32 bits.
                const DWORD all = r.width == 32 ? 0xFFFFFFFFu : 0xFFFFu;
                // On value: the bits set, nothing else changes.
                ASSERT_TRUE(b.Set(r.functionId, on)) << what;
                std::array<BYTE, kSize> d{};
                b.conv.ConvertTableRow(r.functionId, d.data(), 0, 0, &r);
                std::array<BYTE, kSize> want{};
                PutField(want.data(), r.offset1, r.width, static_cast<LONG>(mask));
                EXPECT_TRUE(d == want) << what << " on";
                // Another value: the bits cleared, the other bits kept.
                LONG other = off == -1 ? 2 : off;
                ASSERT_TRUE(b.Set(r.functionId, other)) << what;
                // Starting from all ones shows that clearing touches the mask and leaves the
                // neighbouring bits set.
                d.fill(0xFF);
                b.conv.ConvertTableRow(r.functionId, d.data(), 0, 0, &r);
                EXPECT_EQ(static_cast<DWORD>(Field(d.data(), r.offset1, r.width)) & all, all & ~mask) << what << " off";
                // Mode 1 writes the model's default.
                LONG def = b.Value(r.functionId, 1);
                d.fill(0);
                b.conv.ConvertTableRow(r.functionId, d.data(), 0, 1, &r);
                EXPECT_EQ(def == on ? mask : 0u, static_cast<DWORD>(Field(d.data(), r.offset1, r.width)) & all)
                    << what << " mode 1";
                // Read: all bits set gives on, some clear gives off (or no change).
                d.fill(0);
                PutField(d.data(), r.offset1, r.width, static_cast<LONG>(mask));
                b.conv.ConvertTableRow(r.functionId, d.data(), 1, 0, &r);
                EXPECT_EQ(on, b.Value(r.functionId)) << what;
                d.fill(0);
                // Every bit except the mask is set, so a read that looked at a neighbouring bit
                // would wrongly report on.
                PutField(d.data(), r.offset1, r.width, static_cast<LONG>(all & ~mask));
                ASSERT_TRUE(b.Set(r.functionId, other));
                // For \"0,-1\" the core is put at 1, and the read with the bit clear must leave it
                // there. Writing -1 or 0 into the core would show.
                if (off == -1) { ASSERT_TRUE(b.Set(r.functionId, on + 1)); }
                LONG before = b.Value(r.functionId);
                b.conv.ConvertTableRow(r.functionId, d.data(), 1, 0, &r);
                EXPECT_EQ(off == -1 ? before : off, b.Value(r.functionId)) << what;
            } else if (r.kind == kConvKindText) {
                // The width is in bits, 16 to a character: a row of width 4160 holds 260
                // characters including the terminator.
                const size_t chars = r.width / 16;
                std::u16string longText(chars + 20, u'q');
                // The text goes directly into the core's map, 20 characters longer than the field,
                // so that the converter has to do the cutting.
                b.core.texts[r.functionId] = longText;
                std::array<BYTE, kSize> d;
                d.fill(0xCC);
                b.conv.ConvertTableRow(r.functionId, d.data(), 0, 0, &r);
                for (size_t k = 0; k < chars - 1; ++k) ASSERT_EQ(u'q', W(d.data(), r.offset1 + 2 * k)) << what;
                EXPECT_EQ(0, W(d.data(), r.offset1 + 2 * (chars - 1))) << what << ": cut to the field";
                // The filler 0xCC directly behind the field and directly before it must survive
                // the write.
                EXPECT_EQ(0xCC, d[r.offset1 + 2 * chars]) << what << ": nothing after the field";
                EXPECT_EQ(0xCC, d[r.offset1 - 1]) << what;
                // The long text is taken out again so that the steps that follow work with the
                // model's own text.
                b.core.texts.erase(r.functionId);
                // Mode 1: the model's own text.
                d.fill(0);
                b.conv.ConvertTableRow(r.functionId, d.data(), 0, 1, &r);
                std::u16string model;
                ASSERT_TRUE(b.core.GetCurrentItemYString(r.functionId, &model, 1));
                // The loop includes k equal to the length, which checks the terminating zero as
                // well.
                for (size_t k = 0; k <= model.size(); ++k)
                    EXPECT_EQ(k < model.size() ? model[k] : 0, W(d.data(), r.offset1 + 2 * k)) << what;
                // Read: an unterminated field is read to its own end only.
                d.fill(0);
                for (size_t k = 0; k < chars; ++k) le::put16(d.data(), r.offset1 + 2 * k, u'r');
                // The 's' stands directly behind a field with no terminator. If it appeared in the
                // result, the read would have run on into the next field.
                le::put16(d.data(), r.offset1 + 2 * chars, u's');
                b.conv.ConvertTableRow(r.functionId, d.data(), 1, 0, &r);
                std::u16string got;
                ASSERT_TRUE(b.core.GetCurrentItemYString(r.functionId, &got, 0));
                // (The XML core itself keeps at most 255 characters of a text.)
                EXPECT_EQ(std::u16string(std::min<size_t>(chars, 255), u'r'), got) << what;
            } else if (r.kind == kConvKindNibble) {
                // The index counts groups of four bits from the low end, so index 3 means a shift
                // of 12.
                const unsigned shift = 4 * r.maskOrIndex;
                for (int mode : {0, 1}) {
                    ASSERT_TRUE(b.Select(r.functionId, 7));
                    std::array<BYTE, kSize> d{};
                    le::put32(d.data(), r.offset1, 0xFFFFFFFFu);
                    b.conv.ConvertNibbleField(r.functionId, d.data(), 0, r.maskOrIndex, r.offset1, mode);
                    DWORD item = mode == 1 ? static_cast<DWORD>(b.Value(r.functionId, 1)) : 7u;
                    // The group stores the item less one, and the other 28 bits stay set. With
                    // item 7 and index 3 the word becomes 0xFFFF6FFF.
                    EXPECT_EQ((0xFFFFFFFFu & ~(0xFu << shift)) | ((item - 1) << shift), D(d.data(), r.offset1))
                        << what << " mode " << mode;
                }
                std::array<BYTE, kSize> d{};
                // The row's own group holds 4 and the others 7, so the right group gives item 5
                // and a wrong one would give 8.
                le::put32(d.data(), r.offset1, (0x77777777u & ~(0xFu << shift)) | (4u << shift));
                b.conv.ConvertTableRow(r.functionId, d.data(), 1, 0, &r);
                EXPECT_EQ(5, b.Value(r.functionId)) << what;
            }
        }
    }
}

// All steps share one record and one core, so what a step leaves behind is there for the next. Set
// the bytes and items a new step depends on before it converts.
TEST(ConvItemRows, EdgeCases) {
    Bench b;
    ASSERT_TRUE(b.ok);
    auto d = BlankDevmode();
    BYTE* p = d.data();

    // 270 = 2105 reads 210; 210 writes 2100.
    le::put16(p, kFn301, 2105);
    // The third argument is the direction, 1 from the record into the core and 0 from the core
    // into the record; the fourth is the mode.
    b.conv.ConvertFunction(301, p, 1, 0);
    EXPECT_EQ(210, b.Value(301));
    b.conv.ConvertFunction(301, p, 0, 0);
    EXPECT_EQ(2100, W(p, kFn301));

    // 412: 7 at 2406 reads -7; -7 writes 7 at three places.
    le::put16(p, 2406, 7);
    b.conv.ConvertFunction(412, p, 1, 0);
    EXPECT_EQ(-7, b.Value(412));
    // Clearing the word first proves that the 7 found afterwards was written and is not the one
    // put there for the read.
    le::put16(p, 2406, 0);
    b.conv.ConvertFunction(412, p, 0, 0);
    EXPECT_EQ(7, S(p, 2406));
    EXPECT_EQ(7, S(p, 2422));
    EXPECT_EQ(7, S(p, 2438));

    // 223 "0,-1": bit clear leaves the value, set gives 0; written only for 0.
    ASSERT_TRUE(b.Select(223, 2));
    le::put32(p, kWordE, 0);
    b.conv.ConvertFunction(223, p, 1, 0);
    EXPECT_EQ(2, b.Value(223));
    le::put32(p, kWordE, 0x4000);
    b.conv.ConvertFunction(223, p, 1, 0);
    EXPECT_EQ(0, b.Value(223));
    ASSERT_TRUE(b.Select(223, 1));
    b.conv.ConvertFunction(223, p, 0, 0);
    EXPECT_EQ(0u, D(p, kWordE) & 0x4000);

    // 828 with other bits set in the attribute word.
    le::put32(p, kSrcDd, 0x12345677u);
    b.conv.ConvertFunction(828, p, 1, 0);
    EXPECT_EQ(2, b.Value(828));
    ASSERT_TRUE(b.Select(828, 1));
    b.conv.ConvertFunction(828, p, 0, 0);
    // Just bit 0 changes, from ...77 to ...76: item 2 goes with the bit set and item 1 with it
    // clear, and the rest of the attribute word stays.
    EXPECT_EQ(0x12345676u, D(p, kSrcDd));

    // 2336 = 0x5000 selects item 6 of 207; item 2 stores 1 in bits 12 to 15.
    le::put32(p, kNibbles, 0x5000);
    b.conv.ConvertFunction(207, p, 1, 0);
    EXPECT_EQ(6, b.Value(207));
    le::put32(p, kNibbles, 0xABCDEF98u);
    ASSERT_TRUE(b.Select(207, 2));
    b.conv.ConvertFunction(207, p, 0, 0);
    // Item 2 stores 1, so the digit E in bits 12 to 15 becomes 1 and the other seven digits are
    // kept.
    EXPECT_EQ(0xABCD1F98u, D(p, kNibbles));

    // DM_COPIES clear in the record and the source copy: 300 unchanged;
    // writing sets the bit.
    ASSERT_TRUE(b.Set(300, 5));
    le::put32(p, kFields, 0);
    le::put16(p, kCopies, 77);
    b.conv.ConvertFunction(300, p, 1, 0);
    EXPECT_EQ(5, b.Value(300));
    auto source = BlankDevmode();
    le::put32(source.data(), kFields, kDmCopies);
    le::put16(source.data(), kCopies, 33);
    // The source copy is a second place to look when the record lacks the field's bit. The order
    // matters: 33 is used while the record's bit is clear, and 77 once it is set.
    b.conv.SetSourceCopy(source.data());
    b.conv.ConvertFunction(300, p, 1, 0);
    EXPECT_EQ(33, b.Value(300)) << "taken from the source copy when it has the bit";
    le::put32(p, kFields, kDmCopies);
    b.conv.ConvertFunction(300, p, 1, 0);
    EXPECT_EQ(77, b.Value(300)) << "the record's own field first";
    le::put32(p, kFields, 0);
    b.conv.ConvertFunction(300, p, 0, 0);
    // The comparison is exact, so writing 300 may add its own dmFields bit and no other.
    EXPECT_EQ(kDmCopies, D(p, kFields));
    EXPECT_EQ(77, W(p, kCopies));

    // 801 writes dmColor and its copy at 2392.
    ASSERT_TRUE(b.Select(801, 1));
    b.conv.ConvertFunction(801, p, 0, 0);
    EXPECT_EQ(1, W(p, kColor));
    EXPECT_EQ(1, W(p, kColorCopy));
    EXPECT_NE(0u, D(p, kFields) & kDmColor);

    // 509 and 564 share bit 0x800 of word D: the later write decides.
    ASSERT_TRUE(b.Select(509, 1));
    ASSERT_TRUE(b.Select(564, 2));
    le::put32(p, kWordD, 0);
    b.conv.ConvertFunction(509, p, 0, 0);
    EXPECT_EQ(0x800u, D(p, kWordD));
    b.conv.ConvertFunction(564, p, 0, 0);
    EXPECT_EQ(0u, D(p, kWordD));

    // A 260-character text of 622 is cut to 259.
    std::u16string text(260, u'x');
    b.core.texts[622] = text;
    b.conv.ConvertFunction(622, p, 0, 0);
    // Index 258 is the last character kept, and the terminator follows at 3120 + 518 = 3638. The
    // field of 520 bytes ends there, so 3640 belongs to what comes next.
    EXPECT_EQ(u'x', W(p, 3120 + 2 * 258));
    EXPECT_EQ(0, W(p, 3120 + 2 * 259));
    EXPECT_EQ(0, W(p, 3640)) << "nothing beyond the field";

    // A number row of width 8 converts nothing and succeeds.
    ConvItem narrow{240, 1, 2332, 0, 0, 0, 8, u""};
    // A byte pattern other than zero makes even a written 0 visible, and the record keeps it
    // through the rows that follow.
    d.fill(0x11);
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 0, 0, &narrow));
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 1, 0, &narrow));
    for (BYTE x : d) ASSERT_EQ(0x11, x);

    // A row with a 0 divisor divides nothing; one outside the record touches
    // nothing; a null record or row is success.
    ConvItem zero{240, 1, 2332, 0, 0, 0, 16, u"/0,/0"};
    // The value is noted before the two calls, as the row must neither change the core on reading
    // nor divide by 0 on either way.
    LONG before = b.Value(240);
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 1, 0, &zero));
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 0, 0, &zero));
    EXPECT_EQ(before, b.Value(240));
    ConvItem outside{240, 1, 6999, 0, 0, 0, 16, u""};
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 0, 0, &outside));
    ConvItem nibble{207, 8, 0, 0, 0, 3, 32, u""};
    EXPECT_EQ(1, b.conv.ConvertTableRow(207, p, 0, 0, &nibble));
    // One look at the whole record covers the three refused rows above: the zero divisor, the
    // offset whose second byte lies outside, and the four-bit row with offset 0.
    for (BYTE x : d) ASSERT_EQ(0x11, x);
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, nullptr, 0, 0, &narrow));
    EXPECT_EQ(1, b.conv.ConvertTableRow(240, p, 0, 0, nullptr));
    // A function the model lacks is skipped silently.
    EXPECT_EQ(1, b.conv.ConvertFunction(4242, p, 0, 0));
}
