// DrvDeviceCapabilities on the installed sample printer, called the two-step
// way an application calls it (the count with a null output, then a buffer of
// that many entries), and the private requests and the spooler's two
// capabilities through the objects themselves.  Expected values are read by
// hand from samples/model/ZVP4500C.XML and ZVP4500S.XML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/module/pageddi.h"
#include "ui/module/tests/module_fixture.h"

namespace {

namespace le = zv::le;
using settings_test::kDriver;
using settings_test::kPrinter;

class DevCaps : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        caps = reinterpret_cast<PFN_DrvDeviceCapabilities>(GetProcAddress(module, "DrvDeviceCapabilities"));
        ASSERT_NE(caps, nullptr);
        ASSERT_NE(GetProcAddress(module, "DevQueryPrintEx"), nullptr);
        printer = OpenPrinterHandle();
        ASSERT_NE(printer, nullptr);
    }
    void TearDown() override {
        if (printer) ClosePrinter(printer);
        ZvuiModuleTest::TearDown();
    }
    DWORD Ask(WORD cap, void* out = nullptr, const DEVMODEW* dm = nullptr, HANDLE h = reinterpret_cast<HANDLE>(-1)) {
        return caps(h == reinterpret_cast<HANDLE>(-1) ? printer : h, device, cap, out, const_cast<DEVMODEW*>(dm));
    }
    // Count, then fill a buffer of exactly that many entries of the size;
    // the fill must answer the same count.
    std::vector<BYTE> TwoStep(WORD cap, size_t entrySize, const DEVMODEW* dm = nullptr) {
        const DWORD n = Ask(cap, nullptr, dm);
        EXPECT_NE(n, DC_GDI_ERROR) << cap;
        if (n == DC_GDI_ERROR) return {};
        std::vector<BYTE> out(n * entrySize + 8, 0xA5);
        EXPECT_EQ(Ask(cap, out.data(), dm), n) << cap;
        for (size_t i = n * entrySize; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the count";
        out.resize(n * entrySize);
        return out;
    }
    static std::vector<std::u16string> Names(const std::vector<BYTE>& buffer, size_t chars) {
        std::vector<std::u16string> names;
        for (size_t at = 0; at + chars * 2 <= buffer.size(); at += chars * 2) {
            std::u16string s;
            for (size_t i = 0; i < chars; ++i) {
                char16_t c = static_cast<char16_t>(le::get16(buffer.data(), at + i * 2));
                if (c == 0) break;
                s += c;
            }
            names.push_back(s);
        }
        return names;
    }
    void WithForms(const std::vector<zv::spool::FormSpec>& forms) {
        ClosePrinter(printer);
        printer = nullptr;
        ReplacePrinterForms(forms);
        printer = OpenPrinterHandle();
    }

    PFN_DrvDeviceCapabilities caps = nullptr;
    HANDLE printer = nullptr;
    WCHAR device[16] = u"ZV-P4500";
};

constexpr DWORD kSampleFields = DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_DEFAULTSOURCE |
                                DM_DUPLEX | DM_PRINTQUALITY | DM_COLLATE;

}  // namespace

