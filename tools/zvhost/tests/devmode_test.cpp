// The sample installation's DEVMODEs through the host tool: the driver's
// default stored at install, "zvhost devmode" writing it, and
// "zvhost convert-devmode" migrating DEVMODEs of the driver's older layouts
// (made here from their layouts) into the printer's stored DEVMODE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
namespace le = zv::le;
using zvhost_test::Shell;
using zvhost_test::Bytes;
using zvhost_test::Read;
using zvhost_test::Write;

// The V4 map: target, source, length (the layout table of the older
// DEVMODEs, written out again here).
struct Map {
    size_t t, s, n;
};
const Map kV4[] = {{222, 222, 14},   {236, 236, 2},    {238, 238, 54},   {292, 4144, 4},    {296, 4152, 32},
                   {344, 4184, 32},  {392, 4216, 4},   {396, 4426, 4},   {400, 380, 904},   {1304, 1284, 904},
                   {2208, 2188, 44}, {2284, 2232, 32}, {2316, 2264, 4},  {2320, 2270, 2},   {2322, 2320, 6},
                   {2328, 2324, 4},  {2332, 2328, 8},  {2340, 2340, 28}, {2368, 2372, 6},   {2374, 4140, 4},
                   {2378, 4342, 4},  {2384, 292, 88},  {3112, 2380, 1760}, {4872, 4148, 4}, {4876, 4220, 122},
                   {5320, 4346, 48}, {5368, 4394, 32}};

Bytes Pattern(size_t size, uint16_t version, uint16_t extra, uint32_t fields) {
    Bytes v(size);
    for (size_t i = 0; i < size; ++i) v[i] = uint8_t(i * 7 + 3);
    std::fill(v.begin(), v.begin() + 220, 0);
    le::put16(v.data(), 64, 0x401);
    le::put16(v.data(), 66, version);
    le::put16(v.data(), 68, 220);
    le::put16(v.data(), 70, extra);
    le::put32(v.data(), 72, fields);
    le::put16(v.data(), 78, 11);   // paper A5
    le::put16(v.data(), 86, 3);    // copies
    return v;
}

// The stored DEVMODE with the standard fields and the header of a migration.
Bytes WithStandard(Bytes d, const Bytes& src) {
    le::put32(d.data(), 72, le::get32(src.data(), 72));
    le::put16(d.data(), 78, le::get16(src.data(), 78));
    le::put16(d.data(), 86, le::get16(src.data(), 86));
    return d;
}

Bytes ExpectedV4(const Bytes& stored, const Bytes& v4, const Bytes* standard = nullptr) {
    Bytes e = WithStandard(stored, standard ? *standard : v4);
    for (const Map& m : kV4)
        for (size_t k = 0; k < m.n; ++k) e[m.t + k] = v4[m.s + k];
    const uint16_t media = le::get16(v4.data(), 236);
    for (uint16_t shifted : {8, 9, 11, 13, 14, 15, 18, 20, 28})
        if (media == shifted) le::put16(e.data(), 236, media + 256);
    return e;
}

class HostDevmode : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zv::Root() / "work";
        std::error_code ec;
        fs::create_directories(dir, ec);
        install = Shell(Host() + " demo 2>&1; echo rc=$?");
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    fs::path dir;
    std::string install;
};

}  // namespace

TEST_F(HostDevmode, InstallStoresTheDriverDefaultAndDevmodeWritesIt) {
    ASSERT_NE(install.find("default DEVMODE: 7000 bytes stored"), std::string::npos) << install;
    const fs::path file = dir / "default.bin";
    ASSERT_NE(Run("devmode ZV-P4500 " + file.string()).find("rc=0"), std::string::npos);
    Bytes d = Read(file);
    ASSERT_EQ(d.size(), 7000u);
    struct Field {
        const char* what;
        size_t offset;
        int size;
        uint32_t value;
    } fields[] = {
        {"dmSpecVersion", 64, 2, 0x401}, {"dmDriverVersion", 66, 2, 0x500}, {"dmSize", 68, 2, 220},
        {"dmDriverExtra", 70, 2, 6780},  {"dmOrientation", 76, 2, 1},       {"dmPaperSize", 78, 2, 9},
        {"dmPaperLength", 80, 2, 2970},  {"dmPaperWidth", 82, 2, 2100},     {"dmCopies", 86, 2, 1},
        {"dmColor", 92, 2, 2},           {"private size", 220, 2, 6780},    {"job flags", 2348, 4, 0x100},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.size == 2 ? le::get16(d.data(), f.offset) : le::get32(d.data(), f.offset), f.value) << f.what;
    // Never written: the form name and the block after it.
    for (size_t i = 102; i < 188; ++i) EXPECT_EQ(d[i], 0) << i;
}

