// The DEVMODE converter's operations by call type: which DEVMODE is the
// source, the flags, the job-flag bits 0x80 and 0x100, and how
// SetDEVMODEtoUICore ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/audf.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/settings/devmode_migrate.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

using Devmode = std::array<BYTE, kSize>;

// Puts a paper number into the blank record. put32 replaces the whole of dmFields, so paper size
// is the one public field marked as set, and jobFlags likewise replaces the whole job-flag word:
// with the default 0 the bits 0x80 and 0x100 are both clear and the record counts as an ordinary
// source.
Devmode WithPaper(SHORT paper, DWORD jobFlags = 0) {
    Devmode d = BlankDevmode();
    le::put32(d.data(), kFields, kDmPaperSize);
    le::put16(d.data(), kPaperSize, static_cast<WORD>(paper));
    le::put32(d.data(), kJobFlags, jobFlags);
    return d;
}

// A record of the driver's V4 layout (4,740 bytes) with paper 5.
std::vector<BYTE> V4Record() {
    std::vector<BYTE> v(kV4Size, 0);
    le::put16(v.data(), kSpecVersionOff, 0x401);
    le::put16(v.data(), kDriverVersionOff, 0x0400);
    le::put16(v.data(), kDmSize, 220);
    // dmSize and dmDriverExtra have to add up to the record length, 220 + 4520 = 4740, and the two
    // version words above mark the layout. Change one of them and the migration test no longer
    // feeds the converter a V4 record.
    le::put16(v.data(), kDmDriverExtra, 4520);
    le::put32(v.data(), kFields, kDmPaperSize);
    le::put16(v.data(), kPaperSize, 5);
    return v;
}

// One converter with the test bench it works against. Each test or table case makes its own, so
// paper, flags and trace lines cannot leak from one conversion into the next.
struct ConvRun {
    explicit ConvRun(bool japanese = false) : bench(japanese) {}
    // Covers the cases that need no printer or driver name. A null caller or stored pointer stands
    // for a source that is absent, and the result is what Initialize returns, 1 on success.
    int Init(int callType, const BYTE* caller, const BYTE* stored) {
        ConvPageDevSource s;
        s.callType = callType;
        s.storedDevmode = stored;
        return conv.Initialize(nullptr, caller, s, &bench.log, 0, nullptr);
    }
    // Function 200 is the paper. iid starts at 0, so if the core gives no item the result is 0,
    // which matches none of the papers 1, 9 and 11 the tests look for.
    LONG Paper() {
        DWORD iid = 0;
        bench.core.GetCurrentItemId(200, &iid);
        return LONG(iid);
    }
    // The bench is declared before the converter because Initialize is given a pointer to the
    // bench's log: members are destroyed in reverse order, so the log is still there while the
    // converter goes away.
    Bench bench;
    CConvPageDev conv;
};

}  // namespace

