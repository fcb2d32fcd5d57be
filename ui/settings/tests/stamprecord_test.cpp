// The stamp records built from the test model, byte for byte.
#include <gtest/gtest.h>

#include "platform/base/strings.h"
#include "ui/settings/stamprecord.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace StampRecord;

namespace {

class Strings : public UICore::IStringSource {
public:
    int GetString(DWORD id, std::u16string* out) override {
        if (id != 5002) return 0;
        *out = u"Stamp 5002";
        return 1;
    }
};

struct Expect {
    std::array<BYTE, StampRecord::kSize> bytes{};
    void U16(size_t o, WORD v) { le::put16(bytes.data(), o, v); }
    void U32(size_t o, DWORD v) { le::put32(bytes.data(), o, v); }
    void Byte(size_t o, BYTE v) { bytes[o] = v; }
    void Text(size_t o, const char16_t* t) {
        for (size_t i = 0; t[i]; ++i) U16(o + 2 * i, t[i]);
    }
    void Constants(WORD number) {
        U32(0, 0x20000);
        U32(4, 904);
        U16(834, 4);
        U16(836, 2);
        U16(840, 30);
        U16(866, number);
    }
};

void Compare(const Expect& e, const BYTE* got) {
    for (size_t i = 0; i < StampRecord::kSize; ++i) EXPECT_EQ(e.bytes[i], got[i]) << "offset " << i;
}

}  // namespace

TEST(StampRecordBuilder, FirstRecordOfTheTestModel) {
    Bench b;
    ASSERT_TRUE(b.ok);
    std::array<BYTE, StampRecord::kSize> r;
    r.fill(0xEE);
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 1, 0));
    Expect e;
    e.Constants(1);
    e.Text(8, u"First stamp");     // "j" 0: the text of 606
    e.Text(72, u"CONFIDENTIAL");   // 740 is 1: the text of 603
    e.Text(200, u"Long text");     // 607
    e.U16(736, 1);                 // item of 210
    e.U16(738, 2);                 // 813 is 1, item 1 <= 768
    e.U16(740, 1);                 // 212 is 5
    e.U16(742, 5);
    e.U32(744, 15);                // 401
    e.U32(748, static_cast<DWORD>(-20));  // 402
    e.U16(752, 1);
    e.U16(754, 45);                // 404
    e.U16(756, 30);                // 403
    e.U16(758, 120);               // 405 x 10
    e.Text(760, u"Arial");         // 617
    e.Byte(824, 0x1A);             // "E" of 213
    e.Byte(825, 0x2B);             // low byte of "G" 0x12B
    e.Byte(826, 3);
    e.U32(828, 0x5);               // items 1 and 3 of 901 checked
    e.U16(832, 70);                // 420
    e.U16(842, 1);                 // 529 is 1
    e.U16(846, 1);
    e.U16(864, 1);
    e.U32(868, 0x3);               // 0x1, 814 is 2
    Compare(e, r.data());
    EXPECT_EQ(2, b.Value(591)) << "apply colour without 'col' selects item 2";
}

TEST(StampRecordBuilder, SecondRecordOfTheTestModel) {
    Bench b;
    ASSERT_TRUE(b.ok);
    Strings strings;
    std::array<BYTE, StampRecord::kSize> r{};
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, &strings, 1, r.data(), 0, 0));
    Expect e;
    e.Constants(2);
    e.Text(8, u"Stamp 5002");      // "j" 5002 from the string source
    e.Text(72, u"COPY");           // 614
    e.U32(728, 5002);
    e.U16(736, 2);                 // item of 211
    e.U16(738, 2);
    e.U16(740, 2);                 // 227 is 1
    e.U16(742, 2);
    e.U16(752, 3);
    e.U16(754, 46);                // 422
    e.U16(756, 31);                // 424
    e.U16(758, 130);               // 423 x 10
    e.Text(760, u"Courier");       // 618
    e.Byte(824, 4);                // 811
    e.Byte(825, 5);
    e.Byte(826, 6);
    e.U32(828, 0x2);               // item 2 of 905 checked
    e.U16(832, 71);                // 421
    e.U16(846, 3);                 // 229
    e.U16(864, 2);                 // 821
    e.U32(868, 0x49);              // 0x1, 823 is 1 (0x8), 223 is 0 (0x40)
    Compare(e, r.data());
    // Without a string source the name stays empty.
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 1, r.data(), 0, 0));
    e.Text(8, u"\0\0\0\0\0\0\0\0\0\0");
    for (size_t i = 8; i < 72; ++i) EXPECT_EQ(0, r[i]);
}

TEST(StampRecordBuilder, NamesColourAndChoices) {
    Bench b;
    ASSERT_TRUE(b.ok);
    std::array<BYTE, StampRecord::kSize> r{};
    // A 40-character name keeps 31 characters and the zero.
    b.core.texts[606] = std::u16string(40, u'N');
    // 212 at 0: placement 2, the text of 620, which asks for colour.
    ASSERT_TRUE(b.Select(212, 0));
    b.core.texts[620] = u"stamp in 'col' now";
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 1, 0));
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(u'N', W(r.data(), 8 + 2 * i));
    EXPECT_EQ(0, W(r.data(), 8 + 62));
    EXPECT_EQ(2, W(r.data(), StampRecord::kLayout));
    EXPECT_EQ(2, W(r.data(), kPreset));
    EXPECT_EQ(3, W(r.data(), kSizeReference));
    EXPECT_EQ(u's', W(r.data(), kText));
    EXPECT_EQ(kExtraFlagColour, D(r.data(), kExtraFlags));
    EXPECT_EQ(1, b.Value(591)) << "apply colour selects item 1";
    // Without apply colour the choice stays.
    ASSERT_TRUE(b.Select(591, 2));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(kExtraFlagColour, D(r.data(), kExtraFlags));
    EXPECT_EQ(2, b.Value(591));
    // Monochrome: no colour bytes; a stamp item above 768 is kind 3.
    ASSERT_TRUE(b.Select(801, 1));
    ASSERT_TRUE(b.Select(210, 800));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(0, r[824] | r[825] | r[826]);
    EXPECT_EQ(3, W(r.data(), kContentKind));
    EXPECT_EQ(800, W(r.data(), kId));
    ASSERT_TRUE(b.Select(813, 2));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(4, W(r.data(), kContentKind));
    // The alternative set takes 238; "cl" 1 of 249 takes 249 itself.
    ASSERT_TRUE(b.Select(238, 2));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 1));
    EXPECT_EQ(2, W(r.data(), kId));
    ASSERT_TRUE(b.core.SetItemAttributeInt(249, 1, u"cl", 1));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 1));
    EXPECT_EQ(1, W(r.data(), kId));
    // Record 1 flag 0x20: 223 at 2 with 801 at 2.
    ASSERT_TRUE(b.Select(223, 2) && b.Select(801, 2));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 1, r.data(), 0, 0));
    EXPECT_EQ(0x29u, D(r.data(), kOptionFlags));
    // Missing core or record.
    EXPECT_EQ(0, BuildStampRecordFromUICore(nullptr, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(0, BuildStampRecordFromUICore(&b.core, nullptr, 0, nullptr, 0, 0));
}
