// The model's built-in stamps and tint blocks as 904-byte stamp records:
// every setting the stamp items carry, against offsets and values worked out
// by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CUIPageResource;

namespace {

// Function 238 (the stamps): item 1 carries one of each setting.  Function
// 239 (the tint blocks): 771 items, item 5 with the other spellings.
std::string StampModel() {
    // Functions 213 and 811 are the lists that _213='2' and _811='3' pick an item from. The last
    // three attributes of stamp 1 (x212, _abc and _) are not an underscore followed by a number,
    // and the expected record has no field for them.
    std::string m =
        "<n xmlns='urn:x'><g>"
        "<F a='213' n='0'><E a='0' A='l'/><E a='2' R='0x112' G='34' E='56'/></F>"
        "<F a='811' n='0'><E a='0' A='l'/><E a='3' R='1' G='2' E='3'/></F>"
        "<F a='238' n='0'><E a='0' A='l' j='100'/>"
        "<E a='1' j='101' _212='5' _213='2' _223='2' _227='1' _229='7' _401='-3' _402='0x10' _403='11'"
        " _404='12' _405='13' _420='14' _510='1' _529='1' _603='#120' _617='Courier' _814='2' _821='9'"
        " _823='1' _901='-1' x212='1' _abc='1' _='3'/>"
        "<E a='2' j='102' _603='#121'/>"
        "</F><F a='239' n='0'>";
    // The j of an item is 1000 plus its position, so the number at offset 728 tells which item was
    // taken. Items 769 and 770 exist so that a refusal there comes from the index limit and not
    // from the end of the list.
    for (int i = 0; i <= 770; ++i) {
        if (i == 5) {
            m += "<E a='5' j='201' _212='0' _811='3' _223='0' _227='0' _424='21' _422='22' _423='23' _421='24'"
                 " _531='0' _614='Plain text' _618='#999' _905='0x80'/>";
        } else {
            m += "<E a='" + std::to_string(i) + "' j='" + std::to_string(1000 + i) + "'" + (i == 0 ? " A='l'" : "") +
                 "/>";
        }
    }
    return m + "</F></g></n>";
}

// One expected field of a record; the fields may be listed in any order, because ExpectRecord
// looks each up by its offset.
struct Field {
    size_t offset;
    int bytes;       // 1, 2, 4, or 0 for a text
    uint32_t value;  // number fields
    const char16_t* text = nullptr;
};

// Checks the listed fields and marks the bytes they cover, then requires zero in every other byte,
// so a setting written to the wrong offset fails even when no field names that offset.
void ExpectRecord(const std::vector<BYTE>& r, const std::vector<Field>& fields) {
    std::vector<bool> named(r.size(), false);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        if (f.bytes == 0) {
            std::u16string got;
            for (size_t o = f.offset; zv::le::get16(r.data(), o) != 0; o += 2) got.push_back(zv::le::get16(r.data(), o));
            EXPECT_EQ(got, f.text);
            // The terminator counts as part of the text: "Draft" at offset 8 covers (5 + 1) * 2 =
            // 12 bytes, 8 to 19, and the bytes after it must be zero.
            for (size_t i = 0; i < (got.size() + 1) * 2; ++i) named[f.offset + i] = true;
            continue;
        }
        const uint32_t got = f.bytes == 1 ? r[f.offset] : f.bytes == 2 ? zv::le::get16(r.data(), f.offset)
                                                                          : zv::le::get32(r.data(), f.offset);
        EXPECT_EQ(got, f.value);
        for (int i = 0; i < f.bytes; ++i) named[f.offset + i] = true;
    }
    for (size_t i = 0; i < r.size(); ++i)
        if (!named[i]) {
            EXPECT_EQ(r[i], 0) << "byte " << i << " not named";
        }
}

class BuiltinStamps : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = uicore_test::ScratchDir("builtinstamps");
        uicore_test::WriteFile(dir / "model.xml", StampModel());
        // There is no string 121, 201 or 999 here, so the texts that refer to them are expected to
        // be empty.
        uicore_test::WriteFile(dir / "strings.xml",
                               "<y><F a='0x409'><E a='100' w='Approved'/><E a='101' w='Draft'/>"
                               "<E a='120' w='Confidential text'/></F></y>");
        fp_ = std::make_unique<uicore_test::FixedFilePath>(dir / "model.xml");
        ASSERT_TRUE(core_.Initialize(fp_.get(), nullptr, nullptr, nullptr));
        res_.SetStringData(zv::ToU16((dir / "strings.xml").string()), 0x409);
        res_.AttachCore(&core_);
    }
    // The core gets a pointer to fp_ and the resource a pointer to the core; members are destroyed
    // in reverse order, so each goes before what it points to.
    std::unique_ptr<uicore_test::FixedFilePath> fp_;
    UICore::CUICore core_;
    CUIPageResource res_;
    // Filled with 0xCC so that a byte the call leaves unwritten shows up as 204 where ExpectRecord
    // wants 0.
    std::vector<BYTE> record_ = std::vector<BYTE>(904, 0xCC);
};

}  // namespace

