// DrvConvertDevMode of the zvui module for the sample printer: the size
// rules, the modes, the driver default worked out from the sample model and
// the conversion of the driver's own and older DEVMODEs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/settingsvalues.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace le = zv::le;
using namespace DriverDevmode;
using Fn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

class ConvertDevMode : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        convert = reinterpret_cast<Fn>(GetProcAddress(module, "DrvConvertDevMode"));
        ASSERT_NE(convert, nullptr);
    }
    BOOL Call(const BYTE* in, BYTE* out, LONG* needed, DWORD mode) {
        std::u16string name = settings_test::kPrinter;
        return convert(name.data(), reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(in)),
                       reinterpret_cast<PDEVMODEW>(out), needed, mode);
    }
    std::vector<BYTE> Default() {
        std::vector<BYTE> out(kSize, 0);
        LONG needed = LONG(kSize);
        EXPECT_TRUE(Call(nullptr, out.data(), &needed, 2));
        return out;
    }
    static std::vector<BYTE> Frame(LONG extra) {
        std::vector<BYTE> out(kSize, 0);
        le::put16(out.data(), kDmSize, 220);
        le::put16(out.data(), kDmDriverExtra, WORD(extra));
        return out;
    }
    Fn convert = nullptr;
};

}  // namespace

TEST_F(ConvertDevMode, DriverDefaultMatchesTheSampleModel) {
    auto d = Default();
    ASSERT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(d.data())));
    // Worked out from the sample model's default items.
    EXPECT_EQ(le::get32(d.data(), kFields) & 0x9F03u, 0x9F03u);
    EXPECT_EQ(le::geti16(d.data(), kOrientation), 1);
    EXPECT_EQ(le::geti16(d.data(), kPaperSize), 9);
    EXPECT_EQ(le::geti16(d.data(), kPaperWidth), 2100);
    EXPECT_EQ(le::geti16(d.data(), kPaperLength), 2970);
    EXPECT_EQ(le::geti16(d.data(), kCopies), 1);
    EXPECT_EQ(le::geti16(d.data(), kColor), 2);
    EXPECT_EQ(le::get32(d.data(), kJobFlags), kJobNotInitialised);
    // Never written by the conversion.
    for (size_t i = kFormName; i < kFormName + 64; ++i) EXPECT_EQ(d[i], 0) << i;
    for (size_t i = kLogPixelsBlock; i < kLogPixelsBlock + kLogPixelsBlockSize; ++i) EXPECT_EQ(d[i], 0) << i;
}