// The papers are picked so that a number names its origin: 11 comes from the stored record, 1 from
// the caller's, 9 from the model's default, and 0 in the image means that neither record was
// taken. Each case runs Initialize, SetDEVMODEtoUICore and GetDEVMODE in that order and looks at
// the state after each.
TEST(ConvFlow, CallTypeTable) {
    const Devmode stored = WithPaper(11);
    const Devmode caller = WithPaper(1);
    const Devmode callerNotInitialised = WithPaper(1, kJobNotInitialised);
    const Devmode callerFunctionList = WithPaper(1, kJobFunctionList);
    struct Case {
        int callType;
        const BYTE* caller;
        const BYTE* stored;
        // Image and core can disagree. For call type 0 without a caller the stored paper 11 is in
        // the image, but the conversion ends with END(NULL) and the core stays at 9. Call type 23
        // with the same pointers carries the 11 into the core.
        SHORT imagePaper;  // the image's dmPaperSize after Initialize
        bool functionList, useDefaults;
        // Call types 20, 24 and 26 without a caller pass over the stored record: the image has
        // paper 0, defaults are requested and kJobNotInitialised is set. The same bit in a
        // caller's record has another effect, since the function list is used and the caller's
        // paper 1 still reaches the core.
        DWORD jobFlags;    // bits 0x180 of the image after Initialize
        const char* end;   // last trace line of SetDEVMODEtoUICore
        LONG corePaper;    // current paper of the core afterwards
    } cases[] = {
        {0, nullptr, stored.data(), 11, false, false, 0, "END(NULL)", 9},
        {0, nullptr, nullptr, 0, false, true, 0, "END", 9},
        {0, caller.data(), stored.data(), 1, false, false, 0, "END", 1},
        {20, nullptr, stored.data(), 0, false, true, kJobNotInitialised, "END", 9},
        {20, caller.data(), nullptr, 1, false, false, 0, "END", 1},
        {21, caller.data(), stored.data(), 1, false, false, 0, "END", 1},
        {21, nullptr, stored.data(), 11, false, false, 0, "END(NULL)", 9},
        {23, nullptr, stored.data(), 11, true, false, 0, "END", 11},
        {23, nullptr, nullptr, 0, true, true, 0, "END", 9},
        {24, nullptr, stored.data(), 0, false, true, kJobNotInitialised, "END", 9},
        {25, caller.data(), stored.data(), 1, false, false, 0, "END", 1},
        {26, nullptr, stored.data(), 0, false, true, kJobNotInitialised, "END", 9},
        {28, caller.data(), nullptr, 1, false, false, 0, "END", 1},
        // The job flags of a valid source decide.
        {0, callerNotInitialised.data(), nullptr, 1, true, false, kJobNotInitialised | kJobFunctionList, "END", 1},
        {0, callerFunctionList.data(), nullptr, 1, true, false, kJobFunctionList, "END", 1},
        {21, nullptr, callerNotInitialised.data(), 0, false, true, kJobNotInitialised, "END", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("call type " + std::to_string(c.callType) + (c.caller ? " with caller" : "") +
                     (c.stored ? " with stored" : ""));
        // A fresh bench per case puts the core back at paper 9, without which the END(NULL) cases
        // would see the paper left by the case before.
        ConvRun r;
        ASSERT_TRUE(r.bench.ok);
        // The ASSERT forms leave the whole test, not just this case, because the later steps have
        // no meaning after a failed Initialize.
        ASSERT_EQ(r.Init(c.callType, c.caller, c.stored), 1);
        EXPECT_EQ(S(r.conv.Image(), kPaperSize), c.imagePaper);
        EXPECT_EQ(r.conv.FunctionListFlag(), c.functionList);
        EXPECT_EQ(r.conv.UseDefaultsFlag(), c.useDefaults);
        // 0x180 is 0x80 | 0x100, the two job-flag bits under test; masking keeps other bits of the
        // word out of the comparison.
        EXPECT_EQ(D(r.conv.Image(), kJobFlags) & 0x180u, c.jobFlags);
        EXPECT_EQ(W(r.conv.Image(), kDmDriverExtra), kPrivateSize);
        // SetDEVMODEtoUICore gets the same caller pointer as Initialize did, null included, as the
        // choice between END and END(NULL) depends on it.
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(c.caller, &r.bench.core), 1);
        EXPECT_EQ(r.conv.TraceLines().back(), std::string("CConvPageDev::SetDEVMODEtoUICore ") + c.end);
        EXPECT_EQ(r.Paper(), c.corePaper);
        Devmode out{};
        EXPECT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
        // The written paper is the core's, not the image's: in the END(NULL) cases the image held
        // 11 but the output has 9. out began as zeros, so the number was put there by GetDEVMODE.
        EXPECT_EQ(S(out.data(), kPaperSize), c.corePaper);
    }
}