// The j of 101 appears twice, as the number at 728 and as the string "Draft" at 8. The colour is
// item 2 of function 213, stored in the order E, G, R: 56, 34, and 0x112 cut to its low byte 0x12.
// Settings 403 and 404 land at 756 and 754, not in numeric order.
TEST_F(BuiltinStamps, EverySettingOfAStamp) {
    ASSERT_EQ(res_.GetBuiltinStamp(record_.data(), 1, 0, 0), 1);
    ExpectRecord(record_, {
        {0, 4, 0x20000}, {4, 4, 904}, {8, 0, 0, u"Draft"}, {72, 0, 0, u"Confidential text"},
        {728, 4, 101}, {736, 2, 1}, {738, 2, 3},
        {740, 2, 2},          // 212 = 5 gives 1, then 227 = 1 gives 2
        {742, 2, 5}, {744, 4, uint32_t(-3)}, {748, 4, 16}, {752, 2, 1}, {754, 2, 12}, {756, 2, 11},
        {758, 2, 13}, {760, 0, 0, u"Courier"}, {824, 1, 56}, {825, 1, 34}, {826, 1, 0x12},
        {828, 4, 0xFFFFFFFF}, {832, 2, 14}, {834, 2, 4}, {836, 2, 2}, {840, 2, 30}, {842, 2, 1},
        {846, 2, 7}, {864, 2, 9}, {866, 2, 1}, {868, 4, 1 | 0x20 | 4 | 2 | 8},
    });
}

// Settings 424, 422, 423 and 421 fill the offsets that 403, 404, 405 and 420 fill for a stamp:
// 756, 754, 758 and 832. The texts at 8 (string 201) and 760 (string 999) are not listed, so
// ExpectRecord requires them to be all zero.
TEST_F(BuiltinStamps, EverySettingOfATintBlockById) {
    ASSERT_EQ(res_.GetBuiltinStamp(record_.data(), 5, 1, 1), 1);
    ExpectRecord(record_, {
        {0, 4, 0x20000}, {4, 4, 904}, {72, 0, 0, u"Plain text"},
        {728, 4, 201}, {736, 2, 5}, {738, 2, 3},
        {740, 2, 3},  // 212 = 0 gives 2, then 227 = 0 gives 3
        {742, 2, 2}, {752, 2, 3}, {754, 2, 22}, {756, 2, 21}, {758, 2, 23},
        {824, 1, 3}, {825, 1, 2}, {826, 1, 1}, {828, 4, 0x80}, {832, 2, 24}, {834, 2, 4}, {836, 2, 2},
        {840, 2, 30}, {866, 2, 2}, {868, 4, 1 | 0x40},
    });
}

// Index 768 is the 769th item by position; 769 is refused even though the
// list has it.  A missing "#" string leaves the text empty.
TEST_F(BuiltinStamps, IndexesAndMissingStrings) {
    // The third argument picks the list, 0 for stamps and 1 for tint blocks; the last says whether
    // the second is a position (0) or an item id (1).
    ASSERT_EQ(res_.GetBuiltinStamp(record_.data(), 768, 1, 0), 1);
    EXPECT_EQ(zv::le::get32(record_.data(), 728), 1768u);
    EXPECT_EQ(zv::le::get16(record_.data(), 736), 768u);
    EXPECT_EQ(res_.GetBuiltinStamp(record_.data(), 769, 1, 0), 0);
    EXPECT_EQ(res_.GetBuiltinStamp(record_.data(), 769, 1, 1), 0);
    EXPECT_EQ(res_.GetBuiltinStamp(record_.data(), 3, 0, 0), 0) << "no fourth stamp";
    EXPECT_EQ(res_.GetBuiltinStamp(record_.data(), 7, 0, 1), 0) << "no stamp 7";
    EXPECT_EQ(res_.GetBuiltinStamp(nullptr, 0, 0, 0), 0);

    ASSERT_EQ(res_.GetBuiltinStamp(record_.data(), 2, 0, 1), 1);
    EXPECT_EQ(zv::le::get16(record_.data(), 72), 0) << "string 121 is missing";
    CUIPageResource bare;  // no strings at all: string 120 is missing too
    bare.AttachCore(&core_);
    ASSERT_EQ(bare.GetBuiltinStamp(record_.data(), 1, 0, 0), 1);
    EXPECT_EQ(zv::le::get16(record_.data(), 72), 0);
    EXPECT_EQ(zv::le::get16(record_.data(), 8), 0);
    // "Courier" is spelled out in the model and not referred to with "#", so it is there even
    // without a string table.
    EXPECT_EQ(zv::le::get16(record_.data(), 760), u'C');

    // Without a core attached there is no model to read, and the call answers 0.
    CUIPageResource detached;
    EXPECT_EQ(detached.GetBuiltinStamp(record_.data(), 0, 0, 0), 0);
}

TEST_F(BuiltinStamps, Info) {
    DWORD out[2] = {};
    // The first value is the highest index, not the number of items: stamps 0, 1 and 2 give 2. The
    // second is the j of item 0.
    ASSERT_EQ(res_.GetBuiltinStampInfo(out, 0), 1);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 100u);
    ASSERT_EQ(res_.GetBuiltinStampInfo(out, 1), 1);
    // The model lists 771 tint blocks, but the answer stops at 768, the last index GetBuiltinStamp
    // accepts.
    EXPECT_EQ(out[0], 768u) << "ids 0 to 768 count";
    EXPECT_EQ(out[1], 1000u);
    EXPECT_EQ(res_.GetBuiltinStampInfo(nullptr, 0), 0);
    CUIPageResource detached;
    EXPECT_EQ(detached.GetBuiltinStampInfo(out, 0), 0);
}
