// The stamp record's attribute interface, the stamp list and the store image,
// and the store file: offsets and values written out by hand from the
// record's field table, not taken from the code's own offset header.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/core/settingsfiles.h"
#include "ui/settings/stamprecord.h"
#include "ui/settings/tests/conv_fixture.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stamplist.h"
#include "ui/stamp/stampstore.h"
#include "ui/stamp/tests/stamp_fixture.h"

namespace {

namespace le = zv::le;
using Stamp::CStampDataValue;
using Stamp::CStampList;
using Stamp::CStampWrapper;
using Stamp::COwnedStamp;
using stamp_test::Bytes;

// A store image: the header as given, then count records of recordSize
// bytes, record i carrying id ids[i] at 736 and a marker byte at 100.
Bytes StoreImage(uint32_t version, uint32_t headerSize, uint32_t recordSize, uint32_t count, size_t total,
                 const std::vector<int16_t>& ids = {}) {
    Bytes b(total, 0);
    // The four header words fill bytes 0 to 15, so a shorter image gets none of them. Bytes 16 to
    // 39 stay zero.
    if (total >= 16) {
        le::put32(b.data(), 0, version);
        le::put32(b.data(), 4, headerSize);
        le::put32(b.data(), 8, recordSize);
        le::put32(b.data(), 12, count);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        // Records are laid out from byte 40 whatever headerSize says. With 904-byte records,
        // record 1 starts at 944.
        const size_t at = 40 + i * recordSize;
        // The id takes bytes 736 and 737 of a record, so it is written only when the record
        // reaches that far and the buffer holds both bytes. With 600-byte records the ids passed
        // in are dropped.
        if (recordSize > 737 && at + 738 <= total) le::put16(b.data(), at + 736, uint16_t(ids[i]));
        // The marker tells records apart independently of their ids: record 0 carries 0x40, record
        // 1 carries 0x41.
        if (at + 101 <= total) b[at + 100] = BYTE(0x40 + i);
    }
    return b;
}

// Each case changes one header property around a valid store. Accepted images satisfy total =
// headerSize + count * recordSize, such as 40 + 2 * 600 = 1240 or 100 + 904 = 1004. The sum alone
// is not enough: 39 + 904 = 943 matches its size too, yet is refused for the short header, and so
// is 40 + 5 * 0 = 40 for records of no size.
TEST(StampStore, HeaderAcceptance) {
    struct Case {
        const char* what;
        uint32_t version, headerSize, recordSize, count;
        size_t total;
        int loads;
        size_t records;  // records in the lists afterwards
    };
    const Case cases[] = {
        {"count 0, size 40", 0x20000, 40, 904, 0, 40, 1, 0},
        {"one record", 0x20000, 40, 904, 1, 944, 1, 1},
        {"version 0x2FFFF", 0x2FFFF, 40, 904, 1, 944, 1, 1},
        {"version 0x30000", 0x30000, 40, 904, 1, 944, 0, 0},
        {"version 0x1FFFF", 0x1FFFF, 40, 904, 1, 944, 0, 0},
        {"size one byte long", 0x20000, 40, 904, 1, 945, 0, 0},
        {"size one byte short", 0x20000, 40, 904, 1, 943, 0, 0},
        {"below 40 bytes", 0x20000, 40, 904, 0, 39, 0, 0},
        {"record size 600 (ids beyond it: both 0, one record)", 0x20000, 40, 600, 2, 1240, 1, 1},
        {"record size 1000", 0x20000, 40, 1000, 1, 1040, 1, 1},
        {"header size 100", 0x20000, 100, 904, 1, 1004, 1, 1},
        // 0x80000000 x 2 leaves 0 in 32 bits: 40 bytes would match.
        {"product beyond 32 bits", 0x20000, 40, 2, 0x80000000, 40, 0, 0},
        {"header size 39", 0x20000, 39, 904, 1, 943, 0, 0},
        {"record size 0 with records", 0x20000, 40, 0, 5, 40, 0, 0},
        {"record size 0 without records", 0x20000, 40, 0, 0, 40, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> ids;
        // The cap of four ids matters for the case whose count is 0x80000000, where the vector
        // would otherwise grow by two billion entries. Ids start at 769, so records long enough to
        // hold one get distinct ids and do not replace each other.
        for (uint32_t i = 0; i < c.count && i < 4; ++i) ids.push_back(int16_t(769 + i));
        Bytes image = StoreImage(c.version, c.headerSize, c.recordSize, c.count, c.total, ids);
        CStampList list;
        EXPECT_EQ(c.loads, list.Load(image.data(), image.size())) << c.what;
        // The lists are summed because a record's list depends on its id, which is 0 when the
        // record is too short to hold one. Two such records share the id 0, so the second replaces
        // the first and one remains.
        EXPECT_EQ(c.records, list.List(1).size() + list.List(2).size() + list.List(3).size()) << c.what;
    }
    CStampList list;
    EXPECT_EQ(0, list.Load(nullptr, 40));
}

TEST(StampStore, RecordsCutOrZeroExtendedWithVersionAndSizeForced) {
    // 600-byte records: the rest of each record is zero, version and size set.
    Bytes image = StoreImage(0x20000, 40, 600, 1, 640, {});
    // The fill covers all 600 stored bytes, so it must come before the record's own version and
    // size, which it would overwrite.
    std::memset(image.data() + 40, 0xAB, 600);
    le::put32(image.data(), 40, 7);        // a version of its own
    le::put32(image.data(), 44, 600);      // and a size
    CStampList list;
    ASSERT_EQ(1, list.Load(image.data(), image.size()));
    // The id at 736 lies beyond the 600 bytes: 0, the empty entry's class.
    ASSERT_EQ(1u, list.List(1).size());
    const auto& r = list.List(1).at(0);
    // The record's stored 7 and 600 must not survive loading; a record in a list always describes
    // the full 904-byte layout.
    EXPECT_EQ(0x20000u, le::get32(r.data(), 0));
    EXPECT_EQ(904u, le::get32(r.data(), 4));
    // Byte 599 is the last one the store supplied, so this and the loop below pin the exact edge
    // between copied and zeroed bytes.
    EXPECT_EQ(0xAB, r[599]);
    for (size_t i = 600; i < 904; ++i) ASSERT_EQ(0, r[i]) << i;

    // 1000-byte records keep their first 904 bytes.
    image = StoreImage(0x20000, 40, 1000, 1, 1040, {});
    // The pattern wraps at 256 (byte 300 holds 2100 mod 256 = 52), so a copy shifted by a few
    // bytes shows up.
    for (size_t i = 0; i < 1000; ++i) image[40 + i] = BYTE(i * 7);
    // Set after the pattern, which also covers the id's two bytes. 800 puts the record in list 3.
    le::put16(image.data(), 40 + 736, 800);
    CStampList cut;
    ASSERT_EQ(1, cut.Load(image.data(), image.size()));
    ASSERT_EQ(1u, cut.List(3).size());
    const auto& c = cut.List(3)[0];
    // Bytes 0 to 7 are skipped because loading forces the version and size there, and 736 and 737
    // hold the id instead of the pattern.
    for (size_t i = 8; i < 904; ++i)
        if (i != 736 && i != 737) {
            ASSERT_EQ(BYTE(i * 7), c[i]) << i;
        }
}

TEST(StampStore, LaterStoresReplaceByIdInPlace) {
    // Ids 5 and 6 belong to list 2 and 800 to list 3. The second store brings a new id 7 ahead of
    // a repeated id 5, so replacing in place and appending give different orders.
    Bytes first = StoreImage(0x20000, 40, 904, 3, 40 + 3 * 904, {5, 6, 800});
    Bytes second = StoreImage(0x20000, 40, 904, 2, 40 + 2 * 904, {7, 5});
    // StoreImage marked this record 0x41 and the first store's id 5 has 0x40; 0x77 occurs in
    // neither store, so it can only come from here.
    second[40 + 904 + 100] = 0x77;  // the later id 5
    CStampList list;
    ASSERT_EQ(1, list.Load(first.data(), first.size()));
    ASSERT_EQ(1, list.Load(second.data(), second.size()));
    const auto& builtIn = list.List(2);
    ASSERT_EQ(3u, builtIn.size());
    EXPECT_EQ(5, le::geti16(builtIn[0].data(), 736));
    EXPECT_EQ(0x77, builtIn[0][100]) << "the later record, at the first one's position";
    EXPECT_EQ(6, le::geti16(builtIn[1].data(), 736));
    EXPECT_EQ(7, le::geti16(builtIn[2].data(), 736));
    EXPECT_EQ(1u, list.List(3).size());

    // Both start at values Find must not leave behind: -2 is no result of its own, and 0 is not a
    // list class.
    int index = -2, cls = 0;
    // An unknown id is not a failure: Find returns 1 with index -1, and still reports the class
    // the id would belong to.
    EXPECT_EQ(1, list.Find(&index, &cls, 9));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(2, cls);
    ASSERT_EQ(1, list.Remove(6));
    EXPECT_EQ(0, list.Remove(6));
    // Removing 6 leaves 5 and 7, so 7 moves from index 2 to index 1.
    list.Find(&index, &cls, 7);
    EXPECT_EQ(1, index) << "later records move up";
    BYTE r[904];
    int next = 0;
    // GetAt also hands out the index to ask for next, or -1 after the last record, so a caller can
    // walk a list without knowing its length. An index past the end and a class without a list
    // both return 0.
    EXPECT_EQ(1, list.GetAt(r, &next, 0, 2));
    EXPECT_EQ(1, next);
    EXPECT_EQ(1, list.GetAt(r, &next, 1, 2));
    EXPECT_EQ(-1, next);
    EXPECT_EQ(0, list.GetAt(r, &next, 2, 2));
    EXPECT_EQ(0, list.GetAt(r, &next, 0, 4));
}

TEST(StampStore, SerializeWritesListTwoThenThreeAndNeverListOne) {
    CStampList list;
    // By their ids, 3 goes to list 2, 770 and -770 to list 3, and 768 and 0 to list 1. The
    // negative id is a record of its own and does not replace its positive counterpart.
    const Bytes user = stamp_test::UserRecord(770, u"Mine", 5), builtIn = stamp_test::UserRecord(3, u"", 0),
                custom = stamp_test::UserRecord(768, u"", 0), none = stamp_test::UserRecord(0, u"", 0),
                backup = stamp_test::UserRecord(-770, u"Mine", 5);
    // The order of insertion differs from the expected output, so the built-in record can come
    // first only by way of the lists.
    for (const Bytes* r : {&user, &custom, &builtIn, &none, &backup}) ASSERT_EQ(1, list.Put(r->data()));

    // The store built by hand from the header's field table.
    const Bytes expected = stamp_test::Store({builtIn, user, backup});

    size_t size = 0;
    // A null buffer asks for the size only, here 40 + 3 * 904 = 2752 bytes. The selector 4 stands
    // for lists 2 and 3 together.
    ASSERT_EQ(1, list.Serialize(nullptr, &size, 4));
    ASSERT_EQ(expected.size(), size);
    Bytes out(size);
    // A separate variable keeps the full size intact for the call that must succeed.
    size_t room = size - 1;
    EXPECT_EQ(0, list.Serialize(out.data(), &room, 4)) << "one byte short";
    ASSERT_EQ(1, list.Serialize(out.data(), &size, 4));
    EXPECT_EQ(expected, out);

    struct Which {
        int which;
        uint32_t count;
    };
    // Selector 1 yields a bare 40-byte header although list 1 holds two records, and 0 does the
    // same. Selector 3 gives 40 + 2 * 904 = 1848 bytes.
    for (Which w : {Which{1, 0}, Which{2, 1}, Which{3, 2}, Which{0, 0}}) {
        size_t n = 0;
        ASSERT_EQ(1, list.Serialize(nullptr, &n, w.which));
        EXPECT_EQ(40 + w.count * 904, n) << w.which;
        Bytes b(n);
        ASSERT_EQ(1, list.Serialize(b.data(), &n, w.which));
        EXPECT_EQ(w.count, le::get32(b.data(), 12)) << w.which;
    }
}

// Attribute id, offset, width in bytes (2 or 4) of the integer fields.
struct IntField {
    int attribute;
    size_t offset;
    int width;
};
// Some attributes share storage: 11 and 12 both use offset 742, and 18 and 19 both use 756.
// Attributes 14 and 15 are the two halves of the pair that attribute 13 handles as one value.
constexpr IntField kIntFields[] = {
    {1, 736, 2},  {2, 0, 4},    {3, 4, 4},    {4, 728, 4},  {7, 732, 4},  {9, 738, 2},  {10, 740, 2}, {11, 742, 2},
    {12, 742, 2}, {14, 744, 4}, {15, 748, 4}, {16, 752, 2}, {17, 754, 2}, {18, 756, 2}, {19, 756, 2}, {20, 758, 2},
    {28, 832, 2}, {29, 834, 2}, {30, 836, 2}, {31, 838, 2}, {32, 840, 2}, {33, 842, 2}, {34, 844, 2}, {35, 846, 2},
    {37, 866, 2}, {43, 864, 2},
};

TEST(StampAttributes, IntegerFieldsKeepTheirWidth) {
    for (const IntField& f : kIntFields) {
        // A fresh record for each attribute keeps a value written through one attribute from being
        // read through another at the same offset.
        COwnedStamp s;
        // The low half has its top bit set, so a 2-byte field reads back as 0xABCD - 0x10000 =
        // -21555, while a 4-byte field keeps the whole positive number.
        ASSERT_EQ(1, s.SetValue(CStampDataValue(int32_t(0x7654ABCD)), f.attribute)) << f.attribute;
        if (f.width == 2) {
            EXPECT_EQ(0xABCD, le::get16(s.data(), f.offset)) << f.attribute;
            EXPECT_EQ(int16_t(0xABCD), s.GetValue(f.attribute).IntValue()) << f.attribute << ": sign-extended";
        } else {
            EXPECT_EQ(0x7654ABCDu, le::get32(s.data(), f.offset)) << f.attribute;
            EXPECT_EQ(0x7654ABCD, s.GetValue(f.attribute).IntValue()) << f.attribute;
        }
        // A string value is the integer 0.
        ASSERT_EQ(1, s.SetValue(CStampDataValue(u"12"), f.attribute));
        EXPECT_EQ(0, s.GetValue(f.attribute).IntValue()) << f.attribute;
    }
}

TEST(StampAttributes, StringsAreCutWithATerminator) {
    struct Text {
        int attribute;
        // chars counts 16-bit units including the terminator. The first three fields adjoin: 8 + 2
        // * 32 = 72, 72 + 2 * 64 = 200, and the third ends at 728. An overrun in one would land in
        // its neighbour.
        size_t offset, chars;
    };
    for (Text t : {Text{0, 8, 32}, Text{5, 72, 64}, Text{6, 200, 264}, Text{21, 760, 32}}) {
        COwnedStamp s;
        // Fill the record around the field to see that nothing else moves.
        std::memset(s.data() + 8, 0x5A, 904 - 8 - 28);
        const Bytes before(s.data(), s.data() + 904);
        // Eight characters more than the field holds, so both the cut and the terminator in the
        // last unit are exercised.
        ASSERT_EQ(1, s.SetValue(CStampDataValue(std::u16string(t.chars + 8, u'x')), t.attribute));
        for (size_t i = 0; i + 1 < t.chars; ++i) ASSERT_EQ(u'x', le::get16(s.data(), t.offset + 2 * i)) << t.attribute;
        EXPECT_EQ(0, le::get16(s.data(), t.offset + 2 * (t.chars - 1))) << t.attribute;
        EXPECT_EQ(std::u16string(t.chars - 1, u'x'), s.GetValue(t.attribute).StringValue());
        for (size_t i = 0; i < 904; ++i)
            if (i < t.offset || i >= t.offset + 2 * t.chars) {
                ASSERT_EQ(before[i], s.data()[i]) << t.attribute << " " << i;
            }
        // A field without a terminator reads no further than its end.
        for (size_t i = 0; i < t.chars; ++i) le::put16(s.data(), t.offset + 2 * i, u'y');
        EXPECT_EQ(std::u16string(t.chars, u'y'), s.GetValue(t.attribute).StringValue());
        // A non-string value clears the field.
        ASSERT_EQ(1, s.SetValue(CStampDataValue(5), t.attribute));
        EXPECT_EQ(u"", s.GetValue(t.attribute).StringValue());
    }
    COwnedStamp s;
    // 40 characters go into a field of 32 units, so 31 remain: three full runs of ten digits and
    // one 0.
    ASSERT_EQ(1, s.SetValue(CStampDataValue(u"0123456789012345678901234567890123456789"), 0));
    EXPECT_EQ(u"0123456789012345678901234567890", s.GetValue(0).StringValue());
}

TEST(StampAttributes, FlagsPairsAndRefusals) {
    struct Bit {
        int attribute;
        size_t offset;
        uint32_t bit;
    };
    // Bit 0x2 at 868 has no entry because it belongs to the three-way option, attribute 39, which
    // has tests of its own.
    const Bit bits[] = {{23, 828, 0x1}, {24, 828, 0x2},  {25, 828, 0x4},  {26, 828, 0x8}, {27, 828, 0x10},
                        {38, 868, 0x1}, {40, 868, 0x4},  {41, 868, 0x8},  {42, 868, 0x10}, {44, 872, 0x1},
                        {45, 872, 0x2}};
    for (const Bit& b : bits) {
        COwnedStamp s;
        // With every other bit set, a write that clears or rebuilds the whole word is noticed, not
        // just one that misses its own bit.
        le::put32(s.data(), b.offset, 0xFFFFFFFFu & ~b.bit);
        // Any nonzero value counts as on. -3 has bit 0x2 clear, so storing the value masked by the
        // flag instead of testing it against zero would fail for that flag.
        ASSERT_EQ(1, s.SetValue(CStampDataValue(-3), b.attribute));
        EXPECT_EQ(0xFFFFFFFFu, le::get32(s.data(), b.offset)) << b.attribute;
        EXPECT_EQ(1, s.GetValue(b.attribute).IntValue());
        ASSERT_EQ(1, s.SetValue(CStampDataValue(0), b.attribute));
        EXPECT_EQ(0xFFFFFFFFu & ~b.bit, le::get32(s.data(), b.offset)) << b.attribute;
        EXPECT_EQ(0, s.GetValue(b.attribute).IntValue());
    }

    COwnedStamp s;
    ASSERT_EQ(1, s.SetValue(CStampDataValue::Pair(-12, 34), 13));
    EXPECT_EQ(-12, le::geti32(s.data(), 744));
    EXPECT_EQ(34, le::geti32(s.data(), 748));
    EXPECT_EQ(CStampDataValue::Pair(-12, 34), s.GetValue(13));
    ASSERT_EQ(1, s.SetValue(CStampDataValue(9), 13));
    EXPECT_EQ(CStampDataValue::Pair(0, 0), s.GetValue(13)) << "any other kind stores 0, 0";
    ASSERT_EQ(1, s.SetValue(CStampDataValue::Rect(1, -2, 3, 4), 36));
    // The rectangle is four 32-bit values from 848 to 863. Checking the second and the fourth
    // fixes both the start and the order.
    EXPECT_EQ(-2, le::geti32(s.data(), 852));
    EXPECT_EQ(4, le::geti32(s.data(), 860));
    ASSERT_EQ(1, s.SetValue(CStampDataValue(1), 36));
    EXPECT_EQ(CStampDataValue::Rect(0, 0, 0, 0), s.GetValue(36));

    // Attribute 8 is the id's class, read only; ids beyond 45 do not exist.
    le::put16(s.data(), 736, uint16_t(-800));
    EXPECT_EQ(3, s.GetValue(8).IntValue());
    EXPECT_EQ(0, s.SetValue(CStampDataValue(2), 8));
    for (int id : {46, 100, -1}) {
        EXPECT_TRUE(s.GetValue(id).IsEmpty()) << id;
        EXPECT_EQ(0, s.SetValue(CStampDataValue(1), id)) << id;
    }
    EXPECT_EQ(0, s.SetValue(CStampDataValue(), 1)) << "an empty value";
    // A record shorter than 904 bytes, or none, is not touched.
    BYTE shortRecord[903] = {};
    CStampWrapper w(shortRecord, sizeof shortRecord);
    EXPECT_TRUE(w.GetValue(1).IsEmpty());
    EXPECT_EQ(0, w.SetValue(CStampDataValue(1), 1));
    CStampWrapper none;
    EXPECT_EQ(0, none.SetValue(CStampDataValue(1), 1));
}

TEST(StampAttributes, ColourAsBytesAndAsGdiColour) {
    struct Case {
        int32_t gdi;
        BYTE blue, green, red;
    };
    // GDI colours: red in the low byte.  The record: blue, green, red, 0.
    for (Case c : {Case{0x0000FF, 0, 0, 255}, Case{0xFF0000, 255, 0, 0}, Case{0x123456, 0x12, 0x34, 0x56}}) {
        COwnedStamp s;
        ASSERT_EQ(1, s.SetValue(CStampDataValue(c.gdi), 22));
        EXPECT_EQ(c.blue, s.data()[824]) << std::hex << c.gdi;
        EXPECT_EQ(c.green, s.data()[825]);
        EXPECT_EQ(c.red, s.data()[826]);
        EXPECT_EQ(0, s.data()[827]);
        const CStampDataValue v = s.GetValue(22);
        EXPECT_EQ(CStampDataValue::kColour, v.GetKind());
        EXPECT_EQ(c.gdi, v.IntValue());
        EXPECT_EQ((std::array<BYTE, 4>{c.blue, c.green, c.red, 0}), v.ColourValue());
        // A colour value set as it is keeps its bytes.
        COwnedStamp t;
        // v already holds the record's byte order, so it must be stored without the reversal that
        // an integer goes through.
        ASSERT_EQ(1, t.SetValue(v, 22));
        EXPECT_EQ(0, std::memcmp(s.data() + 824, t.data() + 824, 4));
    }
    COwnedStamp s;
    ASSERT_EQ(1, s.SetValue(CStampDataValue(u"red"), 22));
    EXPECT_EQ(0, s.GetValue(22).IntValue()) << "a string is black";
}

TEST(StampAttributes, ThreeWayOptionOfBothClasses) {
    struct Case {
        int16_t cls;
        uint32_t flags;
        int get;
    };
    // Watermark: 0x02 is the second choice.  Security text: 0x40 the first,
    // neither bit the second, 0x20 the third (with or without 0x40).
    const Case gets[] = {{1, 0x0, 1},  {1, 0x2, 2},  {1, 0x60, 1}, {2, 0x40, 1}, {2, 0x0, 2},
                         {2, 0x2, 2},  {2, 0x60, 3}, {2, 0x20, 3}, {3, 0x60, -1}, {0, 0x2, -1}};
    for (const Case& c : gets) {
        COwnedStamp s;
        le::put16(s.data(), 866, uint16_t(c.cls));
        // Bit 0x1 is attribute 38, a neighbour in the same word, and must not influence the
        // choice.
        le::put32(s.data(), 868, c.flags | 0x1);
        const CStampDataValue v = s.GetValue(39);
        if (c.get < 0) {
            EXPECT_TRUE(v.IsEmpty()) << c.cls;
        } else {
            EXPECT_EQ(c.get, v.IntValue()) << c.cls << " " << std::hex << c.flags;
        }
    }
    struct Set {
        int16_t cls;
        int value;
        uint32_t flags;
    };
    // Each case starts from 0x63, so all three option bits are set and must be cleared before the
    // choice is written. Class 2 with value 3 ends as 0x61, both its bits plus the untouched 0x1.
    // Values out of range, and class 3, just clear the option and still return 1.
    const Set sets[] = {{1, 1, 0x1}, {1, 2, 0x3},  {1, 3, 0x1},  {2, 1, 0x41}, {2, 2, 0x1},
                        {2, 3, 0x61}, {2, 0, 0x1}, {3, 2, 0x1}};
    for (const Set& c : sets) {
        COwnedStamp s;
        le::put16(s.data(), 866, uint16_t(c.cls));
        le::put32(s.data(), 868, 0x63);
        ASSERT_EQ(1, s.SetValue(CStampDataValue(c.value), 39));
        EXPECT_EQ(c.flags, le::get32(s.data(), 868)) << c.cls << " " << c.value;
        // Where only 0x1 remains the written value need not come back: class 1 given 3 reads 1,
        // and class 2 given 0 reads 2.
        if (c.cls != 3 && c.flags != 0x1) {
            EXPECT_EQ(c.value, s.GetValue(39).IntValue());
        }
    }
}

// The print settings' builder writes the security text's choice of 223 as
// 0x40 (item 0), nothing (item 1) and 0x20 (item 2, in colour); every such
// record reads back as the value the stamp list gives that item (1, 2, 3).
TEST(StampAttributes, ThreeWayOptionOfRecordsThePrintSettingsBuild) {
    conv_test::Bench b;
    ASSERT_TRUE(b.ok);
    // This selection makes the built record a class 2 one, which is checked through attribute 37
    // below; the meaning of the option bits depends on it.
    ASSERT_TRUE(b.Select(801, 2));
    for (int item : {0, 1, 2}) {
        ASSERT_TRUE(b.Select(223, DWORD(item)));
        COwnedStamp s;
        ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 1, s.data(), 0, 0));
        EXPECT_EQ(2, s.GetValue(37).IntValue());
        EXPECT_EQ(item + 1, s.GetValue(39).IntValue()) << "item " << item;
        // Written back by the attribute interface, it reads the same.
        COwnedStamp t(s.data());
        // Values are compared, not bytes: for item 2 the builder leaves 0x20 alone while the
        // attribute interface writes 0x60, and both read 3.
        ASSERT_EQ(1, t.SetValue(CStampDataValue(item + 1), 39));
        EXPECT_EQ(item + 1, t.GetValue(39).IntValue());
    }
}