// Follows an older but recognised caller record. It is migrated straight into the output, the
// stored paper 11 is passed over and the core takes no part, so both directions end with
// SkipValidate.
TEST(ConvFlow, OlderDevmodeThroughCallType25IsMigratedAndSkipsTheCore) {
    const Devmode stored = WithPaper(11);
    auto v4 = V4Record();
    le::put16(v4.data(), 236, 9);
    ConvRun r;
    ASSERT_EQ(r.Init(25, v4.data(), stored.data()), 1);
    EXPECT_TRUE(r.conv.InvalidCallerFlag());
    ASSERT_EQ(r.conv.SetDEVMODEtoUICore(v4.data(), &r.bench.core), 1);
    EXPECT_EQ(r.conv.TraceLines().back(), "CConvPageDev::SetDEVMODEtoUICore END(SkipValidate)");
    EXPECT_EQ(r.Paper(), 9);  // the core is not touched
    Devmode out{};
    // A null core is accepted here because the migrated record is already complete. In
    // NoCoreFailsAfterTheStartLine the same argument makes the call return 0.
    ASSERT_EQ(r.conv.GetDEVMODE(out.data(), nullptr, 0), 1);
    EXPECT_EQ(r.conv.TraceLines().back(), "CConvPageDev::GetDEVMODE END(SkipValidate)");
    EXPECT_EQ(S(out.data(), kPaperSize), 5);
    // The word at 236 went in as 9 and comes out as 265, which is 256 + 9: the migration changes
    // this word, where the paper 5 passes through as it was.
    EXPECT_EQ(W(out.data(), 236), 265);
    EXPECT_EQ(D(out.data(), kJobFlags) & 0x180u, 0u);
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
    // A converter that converts for as long as its sheet lives keeps the
    // lines of its latest calls only, newest last.
    const std::vector<std::string> first = r.conv.TraceLines();
    // The list must not be full yet, or its front might already have moved before the loop and the
    // last comparison would prove nothing.
    ASSERT_LT(first.size(), CConvPageDev::kTraceLinesKept);
    // Each successful call adds at least its END line, so this many calls are enough to fill the
    // list and push out every line recorded before the loop.
    for (size_t k = 0; k < CConvPageDev::kTraceLinesKept; ++k)
        ASSERT_EQ(r.conv.GetDEVMODE(out.data(), nullptr, 0), 1);
    EXPECT_EQ(r.conv.TraceLines().size(), CConvPageDev::kTraceLinesKept);
    EXPECT_EQ(r.conv.TraceLines().back(), "CConvPageDev::GetDEVMODE END(SkipValidate)");
    EXPECT_NE(r.conv.TraceLines().front(), first.front()) << "the oldest lines went first";
}

// A record from another driver has no private part to migrate. Its public fields are carried over
// by the function list instead, and the output becomes a full record of this driver with paper 1
// and 3 copies, not the stored paper 11.
TEST(ConvFlow, ForeignDevmodeTakesTheFunctionListPath) {
    const Devmode stored = WithPaper(11);
    // The buffer ends exactly at dmSize and dmDriverExtra stays 0, so there are no bytes after the
    // public part for the converter to read.
    std::vector<BYTE> foreign(220, 0);
    le::put16(foreign.data(), kDriverVersionOff, 0x0123);
    le::put16(foreign.data(), kDmSize, 220);
    // Both bits have to be set, since a public field counts when its dmFields bit says so; without
    // kDmCopies the 3 below would not be expected in the output.
    le::put32(foreign.data(), kFields, kDmPaperSize | kDmCopies);
    le::put16(foreign.data(), kPaperSize, 1);
    le::put16(foreign.data(), kCopies, 3);
    ConvRun r;
    ASSERT_EQ(r.Init(25, foreign.data(), stored.data()), 1);
    ASSERT_EQ(r.conv.SetDEVMODEtoUICore(foreign.data(), &r.bench.core), 1);
    EXPECT_TRUE(r.conv.FunctionListFlag());
    EXPECT_EQ(r.conv.TraceLines().back(), "CConvPageDev::SetDEVMODEtoUICore END(SkipValidate)");
    Devmode out{};
    ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
    EXPECT_EQ(S(out.data(), kPaperSize), 1);
    EXPECT_EQ(S(out.data(), kCopies), 3);
    // The function-list bit is set and the not-initialised bit is clear, so a later reader takes
    // the values as real settings and not as defaults.
    EXPECT_EQ(D(out.data(), kJobFlags) & 0x180u, kJobFunctionList);
    EXPECT_EQ(W(out.data(), kDmDriverExtra), kPrivateSize);
}