// The answers that need no UI core, with and without a printer.
TEST_F(DevCaps, ConstantsWithANullAndARealPrinter) {
    struct Row {
        WORD cap;
        DWORD withPrinter, without;
    } rows[] = {{DC_DRIVER, 0x500, DC_GDI_ERROR},  {DC_EXTRA, 6780, DC_GDI_ERROR},  {DC_SIZE, 220, DC_GDI_ERROR},
                {DC_VERSION, 0x401, DC_GDI_ERROR}, {DC_ORIENTATION, 90, 90},        {DC_NUP, 3, 3},
                {DC_BINADJUST, 0, 0},              {DC_TRUETYPE, 0, 0},             {DC_MEDIATYPES, 0, 0},
                {DC_MEDIATYPENAMES, 0, 0},         {DC_PRINTRATEUNIT, 1, 1},        {DC_FILEDEPENDENCIES, 0, 0},
                {DC_PERSONALITY, 1, 1},            {DC_COLLATE, 1, 0},              {DC_COLORDEVICE, 1, 0},
                {DC_DUPLEX, 1, 0},                 {DC_FIELDS, kSampleFields, 0},   {DC_PRINTERMEM, 262144, DC_GDI_ERROR},
                {DC_COPIES, 999, 0},               {DC_PRINTRATE, 45, DC_GDI_ERROR}, {DC_PRINTRATEPPM, 45, DC_GDI_ERROR},
                {DC_STAPLE, 0, 0},                 {DC_MEDIAREADY, 5, DC_GDI_ERROR}, {DC_PAPERS, 0, DC_GDI_ERROR},
                {DC_MANUFACTURER, DC_GDI_ERROR, DC_GDI_ERROR}, {DC_MODEL, DC_GDI_ERROR, DC_GDI_ERROR}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cap);
        if (r.cap != DC_PAPERS) {
            EXPECT_EQ(Ask(r.cap), r.withPrinter);
        }
        EXPECT_EQ(Ask(r.cap, nullptr, nullptr, nullptr), r.without);
    }
    DWORD nup[4] = {0, 0, 0, 0xA5A5A5A5};
    EXPECT_EQ(Ask(DC_NUP, nup, nullptr, nullptr), 3u);
    EXPECT_EQ(std::vector<DWORD>(nup, nup + 4), (std::vector<DWORD>{1, 2, 4, 0xA5A5A5A5}));
    WCHAR none[2] = {u'x', u'y'};
    EXPECT_EQ(Ask(DC_FILEDEPENDENCIES, none), 0u);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], u'y');
}

TEST_F(DevCaps, FieldsResolutionsExtentsPersonality) {
    // dmPaperSize 256 adds the paper length and width, but only from a
    // DEVMODE whose size reaches the field.
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmPaperSize = 256;
    EXPECT_EQ(Ask(DC_FIELDS, nullptr, &dm), kSampleFields | DM_PAPERLENGTH | DM_PAPERWIDTH);
    dm.dmSize = offsetof(DEVMODEW, dmPaperSize) + 1;
    EXPECT_EQ(Ask(DC_FIELDS, nullptr, &dm), kSampleFields) << "a DEVMODE too short for dmPaperSize";
    dm.dmSize = offsetof(DEVMODEW, dmPaperSize) + 2;
    dm.dmPaperSize = 9;
    EXPECT_EQ(Ask(DC_FIELDS, nullptr, &dm), kSampleFields);

    const std::vector<BYTE> res = TwoStep(DC_ENUMRESOLUTIONS, 8);
    ASSERT_EQ(res.size(), 24u);
    std::vector<DWORD> pairs;
    for (size_t i = 0; i < res.size(); i += 4) pairs.push_back(le::get32(res.data(), i));
    EXPECT_EQ(pairs, (std::vector<DWORD>{300, 300, 600, 600, 1200, 1200}));

    // Lengths in the high word, widths in the low word (0.1 mm).
    EXPECT_EQ(Ask(DC_MINEXTENT), (1270u << 16) | 762u);
    EXPECT_EQ(Ask(DC_MAXEXTENT), (3556u << 16) | 2159u);

    WCHAR personality[32];
    std::fill(std::begin(personality), std::end(personality), u'#');
    EXPECT_EQ(Ask(DC_PERSONALITY, personality), 1u);
    EXPECT_EQ(std::u16string(personality), u"VKX/Page");
    EXPECT_EQ(personality[31], 0);
    EXPECT_EQ(Ask(DC_PERSONALITY, personality, nullptr, nullptr), 0u) << "nothing to open";
}

