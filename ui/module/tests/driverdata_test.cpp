// The driver data exports of zvui played as the other program plays them: the
// module loaded through the platform loader, the six exports bound by name
// and by ordinal, blocks built from the sample printer's stored DEVMODE with
// the two DEVMODE parts apart.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace le = zv::le;
using namespace DriverDevmode;

using LevelFn = LONG (*)(INT_PTR, DWORD);
using InfoFn = LONG (*)(BYTE*, BYTE*);
using OrgFn = LONG (*)(INT_PTR, INT_PTR, INT_PTR);
using ItemFn = LONG (*)(BYTE*, DWORD, INT_PTR);

// Where the test puts the parts: private part first, standard part last.
constexpr size_t kPriv = 1000;
constexpr size_t kStd = 8000;
constexpr size_t kBlockSize = 8300;

std::vector<BYTE> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

class DriverData : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        level = reinterpret_cast<LevelFn>(GetProcAddress(module, "ZVDD_GetCmdLevel"));
        info = reinterpret_cast<InfoFn>(GetProcAddress(module, "ZVDD_GetDrivInfo"));
        org = reinterpret_cast<OrgFn>(GetProcAddress(module, "ZVDD_GetOrgDevMode"));
        range = reinterpret_cast<ItemFn>(GetProcAddress(module, "ZVDD_GetRange"));
        get = reinterpret_cast<ItemFn>(GetProcAddress(module, "ZVDD_GetData"));
        set = reinterpret_cast<ItemFn>(GetProcAddress(module, "ZVDD_SetData"));
        ASSERT_TRUE(level && info && org && range && get && set);
        stored = ReadFile(settings_test::SourceDir() / "samples/printer/ZV-P4500.devmode");
        ASSERT_EQ(stored.size(), kSize);
    }
    FARPROC ByOrdinal(int n) { return GetProcAddress(module, MAKEINTRESOURCEA(n)); }
    // The installed model with one piece of text replaced (and its check key
    // stamped again), as another printer model of the driver would have it.
    void Remodel(const std::string& from, const std::string& to) {
        const auto file = DriverFile("ZVP4500C.XML");
        std::string text = settings_test::ReadText(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        settings_test::WriteText(file, text);
        install_test::StampKey(file);
    }

    std::vector<BYTE> Block(const std::vector<BYTE>& devmode, const char* printer = "ZV-P4500") {
        std::vector<BYTE> b(kBlockSize, 0xCC);
        le::put16(b.data(), 130, WORD(kStd));
        le::put16(b.data(), 432, WORD(kPriv));
        std::memcpy(b.data() + kStd, devmode.data(), 220);
        std::memcpy(b.data() + kPriv, devmode.data() + 220, 6780);
        std::memset(b.data() + 646, 0, 260);
        std::strncpy(reinterpret_cast<char*>(b.data() + 646), printer, 259);
        std::memset(b.data() + 136, 0, 296);
        return b;
    }
    std::vector<BYTE> Block() { return Block(stored); }
    static std::vector<BYTE> Devmode(const std::vector<BYTE>& b) {
        std::vector<BYTE> d(kSize);
        std::memcpy(d.data(), b.data() + kStd, 220);
        std::memcpy(d.data() + 220, b.data() + kPriv, 6780);
        return d;
    }
    // A set on a block of the stored DEVMODE; the block is kept in `block`.
    LONG Set(DWORD id, INT_PTR value) { return set(block.data(), id, value); }
    LONG Get(DWORD id, void* answer) { return get(block.data(), id, reinterpret_cast<INT_PTR>(answer)); }
    LONG Range(DWORD id, void* answer) { return range(block.data(), id, reinterpret_cast<INT_PTR>(answer)); }
    WORD Get16(DWORD id) {
        BYTE a[2] = {0xEE, 0xEE};
        EXPECT_EQ(0, Get(id, a)) << id;
        return le::get16(a, 0);
    }

    LevelFn level = nullptr;
    InfoFn info = nullptr;
    OrgFn org = nullptr;
    ItemFn range = nullptr, get = nullptr, set = nullptr;
    std::vector<BYTE> stored;
    std::vector<BYTE> block;
};

// A ZvddList with the caller's array pointer at 8.
struct List {
    BYTE bytes[16] = {};
    WORD entries[32] = {};
    explicit List(bool withArray = true) {
        WORD* p = withArray ? entries : nullptr;
        std::memcpy(bytes + 8, &p, sizeof p);
    }
    WORD Count() const { return le::get16(bytes, 0); }
    std::vector<int> Values() const {
        std::vector<int> v;
        for (WORD i = 0; i < Count(); ++i) v.push_back(int16_t(entries[i]));
        return v;
    }
};

}  // namespace

TEST_F(DriverData, OrdinalsBindTheNamedExports) {
    EXPECT_EQ(ByOrdinal(37), reinterpret_cast<FARPROC>(level));
    EXPECT_EQ(ByOrdinal(38), reinterpret_cast<FARPROC>(get));
    EXPECT_EQ(ByOrdinal(39), reinterpret_cast<FARPROC>(info));
    EXPECT_EQ(ByOrdinal(40), reinterpret_cast<FARPROC>(org));
    EXPECT_EQ(ByOrdinal(41), reinterpret_cast<FARPROC>(range));
    EXPECT_EQ(ByOrdinal(42), reinterpret_cast<FARPROC>(set));
    EXPECT_EQ(1, reinterpret_cast<OrgFn>(ByOrdinal(40))(0, 0, 0));
}

