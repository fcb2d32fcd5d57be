// The form-overlay product's entry points of the zvui module, bound by name:
// the fit magnification from values worked out by hand, the face-name reader
// of a type-517 font-metrics resource on hand-made resources, and the
// form-base records against the device-capabilities request they front
// (request 1000, which only the driver's own code asks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/ddi/devcaps.h"
#include "ui/module/formexports.h"
#include "ui/module/tests/module_fixture.h"

namespace {

using FitFn = PFN_ZVFormFitMagnification;
using FormBaseFn = PFN_GetFormBase;
using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);

std::vector<BYTE> Words(std::initializer_list<int> values) {
    std::vector<BYTE> out;
    for (int v : values) {
        out.push_back(static_cast<BYTE>(v & 0xFF));
        out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    return out;
}

// A resource whose name record sits where the layout says: head of 58 bytes
// (with a table of `table` words when bit 0 of byte 26 is set), the second
// block's offset at Q + 24, the name record's offset at its 20.
std::vector<BYTE> FontResource(const std::string& name, int table = -1, int32_t second = 100, int32_t record = 140,
                               uint16_t length = 0xFFFF, size_t size = 200) {
    std::vector<BYTE> r(size, 0);
    size_t q = 58;
    if (table >= 0) {
        r[26] = 1;
        r[32] = 1;
        r[33] = static_cast<BYTE>(table - 1);  // (byte 33 - byte 32 + 2) words
        q += 2 * size_t(table + 1 - 1 + 1 - 1);
    }
    auto put32 = [&](size_t at, int32_t v) {
        if (at + 4 <= r.size()) zv::le::put32(r.data(), at, static_cast<uint32_t>(v));
    };
    put32(q + 24, second);
    if (second > 0) put32(size_t(second) + 20, record);
    if (record > 0 && size_t(record) + 6 <= r.size()) {
        zv::le::put16(r.data(), size_t(record) + 4, length == 0xFFFF ? uint16_t(name.size()) : length);
        for (size_t i = 0; i < name.size() && record + 6 + i < r.size(); ++i) r[record + 6 + i] = BYTE(name[i]);
    }
    return r;
}

class FormExports : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        fit = reinterpret_cast<FitFn>(GetProcAddress(module, "ZVFormFitMagnification"));
        formBase = reinterpret_cast<FormBaseFn>(GetProcAddress(module, "GetFormBase"));
        caps = reinterpret_cast<CapsFn>(GetProcAddress(module, "DrvDeviceCapabilities"));
        ASSERT_NE(fit, nullptr);
        ASSERT_NE(formBase, nullptr);
        ASSERT_NE(caps, nullptr);
    }
    FitFn fit = nullptr;
    FormBaseFn formBase = nullptr;
    CapsFn caps = nullptr;
};

}  // namespace