TEST(StampAttributes, FoldAngleAndIdClasses) {
    struct Fold {
        int in, out;
    };
    // The result stays within -1800 to 1800 and both limits keep their sign. 1801 - 3600 = -1799
    // and 3300 - 3600 = -300. INT32_MIN leaves the remainder -848, a case that negating the input
    // first would overflow.
    for (Fold f : {Fold{1800, 1800}, Fold{-1800, -1800}, Fold{1801, -1799}, Fold{-1801, 1799}, Fold{5400, 1800},
                   Fold{-3600, 0}, Fold{3600, 0}, Fold{3300, -300}, Fold{-152, -152}, Fold{INT32_MIN, -848}})
        EXPECT_EQ(f.out, Stamp::FoldAngle(f.in)) << f.in;
    struct Class {
        int id, cls;
    };
    // Ids 1 to 767 are class 2 and those beyond 768 in either direction class 3. The ids 0, 768,
    // -768 and -1 go to class 1, so a small negative id does not count as a built-in one.
    for (Class c : {Class{767, 2}, Class{768, 1}, Class{769, 3}, Class{-768, 1}, Class{-769, 3}, Class{0, 1},
                    Class{1, 2}, Class{-1, 1}, Class{32767, 3}, Class{-32768, 3}})
        EXPECT_EQ(c.cls, Stamp::ListClassOfId(c.id)) << c.id;

    COwnedStamp s;
    // 738 and 740 must both hold 3 here for the pattern layout; changing 738 to 4 below turns the
    // record into a picture stamp.
    le::put16(s.data(), 738, 3);
    le::put16(s.data(), 740, 3);
    le::put16(s.data(), 758, 3300);
    EXPECT_TRUE(Stamp::IsPatternLayout(s));
    EXPECT_EQ(-300, Stamp::TextAngle(s));
    EXPECT_TRUE(Stamp::IsInvisible(s)) << "size and density 0";
    le::put16(s.data(), 866, 2);
    EXPECT_FALSE(Stamp::IsInvisible(s)) << "a security text never is";
    le::put16(s.data(), 738, 4);
    EXPECT_TRUE(Stamp::IsPictureStamp(s));
    EXPECT_FALSE(Stamp::IsPatternLayout(s));
    // The angle at 758 is still 3300, but a picture stamp reports 0 for its text angle.
    EXPECT_EQ(0, Stamp::TextAngle(s));
}