TEST_F(DevCaps, PaperListsAgreeAndCountTheSameWithoutABuffer) {
    const std::vector<BYTE> ids = TwoStep(DC_PAPERS, 2);
    const std::vector<BYTE> names = TwoStep(DC_PAPERNAMES, 128);
    const std::vector<BYTE> sizes = TwoStep(DC_PAPERSIZE, 8);
    const size_t n = ids.size() / 2;
    ASSERT_GE(n, 11u);
    ASSERT_EQ(names.size() / 128, n);
    ASSERT_EQ(sizes.size() / 8, n);
    const std::vector<std::u16string> list = Names(names, 64);
    struct Paper {
        WORD id;
        const char16_t* name;
        DWORD w, l;
    } model[] = {{9, u"A4", 2100, 2970},          {1, u"Letter", 2159, 2794},        {5, u"Legal", 2159, 3556},
                 {7, u"Executive", 1842, 2667},   {11, u"A5", 1480, 2100},           {13, u"B5 (JIS)", 1820, 2570},
                 {20, u"Envelope #10", 1048, 2413}, {27, u"Envelope DL", 1100, 2200}, {28, u"Envelope C5", 1620, 2290},
                 {256, u"Custom Size", 2100, 2970}};
    for (size_t i = 0; i < std::size(model); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(le::get16(ids.data(), i * 2), model[i].id);
        EXPECT_EQ(list[i], model[i].name);
        EXPECT_EQ(le::get32(sizes.data(), i * 8), model[i].w);
        EXPECT_EQ(le::get32(sizes.data(), i * 8 + 4), model[i].l);
    }
    // The printer's own form joins after the spooler's standard forms.
    auto card = std::find(list.begin(), list.end(), u"ZV Card 120 x 180");
    if (card != list.end()) {
        const size_t at = size_t(card - list.begin());
        EXPECT_EQ(le::get32(sizes.data(), at * 8), 1200u);
        EXPECT_EQ(le::get32(sizes.data(), at * 8 + 4), 1800u);
    }
    // A form of A4's size is no second A4.
    EXPECT_EQ(std::count(list.begin(), list.end(), u"A4"), 1);
    // The user size takes the custom size of a DEVMODE whose paper is 256.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmPaperSize = 256;
    dm.dmPaperWidth = 1500;
    dm.dmPaperLength = 2500;
    const std::vector<BYTE> custom = TwoStep(DC_PAPERSIZE, 8, &dm);
    EXPECT_EQ(le::get32(custom.data(), 9 * 8), 1500u);
    EXPECT_EQ(le::get32(custom.data(), 9 * 8 + 4), 2500u);
    dm.dmSize = offsetof(DEVMODEW, dmPaperWidth);  // the width is not covered: not given
    const std::vector<BYTE> shortDm = TwoStep(DC_PAPERSIZE, 8, &dm);
    EXPECT_EQ(le::get32(shortDm.data(), 9 * 8), 0u);
    EXPECT_EQ(le::get32(shortDm.data(), 9 * 8 + 4), 2500u);
}

// A form of the printer's own that is one of the model's papers, by its
// display name or by its size (thousandths against tenths of a millimetre),
// is not listed again; the same form under another name and size is. The
// user size (256) is no known paper: a form of its size joins the list.
TEST_F(DevCaps, OwnFormsMatchingAModelPaperByNameOrSizeAreLeftOut) {
    WithForms({{u"Legal", {200000, 300000}, {0, 0, 200000, 300000}},
               {u"Near A5", {148099, 210000}, {0, 0, 148099, 210000}},
               {u"Own 200 x 300", {200000, 300000}, {0, 0, 200000, 300000}},
               {u"Own A4 plus", {210100, 297000}, {0, 0, 210100, 297000}}});
    if (HasFatalFailure()) return;
    const std::vector<std::u16string> list = Names(TwoStep(DC_PAPERNAMES, 128), 64);
    const std::vector<BYTE> sizes = TwoStep(DC_PAPERSIZE, 8);
    auto count = [&](const std::u16string& name) { return std::count(list.begin(), list.end(), name); };
    EXPECT_EQ(count(u"Legal"), 1) << "a form named as a model paper";
    EXPECT_EQ(count(u"Near A5"), 0) << "148.099 x 210 mm is A5's 1480 x 2100 tenths";
    EXPECT_EQ(count(u"Own 200 x 300"), 1);
    const auto own = std::find(list.begin(), list.end(), u"Own A4 plus");
    ASSERT_NE(own, list.end()) << "2101 x 2970 tenths is no model paper";
    const size_t at = size_t(own - list.begin());
    EXPECT_EQ(le::get32(sizes.data(), at * 8), 2101u);
    EXPECT_EQ(le::get32(sizes.data(), at * 8 + 4), 2970u);
}