TEST_F(FormExports, FitMagnificationByMode) {
    const auto page = Words({2100, 2970, 2000, 2870});  // mh = mv = 50
    const struct {
        std::vector<BYTE> fit, form;
        WORD mode, expected;
    } cases[] = {
        {page, Words({2100, 2970}), 0, 100},
        {page, Words({4200, 5940}), 0, 200},
        {page, Words({700, 990}), 0, 50},      // a third of the page, raised
        {page, Words({8400, 11880}), 0, 200},  // four times the page, lowered
        {Words({0, 0, 0, 0}), Words({2100, 2970}), 0, 50},  // 0 for a zero divisor, raised
        // (2970 - 200) * 50 / 2000 = 69, 2000 * 100 / 2870 = 69.
        {page, {}, 2, 69},
        // (2100 - 200) * 50 / 2000 = 47, (2970 - 200) * 50 / 2870 = 48.
        {page, {}, 4, 47},
        {Words({2100, 2970, 0, 2870}), {}, 2, 0xFFFF},  // PW' = 0
        {Words({2100, 2970, 2000, -10}), {}, 4, 0xFFFF},  // PH' < 0
        {Words({2100, 100, 2000, 20}), {}, 2, 0xFFFF},  // H - 4 mv < 0: no magnification
        {page, {}, 1, 100},
        {page, {}, 7, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit(c.fit.data(), c.form.empty() ? nullptr : c.form.data(), c.mode), c.expected)
            << "mode " << c.mode << " expected " << c.expected;
    // A missing record.
    EXPECT_EQ(fit(page.data(), nullptr, 0), 0xFFFF);
    EXPECT_EQ(fit(nullptr, nullptr, 2), 0xFFFF);
    EXPECT_EQ(fit(nullptr, nullptr, 1), 0xFFFF);
}

TEST_F(FormExports, FaceNameReaderStaysInsideTheResource) {
    std::string name;
    auto read = [&](const std::vector<BYTE>& r, bool vertical) {
        name.clear();
        return UIProc::ReadFaceName(r.data(), r.size(), vertical, &name);
    };
    ASSERT_TRUE(read(FontResource("Mincho"), false));
    EXPECT_EQ(name, "Mincho");
    ASSERT_TRUE(read(FontResource("Mincho"), true));
    EXPECT_EQ(name, std::string("\x1Di\x3B" "c\x73o"));
    // Past a table of 4 words (byte 33 - byte 32 + 2).
    ASSERT_TRUE(read(FontResource("Gothic", 4), false));
    EXPECT_EQ(name, "Gothic");
    // A zero byte ends the name; the length is cut to the resource.
    ASSERT_TRUE(read(FontResource(std::string("Sans\0junk", 9)), false));
    EXPECT_EQ(name, "Sans");
    ASSERT_TRUE(read(FontResource("Serif", -1, 100, 140, 5000), false));
    EXPECT_EQ(name, "Serif");
    // No name: the second block's offset 0, offsets outside the resource or
    // negative, an empty name, a resource shorter than its head.
    EXPECT_FALSE(read(FontResource("X", -1, 0), false));
    EXPECT_FALSE(read(FontResource("X", -1, 190), false));
    EXPECT_FALSE(read(FontResource("X", -1, -8), false));
    EXPECT_FALSE(read(FontResource("X", -1, 100, 198), false));
    EXPECT_FALSE(read(FontResource("X", -1, 100, -4), false));
    EXPECT_FALSE(read(FontResource(""), false));
    EXPECT_FALSE(read(std::vector<BYTE>(40, 0), false));
    EXPECT_TRUE(name.empty());
}

TEST_F(FormExports, FormBaseIsTheDeviceCapabilitiesRequest) {
    HANDLE printer = OpenPrinterHandle();
    std::u16string device = settings_test::kPrinter;
    // One record per paper of the printer's list (DC_PAPERS with no buffer).
    const DWORD n = caps(printer, device.data(), 2, nullptr, nullptr);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 0xFFFFu);
    std::vector<BYTE> expected(2 + n * 96, 0), got(2 + n * 96, 0);
    DDI::CZVPageDrvDeviceCapabilitiesImp imp;
    ASSERT_EQ(imp.EnumPaperList(printer, DDI::kDcFormBaseRecords, expected.data(), nullptr, DDI::kAllRecords), n);
    EXPECT_EQ(formBase(printer, got.data()), n);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(formBase(nullptr, got.data()), 0);
    // The printer interface's own export answers the request as the class
    // does: the count without a buffer, the same records with one.
    EXPECT_EQ(caps(printer, device.data(), DDI::kDcFormBaseRecords, nullptr, nullptr), n);
    std::vector<BYTE> viaExport(2 + n * 96, 0);
    EXPECT_EQ(caps(printer, device.data(), DDI::kDcFormBaseRecords, viaExport.data(), nullptr), n);
    EXPECT_EQ(viaExport, expected);
    ClosePrinter(printer);
}

TEST_F(FormExports, SupportedFormKindsOfTheModel) {
    using SupportFn = PFN_ZVFormDrvSupportCapabilities;
    auto support = reinterpret_cast<SupportFn>(GetProcAddress(module, "ZVFormDrvSupportCapabilities"));
    ASSERT_NE(support, nullptr);
    // The sample model's two visible form kinds, "ae" 1 and 2.
    WORD one = 0, two = 0;
    EXPECT_EQ(support("ZV-P4500", 0, &one, &two), 1);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    WORD values[3] = {0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(support("ZV-P4500", 1, &one, values), 1);
    EXPECT_EQ(one, 99);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0xAAAA);
    // Null outputs are skipped; another request writes nothing; a printer
    // that does not open has no form kinds.
    EXPECT_EQ(support("ZV-P4500", 1, nullptr, nullptr), 1);
    one = two = 7;
    EXPECT_EQ(support("ZV-P4500", 5, &one, &two), 1);
    EXPECT_EQ(one, 7);
    EXPECT_EQ(two, 7);
    EXPECT_EQ(support("NO-SUCH-PRINTER", 0, &one, &two), 1);
    EXPECT_EQ(two, 0);
    EXPECT_EQ(support(nullptr, 0, &one, &two), 1);
    EXPECT_EQ(two, 0);
}