TEST(ConvFlow, CallType26WritesTheModelDefaults) {
    ConvRun r;
    ASSERT_EQ(r.Init(26, nullptr, nullptr), 1);
    r.bench.Select(200, 1);  // a changed core is still written as the defaults in mode 1
    ASSERT_EQ(r.conv.SetDEVMODEtoUICore(nullptr, &r.bench.core), 1);
    Devmode out{};
    // The last argument is the mode: 0 writes the core's current items, 1 the model's defaults.
    // Paper 1 was selected above, yet 9 is written.
    ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 1), 1);
    EXPECT_EQ(S(out.data(), kPaperSize), 9);
    EXPECT_EQ(D(out.data(), kJobFlags) & 0x180u, kJobNotInitialised);
}

// Initialize needs no core and succeeds. SetDEVMODEtoUICore then returns 0 before it logs an END
// line, so START stays the last one, and GetDEVMODE refuses as well because no migrated record is
// at hand.
TEST(ConvFlow, NoCoreFailsAfterTheStartLine) {
    ConvRun r;
    ASSERT_EQ(r.Init(0, nullptr, nullptr), 1);
    EXPECT_EQ(r.conv.SetDEVMODEtoUICore(nullptr, nullptr), 0);
    EXPECT_EQ(r.conv.TraceLines().back(), "CConvPageDev::SetDEVMODEtoUICore START");
    Devmode out{};
    EXPECT_EQ(r.conv.GetDEVMODE(out.data(), nullptr, 0), 0);
}

// With both sources unusable the converter has to fall back to the defaults and still deliver a
// valid record. The stored one fails on its private size word, the caller's is too short to
// migrate.
TEST(ConvFlow, DamagedStoredDevmodeIsDropped) {
    Devmode stored = WithPaper(11);
    le::put16(stored.data(), kPrivateSizeWord, 100);  // fails the test
    std::vector<BYTE> small(76, 0);
    le::put16(small.data(), kDmSize, 60);  // below 76: no migration
    ConvRun r;
    ASSERT_EQ(r.Init(25, small.data(), stored.data()), 1);
    // A null source copy shows that the damaged stored record was not kept as a fallback for
    // fields the caller lacks.
    EXPECT_EQ(r.conv.SourceCopy(), nullptr);
    ASSERT_EQ(r.conv.SetDEVMODEtoUICore(small.data(), &r.bench.core), 1);
    EXPECT_TRUE(r.conv.UseDefaultsFlag());
    Devmode out{};
    ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
    EXPECT_EQ(S(out.data(), kPaperSize), 9);
}

TEST(ConvFlow, JapanesePrinterMarksWord292) {
    for (bool japanese : {false, true}) {
        ConvRun r(japanese);
        ASSERT_EQ(r.Init(0, nullptr, nullptr), 1);
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(nullptr, &r.bench.core), 1);
        Devmode out{};
        ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
        // The flag is compared as a full 32-bit value, so a stray upper half would show. Both
        // printers are run, because the 0 matters as much as the 1.
        EXPECT_EQ(D(out.data(), kJapaneseFlag), japanese ? 1u : 0u);
    }
}

TEST(ConvFlow, ValidDevmodeRoundTripsByteForByte) {
    // A DEVMODE written by the converter, with the job flags 0x180 clear,
    // comes back unchanged through a conversion of call type 25.
    Devmode first{};
    {
        ConvRun r;
        // Call type 26 with mode 1 gives a complete default record as the starting point, written
        // by the converter itself and not put together by hand.
        ASSERT_EQ(r.Init(26, nullptr, nullptr), 1);
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(nullptr, &r.bench.core), 1);
        ASSERT_EQ(r.conv.GetDEVMODE(first.data(), &r.bench.core, 1), 1);
    }
    // Call type 26 leaves kJobNotInitialised set, which would send the record down the
    // function-list path when it is read back as a caller's. With both bits clear it is an
    // ordinary valid source.
    le::put32(first.data(), kJobFlags, D(first.data(), kJobFlags) & ~0x180u);
    // The paper is changed with the output paper (203) beside it: reading a
    // DEVMODE makes the output paper follow the paper (a converter rule), so
    // a core where the two differ does not come back as it was written.
    struct Change {
        const char* what;
        // Function and item of the change, then of a second change that must go with it. A
        // function of 0 means no change, so the first case sends the default record through as it
        // is.
        DWORD fid, iid, fid2, iid2;
    } changes[] = {{"defaults", 0, 0, 0, 0},
                   {"paper", 200, 1, 203, 1},
                   {"source", 201, 15, 0, 0},
                   {"duplex", 501, 2, 0, 0},
                   {"colour", 801, 1, 0, 0}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Devmode in = first;
        if (c.fid != 0) {
            ConvRun r;
            ASSERT_EQ(r.Init(25, first.data(), nullptr), 1);
            ASSERT_EQ(r.conv.SetDEVMODEtoUICore(first.data(), &r.bench.core), 1);
            // The selection must succeed: if the model refused the item, the record would stay the
            // default one and the case would pass without testing its change.
            ASSERT_TRUE(r.bench.Select(c.fid, c.iid));
            if (c.fid2 != 0) { ASSERT_TRUE(r.bench.Select(c.fid2, c.iid2)); }
            ASSERT_EQ(r.conv.GetDEVMODE(in.data(), &r.bench.core, 0), 1);
        }
        // A second converter and core start from the defaults, so the change can reach the output
        // through the bytes of the record and by no other way.
        ConvRun r;
        ASSERT_EQ(r.Init(25, in.data(), nullptr), 1);
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(in.data(), &r.bench.core), 1);
        Devmode out{};
        ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
        for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(out[i], in[i]) << "byte " << i;
    }
}