TEST_F(DriverData, CommandLevelOfEveryId) {
    auto viaOrdinal = reinterpret_cast<LevelFn>(ByOrdinal(37));
    const std::vector<DWORD> two = {10, 20, 30, 40, 120, 130, 140, 150, 202};
    const std::vector<DWORD> three = {50, 60, 90, 160, 170, 180, 190, 210, 220, 230, 280};
    for (DWORD id = 0; id <= 400; ++id) {
        LONG want = -1;
        for (DWORD t : two) want = t == id ? 2 : want;
        for (DWORD t : three) want = t == id ? 3 : want;
        EXPECT_EQ(want, viaOrdinal(0, id)) << id;
    }
    EXPECT_EQ(3, level(12345, 280));
    EXPECT_EQ(-1, level(0, 200));
}

// The checks before an item runs, through the exports bound by ordinal: a
// null answer pointer, the ids never offered and unknown ids.
TEST_F(DriverData, ChecksOfEveryIdAndExport) {
    auto r = reinterpret_cast<ItemFn>(ByOrdinal(41));
    auto g = reinterpret_cast<ItemFn>(ByOrdinal(38));
    auto s = reinterpret_cast<ItemFn>(ByOrdinal(42));
    block = Block();
    struct Case {
        DWORD id;
        LONG range, get, set;  // with a null third argument
    };
    // Sample printer: capability bit 0x1 set, 0x8 clear.
    const Case cases[] = {
        {10, -2, -2, -2},  // set 0 passes the check; the item refuses copies 0
        {20, -1, -2, 0},   // set 0: any value but 1 is landscape
        {30, -2, -2, -2},   {40, -2, -2, -2},  {50, -2, -2, -2},  {60, -2, -2, -2},  {90, -2, -2, -2},
        {120, -2, -2, -2},  {130, -2, -2, -2}, {140, -2, -2, -2}, {150, -2, -2, 0},  {160, -2, -2, -2},
        {170, -2, -2, -2},  {180, -2, -2, 0},  {190, -2, -2, -2}, {202, -2, -2, -2}, {210, -2, -2, 0},
        {220, -2, -2, 0},   {230, -2, -2, -2}, {280, -2, -2, -2},
        {240, -3, -3, -3},  {250, -3, -3, -3}, {260, -3, -3, -3}, {270, -3, -3, -3}, {290, -3, -3, -3},
        {300, -3, -3, -3},  {310, -3, -3, -3}, {320, -3, -3, -3}, {330, -3, -3, -3}, {340, -3, -3, -3},
        {0, -1, -1, -1},    {11, -1, -1, -1},  {200, -1, -1, -1}, {350, -1, -1, -1}, {0xFFFFFFFF, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range, r(block.data(), c.id, 0)) << "range " << c.id;
        EXPECT_EQ(c.get, g(block.data(), c.id, 0)) << "get " << c.id;
        std::vector<BYTE> before = block;
        LONG result = s(block.data(), c.id, 0);
        EXPECT_EQ(c.set, result) << "set " << c.id;
        if (result != 0) { EXPECT_EQ(before, block) << "set " << c.id; }
        block = Block();
    }
    // With a pointer: id 230 is refused by the item, id 20's range by the
    // export.
    BYTE answer[64] = {};
    EXPECT_EQ(-3, r(block.data(), 230, reinterpret_cast<INT_PTR>(answer)));
    EXPECT_EQ(-3, g(block.data(), 230, reinterpret_cast<INT_PTR>(answer)));
    EXPECT_EQ(-3, s(block.data(), 230, reinterpret_cast<INT_PTR>(answer)));
    EXPECT_EQ(-1, r(block.data(), 20, reinterpret_cast<INT_PTR>(answer)));
}

TEST_F(DriverData, BadBlocksAreRefusedAndLeftAsTheyWere) {
    BYTE answer[64] = {};
    const INT_PTR a = reinterpret_cast<INT_PTR>(answer);
    EXPECT_EQ(-2, get(nullptr, 10, a));
    EXPECT_EQ(-2, set(nullptr, 10, 2));
    EXPECT_EQ(-2, range(nullptr, 10, a));

    struct Case {
        const char* what;
        void (*spoil)(std::vector<BYTE>&);
        LONG result;
    };
    const Case cases[] = {
        {"negative standard offset", [](std::vector<BYTE>& b) { le::put16(b.data(), 130, WORD(-8)); }, -2},
        {"negative private offset", [](std::vector<BYTE>& b) { le::put16(b.data(), 432, 0x8000); }, -2},
        {"printer name without terminator", [](std::vector<BYTE>& b) { std::memset(b.data() + 646, 'Z', 260); }, -2},
        {"unknown printer", [](std::vector<BYTE>& b) { std::strcpy(reinterpret_cast<char*>(b.data() + 646), "NoSuch"); },
         -7},
    };
    for (const Case& c : cases) {
        block = Block();
        c.spoil(block);
        std::vector<BYTE> before = block;
        EXPECT_EQ(c.result, Set(10, 2)) << c.what;
        EXPECT_EQ(c.result, Get(10, answer)) << c.what;
        EXPECT_EQ(before, block) << c.what;
    }
}

