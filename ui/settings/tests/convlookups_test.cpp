// The conversion's lookups kept for the process and its sorted function list,
// each against the full path it replaces: the tables' maps filled afresh, the
// core's function list searched from its start, and a table of DEVMODEs
// (defaults, every row's function changed, damaged private parts) converted
// through ConvertFunction and through the rows found by a walk of the tables.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ui/core/corequestions.h"
#include "ui/settings/convitem.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

const ConvTable* kLookupTables[] = {&StandardFieldItems, &PrivateFieldItems, &JapaneseSourceItems, &SourceDetailItems,
                                 &DevicePropertyItems};

// The functions ConvertFunction hands to a converter of their own (or to
// none); every other function goes to ConvertGeneric and its table row.
const std::set<DWORD> kOwnConverterIds = {
    200, 201, 202, 203, 214, 216, 219, 220, 226, 230, 231, 511, 822, 306, 400, 419, 501, 502, 535, 536, 600, 601,
    602, 1000, 507, 551, 554, 598, 802, 805, 806, 807, 815, 817, 820, 242, 244, 547, 619, 621, 622, 632, 633, 634,
    697, 698, 699, 825, 827, 828, 829, 247, 550, 623, 624, 833, 910,
    508, 509};  // (ConvertGeneric's own conditions for these two)

// The row of fid as a walk of the two DEVMODE tables ConvertGeneric uses finds it.
const ConvItem* WalkedRowOf(DWORD fid) {
    const bool standard = fid == 300 || fid == 527 || fid == 599 || fid == 800 || fid == 801 || fid == 804;
    const ConvTable& t = standard ? StandardFieldItems : PrivateFieldItems;
    const ConvItem* found = nullptr;
    for (size_t i = 0; i < t.count; ++i)
        if (t.rows[i].functionId == fid) found = &t.rows[i];  // the last, as a map filled in order keeps
    return found;
}

std::vector<DWORD> CoreFunctionIds(UICore::IUICore* core) {
    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    return ids;
}

}  // namespace

TEST(ConvLookups, KeptMapsAreTheFilledOnes) {
    for (const ConvTable* t : kLookupTables) {
        ConvItemMap filled;
        FillConvItemMap(&filled, *t);
        const ConvItemMap& kept = KeptConvItemMap(*t);
        EXPECT_EQ(filled, kept);
        EXPECT_EQ(&kept, &KeptConvItemMap(*t)) << "made once";
    }
    // A table of its own (rows of one function twice: the last one counts).
    static const ConvItem rows[] = {{7, 1, 10, 0, 0, 0, 16, u""}, {7, 1, 12, 0, 0, 0, 32, u""}, {9, 8, 20, 0, 0, 1, 32, u""}};
    static const ConvTable own{rows, 3, 100};
    ConvItemMap filled;
    FillConvItemMap(&filled, own);
    EXPECT_EQ(filled, KeptConvItemMap(own));
    EXPECT_EQ(&rows[1], KeptConvItemMap(own).at(7));
}

TEST(ConvLookups, ListedFunctionsAreTheCoresList) {
    Bench b;
    ASSERT_TRUE(b.ok);
    const UserIF::CExistFunction exist(&b.core);
    ASSERT_FALSE(exist.Ids().empty());
    for (DWORD fid = 0; fid < 2100; ++fid) ASSERT_EQ(exist.Exists(fid), b.conv.IsListed(fid)) << "function " << fid;
    for (DWORD fid : {0xFFFFFFFFu, 0x80000000u, 65536u + 200u}) EXPECT_EQ(exist.Exists(fid), b.conv.IsListed(fid));

    // The list of the first core is kept when another core is bound; no core
    // lists nothing.
    Bench ja(true);
    ASSERT_TRUE(ja.ok);
    const UserIF::CExistFunction jaExist(&ja.core);
    b.conv.SetUICore(&ja.core);
    for (DWORD fid = 0; fid < 2100; ++fid) ASSERT_EQ(exist.Exists(fid), b.conv.IsListed(fid)) << "function " << fid;
    b.conv.SetUICore(nullptr);
    EXPECT_EQ(0, b.conv.IsListed(200));
    CConvPageDev unbound;
    EXPECT_EQ(0, unbound.IsListed(200));
    unbound.SetUICore(&ja.core);
    for (DWORD fid = 0; fid < 2100; ++fid) ASSERT_EQ(jaExist.Exists(fid), unbound.IsListed(fid)) << "function " << fid;
}