// The driver's default, byte for byte: every field the conversion writes for
// the sample model's default items, worked out by hand from the model file;
// every other byte, the two stamp records (no watermark, no security text:
// 210 and 211 default to item 0) among them, is 0.
TEST_F(HostDevmode, DefaultDevmodeIsTheModelsDefaultsAndNothingElse) {
    ASSERT_NE(install.find("default DEVMODE: 7000 bytes stored"), std::string::npos) << install;
    const fs::path file = dir / "default.bin";
    ASSERT_NE(Run("devmode ZV-P4500 " + file.string()).find("rc=0"), std::string::npos);
    const Bytes d = Read(file);
    ASSERT_EQ(d.size(), 7000u);
    Bytes expected(7000, 0);
    // Header: the driver's name as the device name, the versions, the sizes.
    const std::u16string name = u"ZAVRO ZV-P4500 VKX";
    for (size_t i = 0; i < name.size(); ++i) le::put16(expected.data(), 2 * i, name[i]);
    const std::string module = "DLLName32=zvui.dll";
    std::copy(module.begin(), module.end(), expected.begin() + 2284);
    struct Field {
        const char* what;
        size_t offset;
        int size;
        uint32_t value;
    } fields[] = {
        {"dmSpecVersion", 64, 2, 0x401},
        {"dmDriverVersion", 66, 2, 0x500},
        {"dmSize", 68, 2, 220},
        {"dmDriverExtra", 70, 2, 6780},
        // orientation, paper, copies, source, quality, colour, duplex, collate
        {"dmFields", 72, 4, 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x8000},
        {"dmOrientation: 800 item 1", 76, 2, 1},
        {"dmPaperSize: 200 item 9 (A4)", 78, 2, 9},
        {"dmPaperLength: A4 \"D\"", 80, 2, 2970},
        {"dmPaperWidth: A4 \"c\"", 82, 2, 2100},
        {"dmScale: 306 at 100", 84, 2, 100},
        {"dmCopies: 300 at 1", 86, 2, 1},
        {"dmDefaultSource: 201 item 263", 88, 2, 263},
        {"dmPrintQuality: 400 item 2 \"H\"", 90, 2, 600},
        {"dmColor: 801 item 2", 92, 2, 2},
        {"dmDuplex: 911 item 1 (one-sided)", 94, 2, 1},
        {"dmYResolution: 400 item 2 \"V\"", 96, 2, 600},
        {"dmCollate: 502 item 1 through 527", 100, 2, 1},
        {"dmICMMethod: 554 off", 188, 4, 1},
        {"private size", 220, 2, 6780},
        {"resolution: 400 item 2", 224, 2, 2},
        {"page recording: 220 item 1 (state)", 226, 2, 2},
        {"page recording mode", 230, 2, 30},
        {"resolution H", 232, 2, 600},
        {"resolution V", 234, 2, 600},
        {"word A: 504 on (0x2)", 238, 2, 0x2},
        {"output bin: 226 item 300", 240, 2, 300},
        {"user paper: A4 \"an\"", 242, 2, 1},
        {"user paper width: 304 at 2100", 244, 2, 2100},
        {"user paper length: 305 at 2970", 246, 2, 2970},
        {"output paper \"an\"", 248, 2, 1},
        {"output paper width", 250, 2, 2100},
        {"output paper length", 252, 2, 2970},
        {"zoom: 306", 256, 2, 100},
        {"zoom copy", 258, 2, 100},
        {"output paper: 203 item 9", 260, 2, 9},
        {"layout: 806 item 1", 262, 2, 1},
        {"layout detail", 264, 2, 1},
        {"word B: 817 item 2 (0x1)", 278, 2, 0x1},
        {"word C: 220 converted (0x2)", 280, 2, 0x2},
        {"word D: collate on (0x20)", 2316, 4, 0x20},
        {"media: 202 item 1", 2320, 2, 1},
        {"word F: 527 (0x20) and 599 (0x40) on", 2344, 4, 0x60},
        {"job flags: made from the defaults (0x100)", 2348, 4, 0x100},
        {"834 item 1", 2374, 2, 1},
        {"favourite: 912 item 1", 2380, 2, 1},
        {"page recording: 220 item 1 (second state word)", 2386, 2, 2},
        {"419 item 2 \"H\"", 2388, 2, 600},
        {"419 item 2 \"V\"", 2390, 2, 600},
        {"colour copy: 801 item 2", 2392, 2, 2},
        {"halftone pattern: 406 item 1", 2394, 2, 1},
        {"halftone strength: 407 at 3", 2396, 2, 3},
        {"monochrome mode: 816 item 1", 2448, 2, 1},
        {"word G: 815 item 1 (0x20 and 0x40)", 2450, 2, 0x60},
        {"page recording: 220 item 1 (third state word)", 2452, 2, 1},
        {"correction strength: 408 at 2", 2468, 4, 2},
    };
    for (const Field& f : fields) {
        if (f.size == 2) le::put16(expected.data(), f.offset, uint16_t(f.value));
        else le::put32(expected.data(), f.offset, f.value);
    }
    for (size_t i = 0; i < 7000; ++i) {
        const char* what = "an unnamed byte";
        for (const Field& f : fields)
            if (i >= f.offset && i < f.offset + size_t(f.size)) what = f.what;
        if (i >= 400 && i < 2208) what = "the stamp records";
        EXPECT_EQ(d[i], expected[i]) << "byte " << i << ": " << what;
    }
}