// ---- The store file ----------------------------------------------------------------

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zv::Root() / "stamp-store-test";
        // A store left by an earlier run would otherwise be taken for this test's own.
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(zv::CreateDirectories(dir_, 0750));
        path_ = dir_ / "ZVP4500W.DAT";
        wpath_ = zv::ToWindowsPath(path_);
    }
    // The hook outlives a test, and a failed ASSERT leaves the test body early, so it is cleared
    // here as well.
    void TearDown() override { zv::SetWriteFaultHook(nullptr); }
    int Write(const Bytes& b) {
        Stamp::CStampFileWriter w(&file_, wpath_.c_str());
        return w.Write(b.data(), b.size());
    }
    // Returns the whole file including its header, or nothing when either step is refused, so
    // callers can compare it with the image they wrote.
    Bytes Read() {
        Stamp::CStampFileReader r(&file_, wpath_.c_str());
        BYTE header[40];
        if (!r.ReadHeader(header)) return {};
        // The cast makes the product 64 bits wide. The header is counted again because Read
        // fetches the file from its start.
        Bytes b(40 + size_t(le::get32(header, 12)) * le::get32(header, 8));
        if (!r.Read(b.data(), b.size())) return {};
        return b;
    }
    std::filesystem::path dir_, path_;
    std::u16string wpath_;
    ZVFILE::CZVFile file_;  // a real file: no printer data
};