TEST_F(DriverData, AnotherDriverVersionIsStillUsed) {
    std::vector<BYTE> old = stored;
    le::put16(old.data(), kCopies, 4);
    le::put16(old.data(), kDriverVersionOff, 0x0400);
    le::put16(old.data(), kDmDriverExtra, 4520);
    le::put16(old.data(), kPrivateSizeWord, 4520);
    block = Block(old);
    EXPECT_EQ(4, Get16(10));
}

TEST_F(DriverData, DrivInfoIsBounded) {
    BYTE answer[64];
    EXPECT_EQ(34, info(nullptr, nullptr));
    std::memset(answer, 0xAA, sizeof answer);
    EXPECT_EQ(34, info(nullptr, answer));
    EXPECT_EQ(40, le::get16(answer, 0));
    EXPECT_EQ(0, answer[2]);

    block = Block();
    std::strcpy(reinterpret_cast<char*>(block.data() + 136), "ZV driver data");
    std::memset(answer, 0xAA, sizeof answer);
    EXPECT_EQ(34, info(block.data(), answer));
    EXPECT_STREQ("ZV driver data", reinterpret_cast<char*>(answer + 2));

    // A text filling the field to the next one: 37 characters and the end.
    std::memset(block.data() + 136, 'x', 296);
    std::memset(answer, 0xAA, sizeof answer);
    EXPECT_EQ(34, info(block.data(), answer));
    EXPECT_EQ(std::string(37, 'x'), std::string(reinterpret_cast<char*>(answer + 2)));
    EXPECT_EQ(0xAA, answer[40]);
}

// Each item's range, get and set on the sample printer.
TEST_F(DriverData, SimpleItems) {
    block = Block();
    struct Case {
        DWORD id;
        int range;       // -1: not asked (list or structure answers)
        int before;      // the value read before
        int value;       // the value set
        LONG setResult;
        int after;       // the value read after (when the set succeeded)
    };
    const Case cases[] = {
        {10, 999, 1, 3, 0, 3},     {10, 999, 1, 0, -2, 1},  {10, 999, 1, 1000, -2, 1},
        {20, -1, 1, 2, 0, 2},      {20, -1, 1, 1, 0, 1},    {20, -1, 1, 7, 0, 2},
        {40, -1, 258, 257, 0, 257}, {40, -1, 258, 259, -2, 258},
        {50, 2, 2, 1, 0, 1},       {50, 2, 2, 3, -2, 2},
        {150, 1, 0, 1, 0, 1},      {150, 1, 0, 2, -2, 0},
        {170, -1, 600, 1200, 0, 1200}, {170, -1, 600, 800, -2, 600},
        {180, 1, 0, 1, 0, 1},      {180, 1, 0, 2, -2, 0},
        {210, 1, 0, 1, 0, 1},      {210, 1, 0, 0, 0, 0},
        {220, 1, 0, 1, 0, 1},      {220, 1, 0, 5, -2, 0},
        {60, -1, 1, 1000, 0, 1000}, {60, -1, 1, 1008, -2, 1}, {60, -1, 1, 77, -2, 1},
        {280, -1, 1, 4, 0, 4},     {280, -1, 1, 6, -2, 1},
    };
    for (const Case& c : cases) {
        block = Block();
        if (c.range >= 0) {
            BYTE a[2] = {};
            EXPECT_EQ(0, Range(c.id, a)) << c.id;
            EXPECT_EQ(c.range, le::get16(a, 0)) << c.id;
        }
        EXPECT_EQ(c.before, Get16(c.id)) << c.id;
        std::vector<BYTE> before = block;
        EXPECT_EQ(c.setResult, Set(c.id, c.value)) << c.id << " = " << c.value;
        if (c.setResult != 0) { EXPECT_EQ(before, block) << c.id; }
        EXPECT_EQ(c.after, Get16(c.id)) << c.id << " = " << c.value;
    }
}

TEST_F(DriverData, ListsTwoStep) {
    block = Block();
    struct Case {
        DWORD id;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {40, {263, 257, 258, 260}},
        {60, {1, 1000, 1002, 2, 1004, 1006}},  // "P" 0, 1, 2, 0, 4, 7, 10: each code once
        {280, {1, 2, 4, 7, 3, 5}},              // "Q" 11 is in no table
        {90, {1, 2, 3, 4, -1, -2}},
        {170, {300, 600, 1200}},
    };
    for (const Case& c : cases) {
        List count(false);
        EXPECT_EQ(0, Range(c.id, count.bytes)) << c.id;
        EXPECT_EQ(c.entries.size(), count.Count()) << c.id;
        EXPECT_EQ(2, le::get16(count.bytes, 2)) << c.id;
        List full;
        EXPECT_EQ(0, Range(c.id, full.bytes)) << c.id;
        EXPECT_EQ(c.entries, full.Values()) << c.id;
        EXPECT_EQ(0, full.entries[c.entries.size()]) << c.id;
    }
}

TEST_F(DriverData, MediaTypeOfAnItemOutsideTheTableReadsTwo) {
    block = Block();
    ASSERT_EQ(0, Set(60, 1006));  // the envelope item, "Q" 11
    EXPECT_EQ(1006, Get16(60));
    EXPECT_EQ(2, Get16(280));
}