TEST(ConvFlow, FavouriteOfTheCurrentUser) {
    DDI::CIFAUDF().ProbeStore();
    std::u16string user;
    ASSERT_TRUE(GetCurrentUserName(&user));
    // The path is built from driver name, user and printer name. The two names must be the same as
    // those put into ConvPageDevSource below, or the favourite is not found.
    const std::u16string key = u"SOFTWARE\\ZAVRO\\PRINTER\\Test Driver\\FavoriteData\\" + user + u"\\Test Printer";
    Devmode favourite = WithPaper(11);
    le::put16(favourite.data(), kPaperWidth, 1480);
    le::put16(favourite.data(), kPaperLength, 2100);
    le::put16(favourite.data(), kZoom, 77);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr));
    // The value name is the favourite's number in decimal, the same number the caller's record
    // carries in kFavorite.
    ASSERT_EQ(ERROR_SUCCESS, ZVAUDFSetValueEx(k, u"1005", 0, REG_BINARY, favourite.data(), DWORD(favourite.size())));
    // A short value is ignored like a missing one.
    ASSERT_EQ(ERROR_SUCCESS, ZVAUDFSetValueEx(k, u"1007", 0, REG_BINARY, favourite.data(), 3000));
    ZVAUDFCloseKey(k);
    struct Case {
        SHORT number;
        SHORT paper;
        WORD zoom;
    } cases[] = {{1005, 11, 77}, {1006, 9, 0}, {1007, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Devmode in = WithPaper(9);
        le::put16(in.data(), kFavorite, WORD(c.number));
        ConvRun r;
        ConvPageDevSource s;
        s.callType = 0;
        s.printerName = u"Test Printer";
        s.driverName = u"Test Driver";
        ASSERT_EQ(r.conv.Initialize(nullptr, in.data(), s, &r.bench.log, 0, nullptr), 1);
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(in.data(), &r.bench.core), 1);
        Devmode out{};
        ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
        EXPECT_EQ(S(out.data(), kFavorite), c.number);
        EXPECT_EQ(S(out.data(), kPaperSize), c.paper);
        if (c.zoom) { EXPECT_EQ(W(out.data(), kZoom), c.zoom); }
        // The width 1480 was stored in the favourite's kPaperWidth and has to turn up in the user
        // paper width of the output. It is expected for the favourite that was found.
        EXPECT_EQ(W(out.data(), kUserPaperWidth), c.paper == 11 ? 1480 : W(out.data(), kUserPaperWidth));
    }
}