TEST_F(DevCaps, SpoolerFormsSizesIdsAndFormBaseRecords) {
    // The printer's own forms come after the spooler's standard ones; they
    // are numbered by their index among all forms.
    DWORD needed = 0, standard = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &standard);
    std::vector<BYTE> all(needed);
    ASSERT_TRUE(EnumFormsW(printer, 1, all.data(), needed, &needed, &standard));
    ASSERT_LT(standard, 255u);
    std::vector<zv::spool::FormSpec> own;
    const std::u16string longName = u"A form with a name of forty characters!!";
    ASSERT_EQ(longName.size(), 40u);
    own.push_back({u"Board 250 x 350", {25000, 35000}, {0, 0, 25000, 35000}});
    own.push_back({longName, {150000, 150000}, {6000, 6000, 140000, 140000}});
    own.push_back({u"Wide 300 x 400", {300000, 400000}, {6000, 6000, 294000, 394000}});
    while (standard + own.size() < 256)
        own.push_back({u"F" + zv::ToU16(std::to_string(own.size())),
                       {LONG(100000 + own.size() * 10), 150000}, {0, 0, 100000, 150000}});
    WithForms(own);
    if (HasFatalFailure()) return;

    const std::vector<BYTE> ids = TwoStep(DC_PAPERS, 2);
    const std::vector<BYTE> names = TwoStep(DC_PAPERNAMES, 128);
    const std::vector<BYTE> sizes = TwoStep(DC_PAPERSIZE, 8);
    const std::vector<std::u16string> list = Names(names, 64);
    auto find = [&](const std::u16string& name) {
        return size_t(std::find(list.begin(), list.end(), name) - list.begin());
    };
    // 25,000 x 35,000 thousandths of a millimetre is 250 x 350 tenths: below
    // the sample's custom minimum (762 x 1270), so it is left out (a test
    // model with a lower minimum lists it at that size, below).
    EXPECT_EQ(find(u"Board 250 x 350"), list.size());
    const size_t first = find(longName);
    ASSERT_LT(first, list.size());
    EXPECT_EQ(le::get16(ids.data(), first * 2), standard + 2);
    EXPECT_EQ(le::get32(sizes.data(), first * 8), 1500u);
    // The 256th form (index 255) is 2256, the one before it 255.
    const std::u16string lastName = u"F" + zv::ToU16(std::to_string(255 - standard));
    const size_t at255 = find(lastName);
    ASSERT_LT(at255, list.size());
    EXPECT_EQ(le::get16(ids.data(), at255 * 2), 2256u);
    EXPECT_EQ(le::get16(ids.data(), (at255 - 1) * 2), 255u);

    // The form-base records (request 1000): the count first, 96-byte records.
    DDI::CZVPageDrvDeviceCapabilitiesImp imp;
    const DWORD n = imp.EnumPaperList(printer, DDI::kDcFormBaseRecords, nullptr, nullptr, DDI::kAllRecords);
    ASSERT_EQ(n, list.size());
    std::vector<BYTE> base(2 + n * 96 + 4, 0xA5);
    ASSERT_EQ(imp.EnumPaperList(printer, DDI::kDcFormBaseRecords, base.data(), nullptr, DDI::kAllRecords), n);
    EXPECT_EQ(le::get16(base.data(), 0), n);
    EXPECT_EQ(base[2 + n * 96], 0xA5);
    auto rec = [&](size_t i) { return base.data() + 2 + i * 96; };
    // A4: its own id as kind, 5 mm margins, printed as itself ("N" bit 0
    // clear); Executive is printed on another paper (bit 0 set).
    EXPECT_EQ(le::get16(rec(0), 0), 9);
    EXPECT_EQ(le::get16(rec(0), 2), 9);
    EXPECT_EQ(std::vector<int32_t>({le::geti32(rec(0), 4), le::geti32(rec(0), 8), le::geti32(rec(0), 12),
                                    le::geti32(rec(0), 16), le::geti32(rec(0), 20), le::geti32(rec(0), 24)}),
              (std::vector<int32_t>{2100, 2970, 50, 50, 2050, 2920}));
    EXPECT_EQ(le::get16(rec(0), 92), 0x12);
    ASSERT_EQ(le::get16(rec(3), 0), 7);
    EXPECT_EQ(le::get16(rec(3), 92), 0x11);
    // The forty-character name keeps 31 characters and its flags.
    const BYTE* r = rec(first);
    EXPECT_EQ(le::get16(r, 2), 256);
    std::u16string cut;
    for (int i = 0; i < 32 && le::get16(r, 28 + i * 2) != 0; ++i) cut += char16_t(le::get16(r, 28 + i * 2));
    EXPECT_EQ(cut, longName.substr(0, 31));
    EXPECT_EQ(le::get16(r, 92), 0x11) << "within the custom maximum";
    EXPECT_EQ(std::vector<int32_t>({le::geti32(r, 12), le::geti32(r, 16), le::geti32(r, 20), le::geti32(r, 24)}),
              (std::vector<int32_t>{60, 60, 1400, 1400}));
    // Wider than the custom maximum: 0x12, and an area beyond it less 5 mm
    // gets the 5 mm margins.
    const BYTE* wide = rec(find(u"Wide 300 x 400"));
    EXPECT_EQ(le::get16(wide, 92), 0x12);
    EXPECT_EQ(std::vector<int32_t>({le::geti32(wide, 12), le::geti32(wide, 16), le::geti32(wide, 20),
                                    le::geti32(wide, 24)}),
              (std::vector<int32_t>{50, 50, 2950, 3950}));
    // A bounded fill writes no more than it is given.
    std::vector<BYTE> two(2 * 140 + 4, 0xA5);
    EXPECT_EQ(imp.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, two.data(), nullptr, 2), n);
    EXPECT_EQ(two[280], 0xA5);
}