TEST_F(DriverData, PaperSize) {
    block = Block();
    // Range: the 304/305 limits and the codes of the visible papers.
    // First the count, then the codes.
    BYTE r[18] = {};
    ASSERT_EQ(0, Range(30, r));
    const WORD count = le::get16(r, 8);
    std::vector<WORD> codes(count + 1, 0xEEEE);
    WORD* p = codes.data();
    std::memcpy(r + 10, &p, sizeof p);  // unaligned on purpose
    ASSERT_EQ(0, Range(30, r));
    EXPECT_EQ(2159, le::get16(r, 0));
    EXPECT_EQ(3556, le::get16(r, 2));
    EXPECT_EQ(762, le::get16(r, 4));
    EXPECT_EQ(1270, le::get16(r, 6));
    // The model's papers in model order, then the forms the printer adds as
    // user-defined sizes.
    ASSERT_GE(count, 10);
    const WORD want[] = {9, 1, 5, 7, 11, 13, 20, 27, 28, 256};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(want[i], codes[i]) << i;
    for (int i = 10; i < count; ++i) EXPECT_EQ(256, codes[i]) << i;
    EXPECT_EQ(0xEEEE, codes[count]);

    // Get of A4: printable size and margins (50 dots) in 0.1 mm.
    BYTE g[14] = {};
    ASSERT_EQ(0, Get(30, g));
    const WORD info[] = {2100, 2970, 4762 * 254 / 600, 6817 * 254 / 600, 50 * 254 / 600, 50 * 254 / 600, 9};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(info[i], le::get16(g, i * 2)) << i;

    // Set A5.
    BYTE s[6] = {};
    le::put16(s, 4, 11);
    ASSERT_EQ(0, Set(30, reinterpret_cast<INT_PTR>(s)));
    ASSERT_EQ(0, Get(30, g));
    EXPECT_EQ(1480, le::get16(g, 0));
    EXPECT_EQ(11, le::get16(g, 12));
    EXPECT_EQ(11, le::geti16(Devmode(block).data(), kPaperSize));

    // A code no visible paper has.
    block = Block();
    std::vector<BYTE> before = block;
    le::put16(s, 4, 8);
    EXPECT_EQ(-2, Set(30, reinterpret_cast<INT_PTR>(s)));
    EXPECT_EQ(before, block);

    // DM_PAPERSIZE clear.
    std::vector<BYTE> dm = stored;
    le::put32(dm.data(), kFields, le::get32(dm.data(), kFields) & ~kDmPaperSize);
    block = Block(dm);
    before = block;
    EXPECT_EQ(-2, Get(30, g));
    le::put16(s, 4, 11);
    EXPECT_EQ(-2, Set(30, reinterpret_cast<INT_PTR>(s)));
    EXPECT_EQ(before, block);
}

// Inside the 304/305 limits the size is taken; outside it is refused and
// changes nothing.
TEST_F(DriverData, UserDefinedPaperSize) {
    struct Case {
        WORD w, h;
        LONG result;
    };
    const Case cases[] = {{1000, 2000, 0}, {762, 1270, 0}, {2159, 3556, 0}, {761, 2000, -2},
                          {2160, 2000, -2}, {1000, 1269, -2}, {1000, 3557, -2}};
    for (const Case& c : cases) {
        block = Block();
        std::vector<BYTE> before = block;
        BYTE s[6];
        le::put16(s, 0, c.w);
        le::put16(s, 2, c.h);
        le::put16(s, 4, 256);
        EXPECT_EQ(c.result, Set(30, reinterpret_cast<INT_PTR>(s))) << c.w << "x" << c.h;
        if (c.result != 0) {
            EXPECT_EQ(before, block);
            continue;
        }
        auto dm = Devmode(block);
        EXPECT_EQ(256, le::geti16(dm.data(), kPaperSize));
        EXPECT_EQ(c.w, le::geti16(dm.data(), kPaperWidth));
        EXPECT_EQ(c.h, le::geti16(dm.data(), kPaperLength));
    }
}

TEST_F(DriverData, PaperSizeEx) {
    block = Block();
    BYTE r[40] = {};
    le::put32(r, 0, 1);
    le::put32(r, 4, 40);
    ASSERT_EQ(0, Range(202, r));
    EXPECT_EQ(2159u, le::get32(r, 8));
    EXPECT_EQ(1270u, le::get32(r, 20));
    EXPECT_GE(le::get32(r, 24), 10u);
    le::put32(r, 4, 18);
    EXPECT_EQ(-2, Range(202, r));

    BYTE g[36] = {};
    le::put32(g, 0, 1);
    le::put32(g, 4, 36);
    ASSERT_EQ(0, Get(202, g));
    EXPECT_EQ(2100, le::geti32(g, 8));
    EXPECT_EQ(6817 * 254 / 600, le::geti32(g, 20));
    EXPECT_EQ(9u, le::get32(g, 32));
    le::put32(g, 0, 2);
    EXPECT_EQ(-2, Get(202, g));

    BYTE s[20] = {};
    le::put32(s, 0, 1);
    le::put32(s, 4, 20);
    le::put32(s, 8, 1500);
    le::put32(s, 12, 2500);
    le::put16(s, 16, 256);
    std::vector<BYTE> before = block;
    le::put32(s, 4, 16);
    EXPECT_EQ(-2, Set(202, reinterpret_cast<INT_PTR>(s)));
    EXPECT_EQ(before, block);
    le::put32(s, 4, 20);
    le::put32(s, 8, 0x10000 + 1500);  // would wrap to 1500 in 16 bits
    EXPECT_EQ(-2, Set(202, reinterpret_cast<INT_PTR>(s)));
    le::put32(s, 8, 1500);
    ASSERT_EQ(0, Set(202, reinterpret_cast<INT_PTR>(s)));
    EXPECT_EQ(1500, le::geti16(Devmode(block).data(), kPaperWidth));
}