// The sample printer's own form (sample.ini: "ZV Card 120 x 180", the
// 119th form of the spooler's list after the 118 standard ones, inside the
// model's custom limits) is a paper of the printer: a DEVMODE choosing paper
// 119 keeps it, with the form's size in tenths of a millimetre; a paper code
// that no paper has falls back to the model's A4.
TEST_F(HostDevmode, ThePrintersOwnFormIsOneOfItsPapers) {
    ASSERT_NE(Run("devmode ZV-P4500 " + (dir / "stored.bin").string()).find("rc=0"), std::string::npos);
    Bytes d = Read(dir / "stored.bin");
    ASSERT_EQ(d.size(), 7000u);
    le::put32(d.data(), 2348, 0);
    struct Case {
        uint16_t paper, expectedPaper, width, length;
    } cases[] = {{119, 119, 1200, 1800}, {200, 9, 2100, 2970}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        le::put16(d.data(), 78, c.paper);
        Write(dir / "in.bin", d);
        ASSERT_NE(Run("convert-devmode ZV-P4500 " + (dir / "in.bin").string() + " " + (dir / "out.bin").string())
                      .find("rc=0"),
                  std::string::npos);
        const Bytes out = Read(dir / "out.bin");
        ASSERT_EQ(out.size(), 7000u);
        EXPECT_EQ(le::get16(out.data(), 78), c.expectedPaper);
        EXPECT_EQ(le::get16(out.data(), 82), c.width);
        EXPECT_EQ(le::get16(out.data(), 80), c.length);
    }
}