TEST_F(ConvertDevMode, SizeRulesAndModes) {
    // The driver default needs 7,000 bytes.
    LONG needed = 6999;
    std::vector<BYTE> out(kSize, 0);
    SetLastError(0);
    EXPECT_FALSE(Call(nullptr, out.data(), &needed, 2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, 7000);
    needed = 7000;
    EXPECT_FALSE(Call(nullptr, nullptr, &needed, 2));
    EXPECT_EQ(needed, 7000);

    auto def = Default();
    // CDM_CONVERT: the output's own size fields must make 7,000 ...
    auto wrong = Frame(6000);
    needed = 7000;
    EXPECT_FALSE(Call(def.data(), wrong.data(), &needed, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, 7000);
    // ... and the spooler's stated size as well.
    auto right = Frame(6780);
    needed = 6999;
    EXPECT_FALSE(Call(def.data(), right.data(), &needed, 1));
    EXPECT_EQ(needed, 7000);
    needed = 7000;
    EXPECT_TRUE(Call(def.data(), right.data(), &needed, 1));
    EXPECT_EQ(needed, 7000);
    // Null input or output, null needed, unknown modes.
    EXPECT_FALSE(Call(nullptr, right.data(), &needed, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Call(def.data(), right.data(), nullptr, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    for (DWORD mode : {0u, 3u, 5u, 0x100u}) {
        EXPECT_FALSE(Call(def.data(), right.data(), &needed, mode));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // CDM_CONVERT351 gives the default, not the input.
    auto changed = def;
    le::put16(changed.data(), kPaperSize, 11);
    auto out351 = Frame(6780);
    needed = 7000;
    ASSERT_TRUE(Call(changed.data(), out351.data(), &needed, 4));
    // Every setting is the default; only the job flags tell that a DEVMODE
    // came in (0x80: made through the function list).
    for (size_t i = 0; i < kSize; ++i)
        if (i < kJobFlags || i >= kJobFlags + 4) { EXPECT_EQ(out351[i], def[i]) << "byte " << i; }
    EXPECT_EQ(le::geti16(out351.data(), kPaperSize), 9);
}

TEST_F(ConvertDevMode, HandedOutDevmodeComesBackUnchanged) {
    auto def = Default();
    le::put32(def.data(), kJobFlags, le::get32(def.data(), kJobFlags) & ~0x180u);
    auto out = Frame(6780);
    LONG needed = 7000;
    ASSERT_TRUE(Call(def.data(), out.data(), &needed, 1));
    for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(out[i], def[i]) << "byte " << i;
}

TEST_F(ConvertDevMode, ChangedSettingsComeBackUnchangedOnceConverted) {
    // A DEVMODE with changed settings is converted once (as an application's
    // DEVMODE would be, the converter then writes what the model makes of
    // it); handed out again with the job flags 0x180 clear, it comes back
    // byte for byte.
    auto def = Default();
    struct Change {
        const char* what;
        size_t offset;
        WORD value;
    } changes[] = {{"paper Letter", kPaperSize, 1}, {"source tray 1", kDefaultSource, 258},
                   {"duplex", kDuplex, 2},          {"colour mono", kColor, 1},
                   {"copies", kCopies, 3},          {"orientation", kOrientation, 2}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        auto in = def;
        le::put32(in.data(), kJobFlags, 0);
        le::put16(in.data(), c.offset, c.value);
        auto once = Frame(6780);
        LONG needed = 7000;
        ASSERT_TRUE(Call(in.data(), once.data(), &needed, 1));
        EXPECT_EQ(le::get16(once.data(), c.offset), c.value);
        le::put32(once.data(), kJobFlags, le::get32(once.data(), kJobFlags) & ~0x180u);
        auto twice = Frame(6780);
        ASSERT_TRUE(Call(once.data(), twice.data(), &needed, 1));
        for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(twice[i], once[i]) << "byte " << i;
    }
}

// A DEVMODE the driver handed out (job flags 0x180 clear) with one setting
// changed as an application changes it: CDM_CONVERT gives it back with only
// the bytes a conversion rule names changed, and that answer, handed in
// again, comes back byte for byte.
TEST_F(ConvertDevMode, HandedOutSettingsRoundTrip) {
    auto def = Default();
    le::put32(def.data(), kJobFlags, 0);
    struct Rule {
        const char* name;
        size_t offset, size;
    };
    struct Change {
        const char* what;
        std::function<void(BYTE*)> apply;
        std::vector<Rule> rules;  // the bytes the conversion may change, by rule
    };
    auto put = [](size_t off, WORD v) { return [=](BYTE* d) { le::put16(d, off, v); }; };
    const std::vector<Change> changes = {
        {"defaults", [](BYTE*) {}, {}},
        {"paper Letter", put(kPaperSize, 1),
         {{"the paper item's \"c\" and \"D\" are the standard paper width and length", kPaperLength, 4},
          {"a paper printed as itself is its own output paper (203 follows the paper code)", kOutPaperWidth, 4},
          {"the output paper's id follows the paper code", kOutPaperId, 2}}},
        {"source tray 1", put(kDefaultSource, 258), {}},
        {"duplex long edge", put(kDuplex, 2), {{"duplex on sets the duplex bit (0x4) of word A", kWordA, 2}}},
        {"greyscale", put(kColor, 1), {{"the colour mode is copied to its private word", kColorCopy, 2}}},
        {"copies 3", put(kCopies, 3), {}},
        {"resolution 1200",
         [](BYTE* d) {
             le::put16(d, kPrintQuality, 1200);
             le::put16(d, kYResolution, 1200);
         },
         {{"the resolution item chosen by dmPrintQuality is the private resolution word", kResolution, 2},
          {"its \"H\" and \"V\" are the private resolution pair", kResH, 4}}},
        {"watermark record", [](BYTE* d) { le::put16(d, kStamp0 + 736, 1); d[kStamp0 + 10] = 0x41; }, {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        auto in = def;
        c.apply(in.data());
        auto once = Frame(6780);
        LONG needed = 7000;
        ASSERT_TRUE(Call(in.data(), once.data(), &needed, 1));
        EXPECT_EQ(le::get32(once.data(), kJobFlags) & ~0x180u, 0u);
        le::put32(once.data(), kJobFlags, le::get32(once.data(), kJobFlags) & ~0x180u);
        for (size_t i = 0; i < kSize; ++i) {
            if (once[i] == in[i]) continue;
            const Rule* by = nullptr;
            for (const Rule& r : c.rules)
                if (i >= r.offset && i < r.offset + r.size) by = &r;
            EXPECT_NE(by, nullptr) << "byte " << i << " changed from " << int(in[i]) << " to " << int(once[i])
                                   << " by no named rule";
        }
        auto twice = Frame(6780);
        ASSERT_TRUE(Call(once.data(), twice.data(), &needed, 1));
        le::put32(twice.data(), kJobFlags, le::get32(twice.data(), kJobFlags) & ~0x180u);
        for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(twice[i], once[i]) << "byte " << i;
    }
}

TEST_F(ConvertDevMode, BadInputNeverFailsTheOutput) {
    struct Case {
        const char* what;
        WORD version, dmSize, extra;
    } cases[] = {
        {"dmSize 0", 0x0500, 0, 0},          {"dmSize 75", 0x0500, 75, 0},
        {"foreign 220", 0x0123, 220, 0},      {"V4 declaring less", 0x0400, 76, 100},
        {"V3", 0x0300, 220, 672},              {"current, wrong extra", 0x0500, 220, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> in(std::max<size_t>(72, size_t(c.dmSize) + c.extra), 0x5A);
        le::put16(in.data(), kDriverVersionOff, c.version);
        le::put16(in.data(), kDmSize, c.dmSize);
        le::put16(in.data(), kDmDriverExtra, c.extra);
        auto out = Frame(6780);
        LONG needed = 7000;
        ASSERT_TRUE(Call(in.data(), out.data(), &needed, 1));
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
    }
}