TEST_F(DriverData, Zoom) {
    block = Block();
    BYTE z[12] = {};
    ASSERT_EQ(0, Range(120, z));
    EXPECT_EQ(200, le::get16(z, 2));
    EXPECT_EQ(50, le::get16(z, 4));
    std::memset(z, 0, sizeof z);
    ASSERT_EQ(0, Get(120, z));
    EXPECT_EQ(100, le::get16(z, 0));
    EXPECT_EQ(9, le::get16(z, 6));
    EXPECT_EQ(0, le::get16(z, 8));

    struct Case {
        WORD zoom, code, mode, f10;
        LONG result;
        WORD zoomAfter, codeAfter, modeAfter, f10After;
    };
    const Case cases[] = {
        {49, 11, 1, 0, -2, 0, 0, 0, 0},
        {201, 11, 1, 0, -2, 0, 0, 0, 0},
        {150, 11, 1, 0, 0, 150, 11, 1, 0},
        {0, 11, 3, 2, -2, 0, 0, 0, 0},
        {0, 11, 3, 1, 0, 1480 * 100 / 2100, 11, 3, 1},  // A4 onto A5: 70 %
        {0, 11, 3, 3, 0, 1480 * 100 / 2100, 11, 3, 3},
        {0, 11, 2, 0, -2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        block = Block();
        std::vector<BYTE> before = block;
        BYTE s[12] = {};
        le::put16(s, 0, c.zoom);
        le::put16(s, 6, c.code);
        le::put16(s, 8, c.mode);
        le::put16(s, 10, c.f10);
        EXPECT_EQ(c.result, Set(120, reinterpret_cast<INT_PTR>(s))) << c.zoom << " mode " << c.mode;
        if (c.result != 0) {
            EXPECT_EQ(before, block);
            continue;
        }
        BYTE g[12] = {};
        ASSERT_EQ(0, Get(120, g));
        EXPECT_EQ(c.zoomAfter, le::get16(g, 0)) << c.mode;
        EXPECT_EQ(c.codeAfter, le::get16(g, 6)) << c.mode;
        EXPECT_EQ(c.modeAfter, le::get16(g, 8)) << c.mode;
        if (c.modeAfter == 3) { EXPECT_EQ(c.f10After, le::get16(g, 10)); }
    }
}

TEST_F(DriverData, PageLayout) {
    struct Case {
        WORD kind;
        int16_t value;
        WORD flag;
        LONG result;
        WORD kindAfter;
        int16_t valueAfter;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0, 0},   {2, 1, 0, 0, 2, 1},   {2, 2, 1, 0, 2, 2},    {2, 3, 0, 0, 2, 3},
        {2, 4, 0, -2, 0, 0},   {2, -1, 0, 0, 2, -1},  {3, 1, 0, -2, 0, 0},
        {2, 5, 0, -2, 0, 0},  {2, 0, 0, -2, 0, 0},
        // Several pages per sheet: the value's layout code goes to 807 and
        // comes back through the DEVMODE (the booklet switch, converted
        // after the layout, leaves a layout other than the booklet alone).
        {4, 1, 0, 0, 4, 1},   {4, 2, 1, 0, 4, 2},    {4, 3, 0, 0, 4, 3},    {4, 4, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        block = Block();
        std::vector<BYTE> before = block;
        BYTE s[6];
        le::put16(s, 0, c.kind);
        le::put16(s, 2, WORD(c.value));
        le::put16(s, 4, c.flag);
        EXPECT_EQ(c.result, Set(90, reinterpret_cast<INT_PTR>(s))) << c.kind << "/" << c.value;
        if (c.result != 0) {
            EXPECT_EQ(before, block);
            continue;
        }
        BYTE g[6] = {};
        ASSERT_EQ(0, Get(90, g));
        EXPECT_EQ(c.kindAfter, le::get16(g, 0)) << c.kind << "/" << c.value;
        EXPECT_EQ(c.valueAfter, le::geti16(g, 2)) << c.kind << "/" << c.value;
        if (c.kindAfter != 0 && c.value > 0) { EXPECT_EQ(c.flag, le::get16(g, 4)) << c.kind << "/" << c.value; }
    }
}

TEST_F(DriverData, Duplex) {
    block = Block();
    BYTE r[8] = {};
    ASSERT_EQ(0, Range(160, r));
    EXPECT_EQ(1, le::get16(r, 0));
    EXPECT_EQ(100, le::get16(r, 4));
    EXPECT_EQ(100, le::get16(r, 6));
    BYTE g[8];
    std::memset(g, 0xEE, sizeof g);
    ASSERT_EQ(0, Get(160, g));
    EXPECT_EQ(0, le::get16(g, 0));
    EXPECT_EQ(0, le::get16(g, 4));

    struct Case {
        WORD kind, bind, front, back;
        LONG result;
    };
    const Case cases[] = {{1, 1, 20, 30, 0}, {2, 0, 100, 0, 0}, {1, 0, 15, 0, -2}, {1, 0, 0, 110, -2},
                          {3, 0, 0, 0, -2},  {1, 3, 0, 0, -2},  {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        block = Block();
        std::vector<BYTE> before = block;
        BYTE s[8];
        le::put16(s, 0, c.kind);
        le::put16(s, 2, c.bind);
        le::put16(s, 4, c.front);
        le::put16(s, 6, c.back);
        EXPECT_EQ(c.result, Set(160, reinterpret_cast<INT_PTR>(s))) << c.kind << " " << c.front;
        if (c.result != 0) {
            EXPECT_EQ(before, block);
            continue;
        }
        ASSERT_EQ(0, Get(160, g));
        EXPECT_EQ(c.kind, le::get16(g, 0));
        if (c.kind != 0) {
            EXPECT_EQ(c.bind, le::get16(g, 2));
            EXPECT_EQ(c.front, le::get16(g, 4));
            EXPECT_EQ(c.back, le::get16(g, 6));
            EXPECT_NE(1, le::geti16(Devmode(block).data(), kDuplex));  // not simplex
        }
    }
}

TEST_F(DriverData, Halftone) {
    // The sample printer prints in colour: no halftone.
    block = Block();
    BYTE h[30] = {};
    EXPECT_EQ(-3, Range(140, h));
    EXPECT_EQ(-3, Get(140, h));
    BYTE v[6] = {};
    EXPECT_EQ(-3, Set(140, reinterpret_cast<INT_PTR>(v)));

    ASSERT_EQ(0, Set(50, 1));  // monochrome
    std::vector<BYTE> mono = block;
    ASSERT_EQ(0, Range(140, h));
    const WORD range[15] = {0, 0, 0, 4, 1, 5, 1, 0, 0, 0, 0, 4, 1, 5, 1};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(range[i], le::get16(h, i * 2)) << i * 2;
    ASSERT_EQ(0, Get(140, v));

    struct Case {
        WORD kind;
        int16_t first, second;
        LONG result;
    };
    const Case cases[] = {{2, 3, 4, 0}, {3, 4, 5, 0}, {1, 1, 1, -2}, {2, 5, 1, -2}, {2, 1, 6, -2}, {2, 0, 1, -2},
                          {4, 1, 1, -2}};
    for (const Case& c : cases) {
        block = mono;
        le::put16(v, 0, c.kind);
        le::put16(v, 2, WORD(c.first));
        le::put16(v, 4, WORD(c.second));
        EXPECT_EQ(c.result, Set(140, reinterpret_cast<INT_PTR>(v))) << c.kind;
        if (c.result != 0) {
            EXPECT_EQ(mono, block);
            continue;
        }
        BYTE g[6] = {};
        ASSERT_EQ(0, Get(140, g));
        EXPECT_EQ(c.kind, le::get16(g, 0));
        EXPECT_EQ(c.first, le::geti16(g, 2));
        EXPECT_EQ(c.second, le::geti16(g, 4));
    }
}

TEST_F(DriverData, Offset) {
    block = Block();
    BYTE r[10] = {};
    ASSERT_EQ(0, Range(190, r));
    const int16_t want[] = {50, 50, -50, -50, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(want[i], le::geti16(r, i * 2)) << i;
    struct Case {
        int16_t x, y;
        LONG result;
    };
    const Case cases[] = {{10, -15, 0}, {50, -50, 0}, {12, 0, -2}, {0, 3, -2}, {55, 0, -2}, {0, -55, -2}};
    for (const Case& c : cases) {
        block = Block();
        std::vector<BYTE> before = block;
        BYTE s[4];
        le::put16(s, 0, WORD(c.x));
        le::put16(s, 2, WORD(c.y));
        EXPECT_EQ(c.result, Set(190, reinterpret_cast<INT_PTR>(s))) << c.x << "," << c.y;
        if (c.result != 0) {
            EXPECT_EQ(before, block);
            continue;
        }
        BYTE g[4] = {};
        ASSERT_EQ(0, Get(190, g));
        EXPECT_EQ(c.x, le::geti16(g, 0));
        EXPECT_EQ(c.y, le::geti16(g, 2));
    }
}

TEST_F(DriverData, OverlayWithoutAForm) {
    block = Block();
    BYTE r[2] = {};
    ASSERT_EQ(0, Range(130, r));
    EXPECT_EQ(7, le::get16(r, 0));
    BYTE g[6];
    std::memset(g, 0xEE, sizeof g);
    ASSERT_EQ(0, Get(130, g));
    EXPECT_EQ(0, le::get16(g, 0));
    BYTE s[6] = {};
    EXPECT_EQ(0, Set(130, reinterpret_cast<INT_PTR>(s)));
}

// After a set the block holds the UI core's DEVMODE: valid, job flags 0x180
// clear, and apart from what the item governs the same as after a set that
// changes nothing.
TEST_F(DriverData, WriteBackChangesOnlyTheItemsFields) {
    block = Block();
    ASSERT_EQ(0, Set(10, 1));
    const std::vector<BYTE> baseline = Devmode(block);
    ASSERT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(baseline.data())));
    EXPECT_EQ(0u, le::get32(baseline.data(), kJobFlags) & 0x180u);
    // The bytes outside the two parts are never touched.
    EXPECT_EQ(0xCC, block[kPriv - 1]);
    EXPECT_EQ(0xCC, block[kPriv + 6780]);
    EXPECT_EQ(0xCC, block[kStd + 220]);

    struct Case {
        DWORD id;
        INT_PTR value;
        std::vector<std::pair<size_t, size_t>> fields;  // [begin, end) allowed to differ
    };
    const Case cases[] = {
        {10, 3, {{kCopies, kCopies + 2}}},
        {50, 1, {{kColor, kColor + 2}, {kColorCopy, kColorCopy + 2}}},
        {20, 2, {{kOrientation, kOrientation + 2}}},
    };
    for (const Case& c : cases) {
        block = Block();
        ASSERT_EQ(0, Set(c.id, c.value)) << c.id;
        auto dm = Devmode(block);
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(dm.data()))) << c.id;
        EXPECT_EQ(0u, le::get32(dm.data(), kJobFlags) & 0x180u);
        bool changed = false;
        for (size_t i = 0; i < kSize; ++i) {
            bool allowed = false;
            for (auto [b, e] : c.fields) allowed = allowed || (i >= b && i < e);
            if (allowed) {
                changed = changed || dm[i] != baseline[i];
                continue;
            }
            EXPECT_EQ(baseline[i], dm[i]) << "item " << c.id << " byte " << i;
        }
        EXPECT_TRUE(changed) << c.id;
    }
}