TEST_F(StoreFile, WrittenWholeAndReadBack) {
    const Bytes one = StoreImage(0x20000, 40, 904, 1, 944, {800});
    const Bytes two = StoreImage(0x20000, 40, 904, 2, 40 + 2 * 904, {801, 802});
    ASSERT_EQ(1, Write(one));
    EXPECT_EQ(one, Read());
    ASSERT_EQ(1, Write(two));
    EXPECT_EQ(two, Read()) << "replaced, never appended";
    // The folder's permissions less execute, never world-writable.
    struct stat st;
    ASSERT_EQ(0, ::stat(path_.c_str(), &st));
    // The folder was made with 0750, which without its execute bits is 0640.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    std::filesystem::permissions(dir_, std::filesystem::perms(0777));
    // The file exists with 0640 by now, so the mode has to be worked out anew on each write: 0777
    // gives 0666, and 0664 without the write bit for others.
    ASSERT_EQ(1, Write(one));
    ASSERT_EQ(0, ::stat(path_.c_str(), &st));
    EXPECT_EQ(0664u, st.st_mode & 0777);

    // Readers refuse what is not a store of exactly its size.
    struct Bad {
        const char* what;
        Bytes bytes;
    };
    Bytes longer = one;
    longer.push_back(0);
    const Bad bad[] = {{"cut", Bytes(one.begin(), one.end() - 1)}, {"longer", longer},
                       {"version", StoreImage(0x30000, 40, 904, 1, 944)}, {"header 20", Bytes(one.begin(), one.begin() + 20)}};
    for (const Bad& b : bad) {
        // Written past the store's own writer, so that the reader alone has to judge the bytes.
        ASSERT_TRUE(zv::ReplaceFileAtomic(path_, std::span<const uint8_t>(b.bytes)));
        EXPECT_TRUE(Read().empty()) << b.what;
        Stamp::CStampFileReader r(&file_, wpath_.c_str());
        BYTE h[40];
        // The result is not needed here. The point is that a file which exists but does not fit is
        // told apart from one that is absent.
        r.ReadHeader(h);
        EXPECT_FALSE(r.Missing()) << b.what;
    }
    std::filesystem::remove(path_);
    Stamp::CStampFileReader r(&file_, wpath_.c_str());
    BYTE h[40];
    EXPECT_EQ(0, r.ReadHeader(h));
    EXPECT_TRUE(r.Missing());
    EXPECT_EQ(0, Stamp::CStampFileReader(nullptr, wpath_.c_str()).ReadHeader(h));
}

TEST_F(StoreFile, AFailedOrKilledWriteLeavesTheOldStore) {
    const Bytes old = StoreImage(0x20000, 40, 904, 1, 944, {800});
    ASSERT_EQ(1, Write(old));
    // A full disk.
    zv::SetWriteFaultHook([](const std::filesystem::path&, size_t) { return ENOSPC; });
    EXPECT_EQ(0, Write(StoreImage(0x20000, 40, 904, 2, 40 + 2 * 904, {1, 2})));
    zv::SetWriteFaultHook(nullptr);
    EXPECT_EQ(old, Read());
    // The writer killed in the middle of its write.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child inside the write without running destructors or exit handlers, so
        // nothing can tidy up after it, as with a real kill.
        zv::SetWriteFaultHook([](const std::filesystem::path&, size_t) -> int { _exit(9); });
        Write(StoreImage(0x20000, 40, 904, 2, 40 + 2 * 904, {1, 2}));
        // Reached only if the hook never ended the process. The status 0 then fails the check for
        // 9 below, so the test cannot pass without an interrupted write.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(9, WEXITSTATUS(status));
    EXPECT_EQ(old, Read());
}

}  // namespace