TEST_F(FormExports, ResidentFontFaceNamesFromTheResourceModule) {
    using ServiceFn = PFN_ZVFormService;
    auto service = reinterpret_cast<ServiceFn>(GetProcAddress(module, "ZVFormService"));
    ASSERT_NE(service, nullptr);
    std::error_code ec;
    std::filesystem::copy_file(ZV_RESOURCE_MODULE, DriverFile("zvres.so"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The name the printer knows a resident font by is the font's selection
    // command in its metrics: GS sequences ending in "weF".
    char text[101] = "ZAVRO Roman";
    const WORD n = service(1, "ZV-P4500", text);
    ASSERT_GT(n, 0);
    const std::string face(text);
    EXPECT_EQ(face.size(), n);
    EXPECT_EQ(face[0], '\x1D');
    EXPECT_NE(face.find("ssF\x1D"), std::string::npos) << face;
    EXPECT_EQ(face.substr(face.size() - 3), "weF") << face;
    // Another face of the model names another font.
    char other[101] = "ZAVRO Script";
    ASSERT_GT(service(1, "ZV-P4500", other), 0);
    EXPECT_NE(std::string(other), face);
    // No item of that name; the vertical variant without an item of
    // character set 128; another request; a printer that does not open.
    for (const char* asked : {"No such font", "@ZAVRO Roman", ""}) {
        SCOPED_TRACE(asked);
        char buffer[101] = {};
        std::strcpy(buffer, asked);
        EXPECT_EQ(service(1, "ZV-P4500", buffer), 0);
        EXPECT_STREQ(buffer, asked);
    }
    EXPECT_EQ(service(7, "ZV-P4500", text), 0);
    EXPECT_EQ(service(0, "no such printer", text), 0);
    EXPECT_EQ(service(1, nullptr, text), 0);

    // A model whose resident fonts include a vertical face (character set
    // 128) of the same name and metrics: "@" finds it, and the name comes
    // back with bytes 0, 2, 4 and 6 replaced.
    const auto model = DriverFile("ZVP4500C.XML");
    std::string xml = settings_test::ReadText(model);
    const std::string first = "<E a=\"1\" A=\"l\" j=\"9091\" am=\"5\" ab=\"16\" ac=\"0\"/>";
    const size_t at = xml.find(first);
    ASSERT_NE(at, std::string::npos);
    xml.insert(at + first.size(), "<E a=\"9\" j=\"9091\" am=\"5\" ab=\"16\" ac=\"128\"/>");
    settings_test::WriteText(model, xml);
    install_test::StampKey(model);
    char vertical[101] = "@ZAVRO Roman";
    ASSERT_EQ(service(1, "ZV-P4500", vertical), n);
    std::string expected = face;
    const char marks[4] = {0x1D, 0x3B, 0x73, 0x46};
    for (size_t i = 0; i < 4 && 2 * i < expected.size(); ++i) expected[2 * i] = marks[i];
    EXPECT_EQ(std::string(vertical), expected);
}

// The printer spec through both requests, as the product calls them: the
// sizes first, then buffers of those sizes behind the lists record; the
// bytes are read back by a decoder written from the export's tables.
TEST_F(FormExports, PrinterSpecRecordsDecodedIndependently) {
    using SpecFn = PFN_ZVFormPrinterSpec;
    auto spec = reinterpret_cast<SpecFn>(GetProcAddress(module, "ZVFormPrinterSpec"));
    ASSERT_NE(spec, nullptr);
    std::vector<BYTE> sizes(20, 0xEE);
    ASSERT_EQ(spec("ZV-P4500", 0, nullptr, sizes.data()), 1);
    auto word = [&](size_t at) { return size_t(zv::le::get16(sizes.data(), at)); };
    const size_t papers = word(2), paperName = word(4), outputs = word(6), outputName = word(8);
    const size_t resolutions = word(12), colours = word(14) == 2 ? 2 : 1, kinds = word(18);
    ASSERT_GT(papers, 0u);
    ASSERT_GT(outputs, 0u);

    // The caller's buffers, with the entries' name pointers filled in.
    std::vector<BYTE> paperEntries(papers * 24, 0xEE), outputEntries(outputs * 24, 0xEE);
    std::vector<std::vector<BYTE>> paperNames(papers, std::vector<BYTE>(paperName, 0xEE));
    std::vector<std::vector<BYTE>> outputNames(outputs, std::vector<BYTE>(outputName, 0xEE));
    for (size_t i = 0; i < papers; ++i)
        zv::le::put64(paperEntries.data(), i * 24 + 16, reinterpret_cast<uintptr_t>(paperNames[i].data()));
    for (size_t i = 0; i < outputs; ++i)
        zv::le::put64(outputEntries.data(), i * 24 + 16, reinterpret_cast<uintptr_t>(outputNames[i].data()));
    std::vector<BYTE> pair(4), two(2), triple(6), w200(2), w50(2), res(resolutions * 2), col(colours * 2),
        install(33, 0), kindWords(kinds * 2);
    BYTE* pointers[11] = {pair.data(), paperEntries.data(), two.data(), triple.data(), w200.data(), w50.data(),
                          outputEntries.data(), res.data(), col.data(), install.data(), kindWords.data()};
    std::vector<BYTE> record(88);
    for (size_t i = 0; i < 11; ++i) zv::le::put64(record.data(), i * 8, reinterpret_cast<uintptr_t>(pointers[i]));
    ASSERT_EQ(spec("ZV-P4500", 1, "not read", record.data()), 1);
    EXPECT_EQ(Words({1, 2}), pair);
    EXPECT_EQ(Words({2}), two);
    EXPECT_EQ(Words({2, 4, 0}), triple);
    EXPECT_EQ(Words({200}), w200);
    EXPECT_EQ(Words({50}), w50);

    std::string file(sizes.begin(), sizes.end());
    auto entries = [&](std::vector<BYTE> e, const std::vector<std::vector<BYTE>>& names) {
        for (size_t i = 0; i * 24 < e.size(); ++i) std::fill_n(e.begin() + i * 24 + 16, 8, 0);
        file.append(e.begin(), e.end());
        for (const auto& n : names) file.append(n.begin(), n.end());
    };
    entries(paperEntries, paperNames);
    entries(outputEntries, outputNames);
    for (const auto* b : {&res, &col, &install, &kindWords}) file.append(b->begin(), b->end());
    const auto path = std::filesystem::path(std::getenv("ZV_ROOT")) / "spec.bin";
    settings_test::WriteText(path, file);
    const std::string out = install_test::RunShell("python3 " ZV_FORM_PRINTER_DECODER " " + path.string());
    // 2, the counts, the longest names + 1, 3, 32 for the readable install
    // name, the two form kinds.
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "sizes 2 " + std::to_string(papers) + " " + std::to_string(paperName) + " " + std::to_string(outputs) +
                  " " + std::to_string(outputName) + " 3 3 " + std::to_string(word(14)) + " 32 2");
    // A4: 2100 x 2970, its printable 4762 x 6817 at 1200 dpi in tenths of a
    // millimetre (4762 * 254 / 1200 = 1007, 6817 * 254 / 1200 = 1442).
    EXPECT_NE(out.find("\npaper 2100 2970 1007 1442 9 A4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\noutput 2100 2970 1007 1442 9 A4\n"), std::string::npos) << out;
    // The user size: zeros in its first 8 bytes, id 256.
    EXPECT_NE(out.find("\npaper 0 0 0 0 256 "), std::string::npos) << out;
    EXPECT_NE(out.find("\nresolutions 300 600 1200\n"), std::string::npos) << out;
    EXPECT_NE(out.find(word(14) == 2 ? "\ncolours 1 2\n" : "\ncolours 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ninstall ZAVRO ZV-P4500 VKX\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nkinds 1 2\n"), std::string::npos) << out;

    // Null pointers are skipped; another request and a null record write
    // nothing; a printer that does not open has zero counts.
    std::vector<BYTE> nulls(88, 0);
    EXPECT_EQ(spec("ZV-P4500", 1, nullptr, nulls.data()), 1);
    EXPECT_EQ(spec("ZV-P4500", 1, nullptr, nullptr), 1);
    std::vector<BYTE> untouched(20, 0xEE);
    EXPECT_EQ(spec("ZV-P4500", 5, nullptr, untouched.data()), 1);
    EXPECT_EQ(untouched, std::vector<BYTE>(20, 0xEE));
    std::vector<BYTE> empty(20, 0xEE);
    EXPECT_EQ(spec("no such printer", 0, nullptr, empty.data()), 1);
    EXPECT_EQ(Words({2, 0, 1, 0, 1, 3, 0, 1, 0, 0}), empty);
}