// The overlay item through the overlay-form library stand-in (zvpane5), which
// the sample INI names: set picks a form and switches the overlay on in the
// DEVMODE; the request it receives is that of a portrait A4 colour page.  (The
// sample model is not a Japanese one, so its DEVMODE keeps no form number
// and a later get answers kind 0.)
TEST_F(DriverData, OverlayThroughTheFormLibrary) {
    std::error_code ec;
    std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto transcript = zv::Root() / "pane5.txt";
    std::filesystem::remove(transcript, ec);
    setenv("ZV_PANE5_FORMS", "42:7:11,43:-1:12", 1);
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);

    block = Block();
    BYTE s[6];
    le::put16(s, 0, 4);
    le::put16(s, 2, 0);
    le::put16(s, 4, 11);
    ASSERT_EQ(0, Set(130, reinterpret_cast<INT_PTR>(s)));
    auto dm = Devmode(block);
    EXPECT_EQ(0x1u, le::get32(dm.data(), kSrcWord0) & 0x1u);  // 511 on
    EXPECT_EQ(1, le::get16(dm.data(), kSrcFn822));
    BYTE g[6] = {};

    // A form the library does not know: the set fails and changes nothing.
    std::vector<BYTE> before = block;
    le::put16(s, 4, 99);
    EXPECT_EQ(-7, Set(130, reinterpret_cast<INT_PTR>(s)));
    EXPECT_EQ(before, block);
    // Kind 0 switches the overlay off.
    le::put16(s, 0, 0);
    ASSERT_EQ(0, Set(130, reinterpret_cast<INT_PTR>(s)));
    ASSERT_EQ(0, Get(130, g));
    EXPECT_EQ(0, le::get16(g, 0));
    unsetenv("ZV_PANE5_FORMS");
    unsetenv("ZV_PANE5_TRANSCRIPT");

    // The request, worked out by hand: portrait (1); input and output paper
    // A4 2100 x 2970, printable 4762 x 6817 dots = 2015 x 2885, item 9; no
    // layout; zoom 100; 600, 2; colour: 1, 0x4001 and 2 (the model has no
    // function 220).
    std::vector<BYTE> request(88, 0);
    const WORD paper[] = {2100, 2970, 2015, 2885, 9};
    for (size_t i = 0; i < 5; ++i) {
        le::put16(request.data(), 8 + i * 2, paper[i]);
        le::put16(request.data(), 48 + i * 2, paper[i]);
    }
    le::put16(request.data(), 0, 1);
    le::put16(request.data(), 40, 100);
    le::put16(request.data(), 72, 600);
    le::put16(request.data(), 74, 2);
    le::put16(request.data(), 76, 1);
    le::put16(request.data(), 78, 0x4001);
    le::put16(request.data(), 80, 2);
    std::string hex;
    for (BYTE b : request) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    std::ifstream f(transcript);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ZVSetDevOverlay request=" + hex +
                            " count=2 words=3 0x4001 flag=1 mode=0 field4=11 field2=0 tail=1,0,0");
    EXPECT_EQ(lines[1], "ZVSetDevOverlay request=" + hex +
                            " count=2 words=3 0x4001 flag=1 mode=0 field4=99 field2=0 tail=1,0,0");
}