TEST_F(HostDevmode, OlderLayoutsAreMigratedIntoTheStoredDevmode) {
    ASSERT_NE(Run("devmode ZV-P4500 " + (dir / "stored.bin").string()).find("rc=0"), std::string::npos);
    const Bytes stored = Read(dir / "stored.bin");
    ASSERT_EQ(stored.size(), 7000u);
    struct Case {
        const char* name;
        Bytes in;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        Bytes v4 = Pattern(4740, 0x0400, 4520, 0x102);
        le::put16(v4.data(), 236, 9);
        cases.push_back({"v4", v4, ExpectedV4(stored, v4)});
        Bytes v4b = v4;
        le::put16(v4b.data(), 236, 10);
        cases.push_back({"v4-media10", v4b, ExpectedV4(stored, v4b)});
    }
    {
        // V3.5: through a V4 intermediate whose detail block is source
        // 860-2619; V3's own map gives the rest.
        Bytes v35 = Pattern(3220, 0x0332, 3000, 0x102);
        le::put16(v35.data(), 382, 7);  // a stamp kind that copies nothing
        Bytes inter(4740, 0);
        std::copy(v35.begin() + 222, v35.begin() + 366, inter.begin() + 222);
        std::copy(v35.begin() + 368, v35.begin() + 380, inter.begin() + 368);
        Bytes first(904, 0);
        le::put16(first.data(), 866, 1);
        uint32_t flags = 0;
        if (v35[384] & 1) flags |= 2;
        if (le::get16(v35.data(), 238) & 0x100) flags |= 1;
        if (le::get16(v35.data(), 238) & 0x200) flags |= 4;
        le::put32(first.data(), 868, flags);
        const uint16_t place[] = {2, 3, 5, 4, 5, 7, 8, 9, 10};
        if (le::get16(v35.data(), 660) < 9) le::put16(first.data(), 742, place[le::get16(v35.data(), 660)]);
        le::put16(first.data(), 756, le::get16(v35.data(), 656));
        le::put16(first.data(), 758, le::get16(v35.data(), 658));
        le::put16(first.data(), 754, le::get16(v35.data(), 662));
        first[826] = v35[652];
        first[825] = v35[653];
        first[824] = v35[654];
        std::copy(first.begin(), first.end(), inter.begin() + 380);
        Bytes second(904, 0);
        le::put32(second.data(), 4, 904);
        for (size_t o : {738, 740, 742, 836, 846, 866}) le::put16(second.data(), o, 2);
        le::put16(second.data(), 752, 1);
        le::put32(second.data(), 828, 1);
        std::copy(second.begin(), second.end(), inter.begin() + 1284);
        std::copy(v35.begin() + 668, v35.begin() + 840, inter.begin() + 2188);
        std::copy(v35.begin() + 860, v35.begin() + 2620, inter.begin() + 2380);
        Bytes e = ExpectedV4(stored, inter, &v35);
        cases.push_back({"v35", v35, e});
    }
    {
        // A V3 record that declares less than its map reads: standard
        // fields only (and with dmSize 76 none of them is reached: only
        // dmFields is taken over).
        Bytes v3 = Pattern(76 + 672, 0x0300, 672, 0x102);
        le::put16(v3.data(), 68, 76);
        Bytes e = stored;
        le::put32(e.data(), 72, 0x102);
        cases.push_back({"v3-short", v3, e});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (std::string(c.name) + ".in"), out = dir / (std::string(c.name) + ".out"),
                       expected = dir / (std::string(c.name) + ".expected");
        Write(in, c.in);
        Write(expected, c.expected);
        const std::string said = Run("convert-devmode ZV-P4500 " + in.string() + " " + out.string());
        ASSERT_NE(said.find("rc=0"), std::string::npos) << said;
        EXPECT_EQ(Shell("cmp " + expected.string() + " " + out.string() + " 2>&1; echo rc=$?"), "rc=0\n");
    }
    // A file shorter than the DEVMODE it declares is refused.
    Bytes cut = Pattern(1000, 0x0400, 4520, 0x102);
    Write(dir / "cut.in", cut);
    const std::string said = Run("convert-devmode ZV-P4500 " + (dir / "cut.in").string() + " " +
                                 (dir / "cut.out").string());
    EXPECT_NE(said.find("declares 4740 bytes"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "cut.out"));
}