TEST_F(DevCaps, ReadyMediaBinsAndTheSpoolersBoundedNames) {
    const std::vector<std::u16string> media = Names(TwoStep(DC_MEDIAREADY, 128), 64);
    EXPECT_EQ(media, (std::vector<std::u16string>{u"A4", u"Letter", u"Legal", u"A5", u"B5 (JIS)"}))
        << "the user size and Executive (fed by hand, N bit 0) are left out";
    const std::vector<BYTE> bins = TwoStep(DC_BINS, 2);
    std::vector<WORD> binIds;
    for (size_t i = 0; i < bins.size(); i += 2) binIds.push_back(le::get16(bins.data(), i));
    EXPECT_EQ(binIds, (std::vector<WORD>{263, 257, 258, 260})) << "tray 2 needs the paper unit";
    EXPECT_EQ(Names(TwoStep(DC_BINNAMES, 48), 24),
              (std::vector<std::u16string>{u"Auto Select", u"Multi-purpose Tray", u"Tray 1", u"Manual Feed"}));

    // The spooler's form: a buffer of two names gets two, the count is whole.
    DDI::CZVPageDDI entry;
    const DWORD count = entry.SplDeviceCaps(printer, device, DC_PAPERNAMES, nullptr, 0, nullptr);
    ASSERT_GT(count, 2u);
    std::vector<WCHAR> buffer(2 * 64 + 63, u'#');
    EXPECT_EQ(entry.SplDeviceCaps(printer, device, DC_PAPERNAMES, buffer.data(), 2 * 64 + 63, nullptr), count);
    EXPECT_EQ(std::u16string(buffer.data()), u"A4");
    EXPECT_EQ(std::u16string(buffer.data() + 64), u"Letter");
    for (size_t i = 128; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << "a part name";
    std::fill(buffer.begin(), buffer.end(), u'#');
    EXPECT_EQ(entry.SplDeviceCaps(printer, device, DC_MEDIAREADY, buffer.data(), 64, nullptr), 5u);
    EXPECT_EQ(std::u16string(buffer.data()), u"A4");
    EXPECT_EQ(buffer[64], u'#');

    // A printer whose UI core cannot be opened: GDI_ERROR, not "no bins".
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    for (WORD cap : {DC_BINS, DC_BINNAMES, DC_PAPERS, DC_MEDIAREADY})
        EXPECT_EQ(Ask(cap, nullptr, nullptr, server), DC_GDI_ERROR) << cap;
    DDI::CZVPageDrvDeviceCapabilitiesImp imp;
    EXPECT_EQ(imp.DCBins(server, nullptr, DDI::kDcBinRecords, nullptr, nullptr), DC_GDI_ERROR);
    ClosePrinter(server);
}

// The printer's device properties name the installed options: the sample's
// record has the second paper unit, 512 MB and the stapler.
TEST_F(DevCaps, InstalledOptionsFromTheDeviceProperties) {
    const std::string record = settings_test::ReadText(settings_test::SourceDir() / "samples/printer/ZVDeviceProperty.bin");
    ASSERT_EQ(record.size(), 953u);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &admin, &all));
    WCHAR name[] = u"ZVDeviceProperty";
    ASSERT_EQ(SetPrinterDataW(admin, name, REG_BINARY, reinterpret_cast<BYTE*>(const_cast<char*>(record.data())), 953),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(admin);
    const std::vector<BYTE> bins = TwoStep(DC_BINS, 2);
    std::vector<WORD> binIds;
    for (size_t i = 0; i < bins.size(); i += 2) binIds.push_back(le::get16(bins.data(), i));
    EXPECT_EQ(binIds, (std::vector<WORD>{263, 257, 258, 259, 260}));
    EXPECT_EQ(Ask(DC_STAPLE), 1u);
    EXPECT_EQ(Ask(DC_PRINTERMEM), 512u * 1024u);
    EXPECT_EQ(Ask(DC_DUPLEX), 1u);
    DDI::CZVPageDrvDeviceCapabilitiesImp imp;
    std::vector<BYTE> records(5 * DDI::kBinRecordSize);
    ASSERT_EQ(imp.DCBins(printer, nullptr, DDI::kDcBinRecords, records.data(), nullptr), 5u);
    EXPECT_EQ(le::get16(records.data(), 3 * 50), 259);
    EXPECT_EQ(Names(std::vector<BYTE>(records.begin() + 3 * 50 + 2, records.begin() + 4 * 50), 24)[0],
              u"Tray 2 (option)");
}