// The logical printer's capability word (the model's first capability word):
// bit 0x8 withdraws the overlay, halftone and font items (130, 140, 150) from
// every export; without bit 0x1 the duplex item (160) can only be ranged and
// the page layout offers no booklet values.
TEST_F(DriverData, CapabilityBits) {
    auto mono = stored;
    le::put16(mono.data(), kColor, 1);  // so that the halftone item is offered
    struct Case {
        const char* caps;
        LONG overlay, halftone, fonts, duplexGet, layoutBooklet;
        size_t layoutValues;
    } cases[] = {
        {"0x00000001", 0, 0, 0, 0, 0, 6},
        {"0x00000000", 0, 0, 0, -3, -3, 4},
        {"0x00000008", -3, -3, -3, -3, -3, 4},
        {"0x00000009", -3, -3, -3, 0, 0, 6},
    };
    std::string current = "0x00000001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        Remodel("<I aa=\"" + current + "\"/>", std::string("<I aa=\"") + c.caps + "\"/>");
        current = c.caps;
        BYTE a[64] = {};
        const INT_PTR p = reinterpret_cast<INT_PTR>(a);
        for (auto* fn : {range, get}) {
            block = Block(mono);
            EXPECT_EQ(c.overlay, fn(block.data(), 130, p));
            EXPECT_EQ(c.halftone, fn(block.data(), 140, p));
            EXPECT_EQ(c.fonts, fn(block.data(), 150, p));
        }
        block = Block(mono);
        std::vector<BYTE> before = block;
        BYTE off[6] = {};  // overlay kind 0: off
        EXPECT_EQ(c.overlay, Set(130, reinterpret_cast<INT_PTR>(off)));
        EXPECT_EQ(c.fonts, Set(150, 0));
        if (c.fonts != 0) { EXPECT_EQ(before, block); }
        block = Block(mono);
        EXPECT_EQ(0, Range(160, a)) << "the duplex range is always offered";
        EXPECT_EQ(c.duplexGet, Get(160, a));
        // The layout's booklet values.
        List l;
        ASSERT_EQ(0, Range(90, l.bytes));
        EXPECT_EQ(size_t(l.Count()), c.layoutValues);
        before = block;
        BYTE booklet[6] = {};
        le::put16(booklet, 0, 2);
        le::put16(booklet, 2, WORD(-1));
        EXPECT_EQ(c.layoutBooklet, Set(90, reinterpret_cast<INT_PTR>(booklet)));
        if (c.layoutBooklet != 0) { EXPECT_EQ(before, block); }
    }
}