// Every function of the table rows read from a DEVMODE and written back, once
// through ConvertFunction (the kept lookups, the sorted list) and once
// through the row a walk of the tables finds, with the core's list searched
// from its start: the cores' values and the records written are the same.
TEST(ConvLookups, DevmodesConvertAsThroughTheTables) {
    struct Case {
        const char* name;
        std::array<BYTE, kSize> devmode;
    };
    std::vector<Case> cases;
    cases.push_back({"defaults", BlankDevmode()});
    {
        // Every row's field changed: all its bits, or the value plus one.
        Case c{"every function changed", BlankDevmode()};
        for (const ConvTable* t : {&StandardFieldItems, &PrivateFieldItems}) {
            for (size_t i = 0; i < t->count; ++i) {
                const ConvItem& r = t->rows[i];
                BYTE* d = c.devmode.data();
                if (r.kind == kConvKindNumber && r.maskOrIndex != 0) {
                    if (r.width == 32) le::put32(d, r.offset1, le::get32(d, r.offset1) | r.maskOrIndex);
                    else le::put16(d, r.offset1, WORD(le::get16(d, r.offset1) | r.maskOrIndex));
                } else if (r.kind == kConvKindNumber) {
                    if (r.width == 32) le::put32(d, r.offset1, le::get32(d, r.offset1) + 3);
                    else le::put16(d, r.offset1, WORD(le::get16(d, r.offset1) + 3));
                } else if (r.kind == kConvKindNibble) {
                    le::put32(d, r.offset1, 0x23456123u);
                } else if (r.kind == kConvKindStandard) {
                    le::put32(d, kFields, le::get32(d, kFields) | 0xFFFFFFFFu);
                    le::put16(d, r.offset1, 2);
                }
            }
        }
        cases.push_back(c);
    }
    std::mt19937 random(13);
    for (int n = 0; n < 3; ++n) {
        // A damaged private part: every byte past the standard fields random.
        Case c{"damaged private part", BlankDevmode()};
        for (size_t o = 220; o < kSize; ++o) c.devmode[o] = BYTE(random());
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        Bench kept, walked;
        ASSERT_TRUE(kept.ok && walked.ok);
        const UserIF::CExistFunction exist(&walked.core);
        std::array<BYTE, kSize> in1 = c.devmode, in2 = c.devmode;
        std::vector<DWORD> converted;
        for (DWORD fid : CoreFunctionIds(&kept.core)) {
            if (kOwnConverterIds.count(fid)) continue;
            const ConvItem* row = WalkedRowOf(fid);
            if (row == nullptr) continue;
            converted.push_back(fid);
            EXPECT_EQ(1, kept.conv.ConvertFunction(fid, in1.data(), 1, 0));
            if (exist.Exists(fid)) walked.conv.ConvertTableRow(fid, in2.data(), 1, 0, row);
        }
        ASSERT_GT(converted.size(), 50u) << c.name;
        for (DWORD fid : converted) EXPECT_EQ(walked.Value(fid), kept.Value(fid)) << c.name << ", function " << fid;
        for (int mode : {0, 1}) {
            std::array<BYTE, kSize> out1 = c.devmode, out2 = c.devmode;
            for (DWORD fid : converted) {
                kept.conv.ConvertFunction(fid, out1.data(), 0, mode);
                if (exist.Exists(fid)) walked.conv.ConvertTableRow(fid, out2.data(), 0, mode, WalkedRowOf(fid));
            }
            EXPECT_TRUE(out1 == out2) << c.name << ", mode " << mode;
        }
    }
}