// The records read back by a decoder written from the layouts alone
// (tests/devcaps_records.py, Python's struct), against values worked out by
// hand from the sample model.
TEST_F(DevCaps, RecordsReadBackByAnIndependentDecoder) {
    WithForms({{u"ZV Card 120 x 180", {120000, 180000}, {4000, 4000, 116000, 176000}}});
    if (HasFatalFailure()) return;
    DWORD needed = 0, forms = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &forms);
    std::vector<BYTE> formList(needed);
    ASSERT_TRUE(EnumFormsW(printer, 1, formList.data(), needed, &needed, &forms));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zvdevcaps" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    DDI::CZVPageDrvDeviceCapabilitiesImp imp;
    auto decode = [&](WORD request, size_t entry, size_t header) {
        const DWORD n = request == DC_PAPERSIZE ? Ask(DC_PAPERSIZE)
                                                : request == DDI::kDcBinRecords
                                                      ? imp.DCBins(printer, nullptr, request, nullptr, nullptr)
                                                      : imp.EnumPaperList(printer, request, nullptr, nullptr, DDI::kAllRecords);
        EXPECT_NE(n, DC_GDI_ERROR);
        std::vector<BYTE> out(header + n * entry);
        if (request == DC_PAPERSIZE) Ask(DC_PAPERSIZE, out.data());
        else if (request == DDI::kDcBinRecords) imp.DCBins(printer, nullptr, request, out.data(), nullptr);
        else imp.EnumPaperList(printer, request, out.data(), nullptr, DDI::kAllRecords);
        const std::filesystem::path file = dir / (std::to_string(request) + ".bin");
        settings_test::WriteText(file, std::string(out.begin(), out.end()));
        return install_test::RunShell("python3 " ZV_DEVCAPS_DECODER " " + std::to_string(request) + " " + file.string());
    };
    const std::string base = decode(DDI::kDcFormBaseRecords, 96, 2);
    EXPECT_NE(base.find("9 9 2100 2970 50 50 2050 2920 0x12 A4\n"), std::string::npos) << base;
    EXPECT_NE(base.find("7 7 1842 2667 50 50 1792 2617 0x11 Executive\n"), std::string::npos) << base;
    EXPECT_NE(base.find("20 20 1048 2413 50 50 998 2363 0x11 Envelope #10\n"), std::string::npos) << base;
    const std::string card = std::to_string(forms) + " 256 1200 1800 50 50 1150 1750 0x11 ZV Card 120 x 180\n";
    EXPECT_NE(base.find(card), std::string::npos) << base;
    const std::string papers = decode(DDI::kDcPaperRecords, 140, 0);
    EXPECT_EQ(papers.substr(0, 15), "9 2100 2970 A4\n");
    EXPECT_NE(papers.find(std::to_string(forms) + " 1200 1800 ZV Card 120 x 180\n"), std::string::npos);
    EXPECT_EQ(decode(DDI::kDcBinRecords, 50, 0),
              "263 Auto Select\n257 Multi-purpose Tray\n258 Tray 1\n260 Manual Feed\n");
    const std::string pairs = decode(DC_PAPERSIZE, 8, 0);
    EXPECT_EQ(pairs.substr(0, 20), "2100 2970\n2159 2794\n");
    EXPECT_NE(pairs.find("1200 1800\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// A twin of the sample model: memory as a number (307) instead of the memory
// sizes of 221, and custom sizes down to 10 x 10 mm.
TEST_F(DevCaps, TwinModelWithMemoryAsANumberAndSmallCustomSizes) {
    std::string text = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
    const size_t from = text.find("<F a=\"221\"");
    ASSERT_NE(from, std::string::npos);
    const size_t to = text.find("</F>", from);
    text.replace(from, to + 4 - from,
                 "<F a=\"307\" n=\"2\"><E a=\"0\" A=\"l\" an=\"1024\"><x s=\"0\" ak=\"4096\">768</x></E></F>");
    for (const char* minimum : {"ci=\"762\"", "ci=\"1270\""}) {
        const size_t at = text.find(minimum);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(minimum).size(), "ci=\"100\"");
    }
    settings_test::WriteText(DriverFile("ZVP4500C.XML"), text);
    install_test::StampKey(DriverFile("ZVP4500C.XML"));
    std::error_code ec;
    std::filesystem::remove_all(BinFolder(), ec);
    WithForms({{u"Board 250 x 350", {25000, 35000}, {0, 0, 25000, 35000}}});
    if (HasFatalFailure()) return;

    EXPECT_EQ(Ask(DC_PRINTERMEM), 768u * 1024u);
    EXPECT_EQ(Ask(DC_MINEXTENT), (100u << 16) | 100u);
    const std::vector<std::u16string> names = Names(TwoStep(DC_PAPERNAMES, 128), 64);
    const std::vector<BYTE> sizes = TwoStep(DC_PAPERSIZE, 8);
    const size_t at = size_t(std::find(names.begin(), names.end(), u"Board 250 x 350") - names.begin());
    ASSERT_LT(at, names.size());
    EXPECT_EQ(le::get32(sizes.data(), at * 8), 250u);
    EXPECT_EQ(le::get32(sizes.data(), at * 8 + 4), 350u);
}