// Get of the overlay item on a model that is not a Japanese one: its DEVMODE
// carries the overlay switches (511 in the paper-source detail, 822) but no
// form number, so the form is the model's own current item of 230 (42 in
// this model).  The library is asked for that form with the request of the
// page; a colour and a monochrome page give the two requests worked out by
// hand.
TEST_F(DriverData, OverlayGetAsksTheLibraryForTheModelsForm) {
    std::error_code ec;
    std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    Remodel("<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"0\" A=\"l\" j=\"2301\"/>",
            "<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"0\" j=\"2300\"/><E a=\"42\" A=\"l\" j=\"2300\"/>");
    const auto transcript = zv::Root() / "pane5-get.txt";
    std::filesystem::remove(transcript, ec);
    setenv("ZV_PANE5_FORMS", "42:7:11,43:-1:12", 1);
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);

    auto on = stored;
    le::put32(on.data(), kSrcWord0, le::get32(on.data(), kSrcWord0) | 0x1);  // 511 on
    le::put16(on.data(), kSrcFn822, 1);
    auto mono = on;
    le::put16(mono.data(), kColor, 1);
    auto off = on;
    le::put32(off.data(), kSrcWord0, le::get32(off.data(), kSrcWord0) & ~0x1u);

    for (const auto* dm : {&on, &mono}) {
        block = Block(*dm);
        const std::vector<BYTE> before = block;
        BYTE g[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_EQ(0, Get(130, g));
        EXPECT_EQ(4, le::get16(g, 0)) << "a form number that is not negative";
        EXPECT_EQ(7, le::get16(g, 2));
        EXPECT_EQ(11, le::get16(g, 4));
        EXPECT_EQ(before, block) << "a get leaves the block alone";
    }
    block = Block(off);
    BYTE g[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(0, Get(130, g));
    EXPECT_EQ(0, le::get16(g, 0)) << "overlay off: kind 0 without asking the library";
    unsetenv("ZV_PANE5_FORMS");
    unsetenv("ZV_PANE5_TRANSCRIPT");

    // Worked out by hand: portrait (1); input and output paper A4 2100 x 2970,
    // printable 4762 x 6817 dots = 2015 x 2885 (0.1 mm), item 9; no layout;
    // zoom 100; 600, 2; colour 1, 0x4001, 2; monochrome 2, 3, 0 (the model
    // has no function 220).
    auto request = [](WORD a, WORD b, WORD c) {
        std::vector<BYTE> r(88, 0);
        const WORD paper[] = {2100, 2970, 2015, 2885, 9};
        for (size_t i = 0; i < 5; ++i) {
            le::put16(r.data(), 8 + i * 2, paper[i]);
            le::put16(r.data(), 48 + i * 2, paper[i]);
        }
        le::put16(r.data(), 0, 1);
        le::put16(r.data(), 40, 100);
        le::put16(r.data(), 72, 600);
        le::put16(r.data(), 74, 2);
        le::put16(r.data(), 76, a);
        le::put16(r.data(), 78, b);
        le::put16(r.data(), 80, c);
        std::string hex;
        for (BYTE x : r) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", x);
            hex += h;
        }
        return hex;
    };
    std::ifstream f(transcript);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ZVSearchForm request=" + request(1, 0x4001, 2) + " count=2 words=3 0x4001 form=42");
    EXPECT_EQ(lines[1], "ZVSearchForm request=" + request(2, 3, 0) + " count=2 words=3 0x4001 form=42");
}