TEST(ConvFlow, DocumentSettingsUpdateFlagKeepsTheDefaults) {
    DDI::CIFAUDF().ProbeStore();
    // The flag sits directly under the printer's key, with no user part. A printer name of its own
    // keeps it away from the favourites test.
    const std::u16string key = u"SOFTWARE\\ZAVRO\\PRINTER\\Test Driver\\Flag Printer";
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr));
    const char16_t one[] = u"1";
    ASSERT_EQ(ERROR_SUCCESS, ZVAUDFSetValueEx(k, u"CONFIG_UPDATE_FLAG_DOCPROP", 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(one), sizeof one));
    ZVAUDFCloseKey(k);
    const Devmode in = WithPaper(1);
    ConvRun r;
    ConvPageDevSource s;
    s.callType = 0;
    s.printerName = u"Flag Printer";
    s.driverName = u"Test Driver";
    ASSERT_EQ(r.conv.Initialize(nullptr, in.data(), s, &r.bench.log, 0, nullptr), 1);
    // Initialize reads the flag, so the value has to be in the store before it is called. The
    // caller's paper 1 would otherwise reach the core, as the call type 0 case in CallTypeTable
    // shows.
    EXPECT_TRUE(r.conv.UseDefaultsFlag());
    ASSERT_EQ(r.conv.SetDEVMODEtoUICore(in.data(), &r.bench.core), 1);
    EXPECT_EQ(r.Paper(), 9);
}

TEST(ConvFlow, CallType21KeepsAnOutputFileBlockAndFillsTheSourceDetailOtherwise) {
    // The block at 3112 is the source's detail for an ordinary job and the
    // job's output file when its switch is on with kind 2 or 3: rebuilding a
    // DC's DEVMODE (call type 21) writes the current source's detail over the
    // first and keeps the second.
    auto text = [](const Devmode& d, size_t at, size_t chars) {
        std::u16string s;
        // Stops at the first zero or after chars characters, so a field without a terminator is
        // not read past its end.
        for (size_t i = 0; i < chars && W(d.data(), at + 2 * i) != 0; ++i) s += char16_t(W(d.data(), at + 2 * i));
        return s;
    };
    auto put = [](Devmode& d, size_t at, const std::u16string& s) {
        // No terminator is written; the text ends properly because the bytes behind it in the
        // record are still zero.
        for (size_t i = 0; i < s.size(); ++i) le::put16(d.data(), at + 2 * i, s[i]);
    };
    const struct {
        const char* what;
        WORD kind;
        bool on;
        bool kept;
    } cases[] = {{"file output", 2, true, true},
                 {"file name line", 3, true, true},
                 {"kind 2 switched off", 2, false, false},
                 {"overlay kind", 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Devmode caller = WithPaper(9);
        // Bit 0 of this word is the switch. Kind 2 with the switch off counts as source detail, so
        // kind and switch must both fit for the block to be kept.
        le::put32(caller.data(), kSrcWord0, c.on ? 1 : 0);
        le::put16(caller.data(), kSrcFn822, c.kind);
        put(caller, kSrcDe, u"C:\\Out");
        // The block has two texts, the folder at kSrcDe and the file name at 4528, and both must
        // survive or be replaced together.
        put(caller, 4528, u"job.prn");
        ConvRun r;
        ASSERT_EQ(r.Init(21, caller.data(), nullptr), 1);
        ASSERT_EQ(r.conv.SetDEVMODEtoUICore(caller.data(), &r.bench.core), 1);
        Devmode out{};
        ASSERT_EQ(r.conv.GetDEVMODE(out.data(), &r.bench.core, 0), 1);
        EXPECT_EQ(W(out.data(), kDefaultSource), 7) << "the current source (item 7, \"bd\" 7)";
        if (c.kept) {
            EXPECT_EQ(D(out.data(), kSrcWord0) & 1u, 1u);
            EXPECT_EQ(W(out.data(), kSrcFn822), c.kind);
            EXPECT_EQ(text(out, kSrcDe, 260), u"C:\\Out");
            EXPECT_EQ(text(out, 4528, 30), u"job.prn");
        } else {
            // The switch is on in this branch too, even for the case that began with it off: the
            // source's detail is written with its own switch and kind 1.
            EXPECT_EQ(D(out.data(), kSrcWord0) & 1u, 1u);
            EXPECT_EQ(W(out.data(), kSrcFn822), 1) << "the source's detail kind";
            EXPECT_EQ(text(out, kSrcDe, 260), u"Automatic");
            EXPECT_EQ(text(out, kSrcDb, 26), u"Auto");
            EXPECT_EQ(text(out, 4528, 30), u"") << "the detail block is cleared first";
        }
    }
}
