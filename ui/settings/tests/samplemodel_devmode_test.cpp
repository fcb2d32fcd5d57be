// The sample printer's model through the DEVMODE conversion: what its
// DEVMODE carries by default, and its stamp records.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/settings/stamprecord.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

struct SampleBench {
    SampleBench() {
        path = std::make_unique<uicore_test::FixedFilePath>(uicore_test::SampleModel());
        ok = core.Initialize(path.get(), nullptr, nullptr, nullptr) != 0;
        conv.FillLookups(true);
        conv.SetUICore(&core);
        conv.SetLogPrinter(&log);
    }
    std::unique_ptr<uicore_test::FixedFilePath> path;
    UICore::CUICore core;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    bool ok = false;
};

}  // namespace

TEST(SampleModelDevmode, DefaultsAndStamps) {
    SampleBench b;
    ASSERT_TRUE(b.ok);
    for (DWORD fid : {249u, 250u, 212u, 213u, 811u, 227u, 229u, 401u, 402u, 403u, 404u, 405u, 420u, 421u, 422u, 423u,
                      424u, 510u, 529u, 531u, 603u, 606u, 607u, 614u, 616u, 617u, 618u, 620u, 813u, 814u, 821u, 823u,
                      901u, 905u, 554u, 500u, 506u, 598u, 810u, 820u, 301u, 302u, 505u, 537u, 546u})
        EXPECT_TRUE(b.conv.IsListed(fid)) << fid;

    auto d = BlankDevmode();
    std::vector<DWORD> ids;
    ASSERT_TRUE(b.core.GetFunctionIds(ids));
    std::sort(ids.begin(), ids.end());
    for (DWORD fid : ids) b.conv.ConvertFunction(fid, d.data(), 0, 1);
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(d.data())));
    EXPECT_EQ(9, W(d.data(), kPaperSize));
    EXPECT_EQ(1u, D(d.data(), kICMMethod)) << "system colour management off by default";
    EXPECT_EQ(0u, D(d.data(), kFields) & kDmIcmBits);
    EXPECT_EQ(0, W(d.data(), kFn301));
    EXPECT_EQ(0, W(d.data(), kWordA) & (kA500 | kA505 | kA506 | kA537));

    // Legal has an imageable area of its own (call type 21).
    b.conv.SetCallType(21);
    ASSERT_TRUE(b.conv.SelectItem(200, 5));
    b.conv.ConvertFunction(200, d.data(), 0, 0);
    EXPECT_EQ(1, W(d.data() + kUserPaperRecord, kUpFlags));
    EXPECT_EQ(51u, D(d.data() + kUserPaperRecord, kUpArea));
    EXPECT_EQ(3505u, D(d.data() + kUserPaperRecord, kUpArea + 12));

    std::array<BYTE, StampRecord::kSize> r{};
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(2101u, D(r.data(), StampRecord::kNameStringId)) << "the stamp item names its string";
    EXPECT_EQ(0, W(r.data(), StampRecord::kName)) << "no string source: no name";
    EXPECT_EQ(0, W(r.data(), StampRecord::kText)) << "the texts are empty until typed";
    EXPECT_EQ(0x3u, D(r.data(), StampRecord::kStyleFlags)) << "first and middle pages";
    // Placement 0 takes the text of 620; a colour text marks the record.
    ASSERT_TRUE(b.conv.SelectItem(212, 0));
    ASSERT_TRUE(b.core.SetCurrentItemText(620, u"DRAFT 'col'"));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 0, r.data(), 0, 0));
    EXPECT_EQ(u'D', W(r.data(), StampRecord::kText));
    EXPECT_EQ(StampRecord::kExtraFlagColour, D(r.data(), StampRecord::kExtraFlags));
    ASSERT_EQ(1, BuildStampRecordFromUICore(&b.core, nullptr, 1, r.data(), 0, 0));
    EXPECT_EQ(2, W(r.data(), StampRecord::kContentKind));
    EXPECT_EQ(128, r[StampRecord::kColourBlue]);
}

// Rebuilding a DC's DEVMODE (call type 21) on the sample model keeps the
// paper source the caller chose: the model's trays carry no paper-source
// detail of their own (only a chosen overlay form does), so the detail step,
// which runs before the caller's settings reach the UI core, leaves the
// source alone.
TEST(SampleModelDevmode, CallType21KeepsTheCallersPaperSource) {
    const std::string bytes = uicore_test::ReadFile(uicore_test::SourceDir() / "samples/printer/ZV-P4500.devmode");
    ASSERT_EQ(bytes.size(), kSize);
    for (WORD source : {257, 258, 260, 263}) {
        SCOPED_TRACE(source);
        std::array<BYTE, kSize> caller{};
        std::copy(bytes.begin(), bytes.end(), caller.begin());
        le::put16(caller.data(), kDefaultSource, source);
        SampleBench b;
        ASSERT_TRUE(b.ok);
        CConvPageDev conv;
        ConvPageDevSource s;
        s.callType = 21;
        ASSERT_EQ(conv.Initialize(nullptr, caller.data(), s, &b.log, 0, nullptr), 1);
        ASSERT_EQ(conv.SetDEVMODEtoUICore(caller.data(), &b.core), 1);
        DWORD current = 0;
        ASSERT_TRUE(b.core.GetCurrentItemId(201, &current));
        EXPECT_EQ(current, source);
        std::array<BYTE, kSize> out{};
        ASSERT_EQ(conv.GetDEVMODE(out.data(), &b.core, 0), 1);
        EXPECT_EQ(W(out.data(), kDefaultSource), source);
    }
}
