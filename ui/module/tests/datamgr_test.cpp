// The data manager on the installed sample printer: the spooler's forms in
// the paper list, the form files as paper sources and the
// document-settings update flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "common/audf.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/core/corequestions.h"
#include "ui/datamgr/datamgr.h"
#include "ui/datamgr/residentforms.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/tests/formwriter.h"
#include "ui/manager/tests/install/install_fixture.h"
#include "ui/settings/driver_devmode.h"
#include "ui/settings/formmerge.h"
#include "ui/settings/spoolerforms.h"
#include "platform/base/tests/scoped_env.h"

namespace {

namespace le = zv::le;
using namespace DriverDevmode;
using settings_test::kDriver;
using settings_test::kPrinter;

class DataMgr : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
    }
    // The printer again, with forms of its own.
    void WithForms(const std::vector<zv::spool::FormSpec>& forms) { ReplacePrinterForms(forms); }
    static void SetStoreValue(const std::u16string& key, const std::u16string& name, const BYTE* data, DWORD size,
                              DWORD type) {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, ZVAUDFSetValueEx(k, name.c_str(), 0, type, data, size));
        ZVAUDFCloseKey(k);
    }
    static std::vector<BYTE> Default() {
        std::vector<BYTE> d(kSize, 0);
        HANDLE h = OpenPrinterHandle();
        UIProc::CDataMgr m;
        EXPECT_EQ(m.Initialize(h, nullptr, 26, 0), 1);
        EXPECT_EQ(m.DevmodeConverter().GetDEVMODE(d.data(), m.Core(), 1), 1);
        ClosePrinter(h);
        le::put32(d.data(), kJobFlags, 0);
        return d;
    }
    // Converts a DEVMODE with call type 0 and gives the result.
    static std::vector<BYTE> Convert(const std::vector<BYTE>& in) {
        std::vector<BYTE> out(kSize, 0);
        HANDLE h = OpenPrinterHandle();
        UIProc::CDataMgr m;
        EXPECT_EQ(m.Initialize(h, reinterpret_cast<const DEVMODEW*>(in.data()), 0, 0), 1);
        EXPECT_EQ(m.DevmodeConverter().GetDEVMODE(out.data(), m.Core(), 0), 1);
        ClosePrinter(h);
        return out;
    }
};

}  // namespace

// The forms list read with one request is the list of a size request and a
// fill, for lists that fit the first room and for longer ones, and a change
// of the printer's forms between two reads shows in the second.
TEST_F(DataMgr, SpoolerFormsReadWithOneRequestAreTheWholeList) {
    auto twoStep = [](HANDLE h, DWORD* count) {
        DWORD needed = 0;
        *count = 0;
        EnumFormsW(h, 1, nullptr, 0, &needed, count);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumFormsW(h, 1, buffer.data(), needed, &needed, count));
        return buffer;
    };
    auto names = [](const std::vector<BYTE>& buffer, DWORD count) {
        std::vector<std::u16string> out;
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            out.push_back(std::u16string(forms[i].pName ? forms[i].pName : u"") + u"/" +
                          zv::ToU16(std::to_string(forms[i].Size.cx)) + u"x" +
                          zv::ToU16(std::to_string(forms[i].Size.cy)));
        return out;
    };
    for (const int own : {0, 3, 400}) {
        SCOPED_TRACE(own);
        std::vector<zv::spool::FormSpec> forms;
        for (int i = 0; i < own; ++i)
            forms.push_back({u"A printer form named " + zv::ToU16(std::to_string(i)),
                             {LONG(100000 + i), 150000},
                             {0, 0, LONG(100000 + i), 150000}});
        WithForms(forms);
        HANDLE h = OpenPrinterHandle();
        DWORD expectedCount = 0, count = 0;
        const std::vector<BYTE> expected = twoStep(h, &expectedCount);
        const std::vector<BYTE> got = UIProc::SpoolerForms(h, &count);
        ASSERT_EQ(count, expectedCount);
        EXPECT_EQ(names(got, count), names(expected, expectedCount));
        if (own == 400) {
            EXPECT_GT(expected.size(), size_t(UIProc::kSpoolerFormsRoom));
        } else {
            EXPECT_LT(expected.size(), size_t(UIProc::kSpoolerFormsRoom));
        }
        ClosePrinter(h);
    }
    HANDLE h = OpenPrinterHandle();
    DWORD before = 0, after = 0;
    UIProc::SpoolerForms(h, &before);
    ClosePrinter(h);
    WithForms({{u"Added later", {120000, 170000}, {0, 0, 120000, 170000}}});
    h = OpenPrinterHandle();
    const std::vector<BYTE> got = UIProc::SpoolerForms(h, &after);
    ASSERT_GT(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(std::u16string(reinterpret_cast<const FORM_INFO_1W*>(got.data())[after - 1].pName), u"Added later");
    ClosePrinter(h);
    EXPECT_EQ(UIProc::SpoolerForms(nullptr, &after).size(), 0u);
    EXPECT_EQ(after, 0u);
}

TEST_F(DataMgr, PrinterFormAtIndex300JoinsThePaperList) {
    std::vector<zv::spool::FormSpec> forms;
    // 182 forms below the smallest custom size (skipped), so that the next
    // one is form 300 of the list (after the 118 standard forms).
    for (int i = 0; i < 182; ++i) forms.push_back({u"tiny " + zv::ToU16(std::to_string(i)), {10000, 10000}, {0, 0, 10000, 10000}});
    forms.push_back({u"Card 300", {100000, 150000}, {1000, 2000, 99000, 148000}});
    forms.push_back({u"Like A4", {210000, 297000}, {0, 0, 210000, 297000}});
    WithForms(forms);
    HANDLE h = OpenPrinterHandle();
    UIProc::CDataMgr m;
    ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
    std::vector<DWORD> items;
    ASSERT_TRUE(m.Core()->GetItemIds(200, items));
    auto at = std::find(items.begin(), items.end(), 2301u);
    ASSERT_NE(at, items.end());
    ASSERT_NE(at + 1, items.end());
    EXPECT_EQ(*(at + 1), 256u);  // before the user paper
    WCHAR n[16] = {};
    ASSERT_TRUE(m.Core()->GetItemAttribute(200, 2301, u"N", n, 16));
    EXPECT_EQ(std::u16string(n), u"0x0");
    LONG c = 0, d = 0;
    ASSERT_TRUE(m.Core()->GetItemAttributeInt(200, 2301, u"c", &c));
    ASSERT_TRUE(m.Core()->GetItemAttributeInt(200, 2301, u"D", &d));
    EXPECT_EQ(c, 1000);
    EXPECT_EQ(d, 1500);
    std::u16string name;
    ASSERT_TRUE(m.Core()->GetItemZText(200, 2301, &name));
    EXPECT_EQ(name, u"Card 300");
    // The form of A4's size is not added, whatever its name.
    EXPECT_EQ(std::find(items.begin(), items.end(), 2302u), items.end());
    ClosePrinter(h);
}

// The form items of a merge are kept for the process: an open that merges
// the same forms into the same lists gets the same items as one that writes
// them afresh, and a form renamed or resized is seen at the next open.
TEST_F(DataMgr, KeptFormMergeGivesTheSameItemsAndSeesChangedForms) {
    // Every item of the paper lists, attribute by attribute.
    auto lists = [](UIProc::CDataMgr& m) {
        std::vector<std::u16string> out;
        for (DWORD fid : {200u, 203u}) {
            std::vector<DWORD> ids;
            EXPECT_TRUE(m.Core()->GetItemIds(fid, ids));
            for (DWORD id : ids) {
                std::u16string text = zv::ToU16(std::to_string(fid) + "/" + std::to_string(id) + ":"), z;
                m.Core()->GetItemZText(fid, id, &z);
                text += z;
                const int n = m.Core()->GetItemAttributeCount(fid, id);
                for (int i = 0; i < n; ++i) {
                    std::u16string a, v;
                    EXPECT_TRUE(m.Core()->GetItemStrings(fid, id, i, &a, &v));
                    text += u" " + a + u"=" + v;
                }
                out.push_back(text);
            }
        }
        return out;
    };
    auto open = [&](bool afresh) {
        if (afresh) UIProc::ClearFormMerges();
        const size_t stored = UIProc::FormMergesStored();
        HANDLE h = OpenPrinterHandle();
        UIProc::CDataMgr m;
        EXPECT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        std::vector<std::u16string> items = lists(m);
        ClosePrinter(h);
        EXPECT_EQ(UIProc::FormMergesStored() - stored, afresh ? 1u : 0u) << (afresh ? "not merged" : "not kept");
        return items;
    };
    // An item of the list (200 or 203, 0 either) whose text holds the part.
    auto has = [](const std::vector<std::u16string>& items, const std::u16string& part, int fid = 0) {
        const std::u16string list = zv::ToU16(std::to_string(fid) + "/");
        return std::any_of(items.begin(), items.end(), [&](const std::u16string& t) {
            return (fid == 0 || t.rfind(list, 0) == 0) && t.find(part) != t.npos;
        });
    };
    WithForms({{u"Card", {100000, 150000}, {1000, 2000, 99000, 148000}},
               {u"Wide", {400000, 200000}, {0, 0, 400000, 200000}}});
    const std::vector<std::u16string> fresh = open(true);
    ASSERT_TRUE(has(fresh, u":Card ", 200));
    ASSERT_TRUE(has(fresh, u":Card ", 203));
    EXPECT_EQ(open(false), fresh);

    // Renamed, then resized alone: merged afresh at the next open each time.
    struct Change {
        zv::spool::FormSpec card;
        const char16_t* seen;
    };
    const Change changes[] = {
        {{u"Postcard", {100000, 150000}, {1000, 2000, 99000, 148000}}, u":Postcard "},
        {{u"Postcard", {100000, 148000}, {1000, 2000, 99000, 148000}}, u" D=1480 "},
    };
    for (const Change& c : changes) {
        WithForms({c.card, {u"Wide", {400000, 200000}, {0, 0, 400000, 200000}}});
        const size_t stored = UIProc::FormMergesStored();
        HANDLE h = OpenPrinterHandle();
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        const std::vector<std::u16string> changed = lists(m);
        ClosePrinter(h);
        EXPECT_EQ(UIProc::FormMergesStored(), stored + 1) << zv::ToUtf8(c.seen);
        EXPECT_FALSE(has(changed, u":Card "));
        EXPECT_TRUE(has(changed, c.seen, 200)) << zv::ToUtf8(c.seen);
        EXPECT_EQ(changed, open(true)) << "the kept merge of the new forms differs from a fresh one";
        EXPECT_EQ(open(false), changed);
    }
}

// The form files of the forms data folder become paper sources: forms 5 and
// 7 (colour, listed) give 1005 and 1007 after the trays, copies of the trays
// the forms name, with the forms' names; a form without the listing bit and a
// monochrome form on a colour selection are left out; an earlier form item is
// removed first.
TEST_F(DataMgr, FormFilesBecomePaperSources) {
    // A colour model: its logical printer allows colour forms.
    std::string model = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
    const std::string mono = "<u aa=\"0x0000\"/>";
    const size_t at = model.find(mono);
    ASSERT_NE(at, std::string::npos);
    model.replace(at, mono.size(), "<u aa=\"0x0020\"/>");
    settings_test::WriteText(DriverFile("ZVP4500C.XML"), model);
    install_test::StampKey(DriverFile("ZVP4500C.XML"));

    WCHAR folder[260] = {};
    ASSERT_EQ(Forms::GetFormDataFolder(folder), 1);
    const std::filesystem::path host = zv::MapPath(std::u16string(folder));
    std::error_code ec;
    std::filesystem::remove_all(host, ec);
    formtest::FormFileSpec f5, f7, f8, f9;
    f5.name = "Letterhead", f5.number = 5, f5.value = 258, f5.colour = 1;
    f7.name = "Invoice", f7.number = 7, f7.value = 259, f7.colour = 1, f7.attrFlag = 2, f7.extended = true;
    f8.name = "Grey", f8.number = 8, f8.value = 258, f8.colour = 2;
    f9.name = "Hidden", f9.number = 9, f9.value = 258, f9.colour = 1, f9.listed = false;
    ASSERT_TRUE(formtest::WriteFormFile(host, "A5.zfp", f5));
    ASSERT_TRUE(formtest::WriteFormFile(host, "B7.zfp", f7));
    ASSERT_TRUE(formtest::WriteFormFile(host, "C8.zfp", f8));
    ASSERT_TRUE(formtest::WriteFormFile(host, "D9.zfp", f9));

    const std::vector<DWORD> trays = {263, 257, 258, 259, 260};
    auto with = [&](std::vector<DWORD> extra) {
        std::vector<DWORD> ids = trays;
        ids.insert(ids.end(), extra.begin(), extra.end());
        return ids;
    };
    auto sources = [](UIProc::CDataMgr& m) {
        std::vector<DWORD> ids;
        m.Core()->GetItemIds(201, ids);
        return ids;
    };
    auto chosen = Default();
    le::put16(chosen.data(), kDefaultSource, 1007);
    auto tray = Default();
    le::put16(tray.data(), kDefaultSource, 15);

    HANDLE h = OpenPrinterHandle();
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        EXPECT_EQ(sources(m), with({1005, 1007}));
        std::u16string name;
        ASSERT_TRUE(m.Core()->GetItemZText(201, 1007, &name));
        EXPECT_EQ(name, u"Invoice");
        LONG j = -1, bn = 0;
        ASSERT_TRUE(m.Core()->GetItemJValue(201, 1007, &j));
        EXPECT_EQ(j, 0);
        ASSERT_TRUE(m.Core()->GetItemAttributeInt(201, 1007, u"bn", &bn));
        LONG trayBn = 0;
        ASSERT_TRUE(m.Core()->GetItemAttributeInt(201, 259, u"bn", &trayBn));
        EXPECT_EQ(bn, trayBn) << "a copy of the tray the form names";
        // An older form item goes before the forms are added again.
        ASSERT_TRUE(m.Core()->AddItemCopy(201, 1003, 258, u"Old", 0, 0));
        ASSERT_EQ(UIProc::RefreshResidentFormItems(nullptr, m.Core(), 0, nullptr, nullptr, 2), 1);
        EXPECT_EQ(sources(m), with({1005, 1007}));
        // Without a UI core nothing is done.
        EXPECT_EQ(UIProc::RefreshResidentFormItems(nullptr, nullptr, 0, nullptr, nullptr, 2), 0);
    }
    {
        // Call type 21 adds only the form the DEVMODE chose, gives it its
        // detail and selects it; the DC's DEVMODE then carries it.
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, reinterpret_cast<const DEVMODEW*>(chosen.data()), 21, 0), 1);
        EXPECT_EQ(sources(m), with({1007}));
        LONG bd = 0, dd = 0;
        ASSERT_TRUE(m.Core()->GetItemAttributeInt(201, 1007, u"bd", &bd));
        ASSERT_TRUE(m.Core()->GetItemAttributeInt(201, 1007, u"dd", &dd));
        EXPECT_EQ(bd, 259);
        EXPECT_EQ(dd, 1) << "attribute flag 2";
        WCHAR text[260] = {};
        ASSERT_TRUE(m.Core()->GetItemAttribute(201, 1007, u"db", text, 260));
        EXPECT_EQ(std::u16string(text), u"Invoice");
        ASSERT_TRUE(m.Core()->GetItemAttribute(201, 1007, u"dc", text, 260));
        EXPECT_EQ(std::u16string(text), u"B7.zfp");
        ASSERT_TRUE(m.Core()->GetItemAttribute(201, 1007, u"de", text, 260));
        EXPECT_EQ(std::u16string(text), std::u16string(folder));
        std::vector<BYTE> out(kSize);
        ASSERT_EQ(m.DevmodeConverter().GetDEVMODE(out.data(), m.Core(), 0), 1);
        std::u16string db;
        for (size_t i = 0; i < 26 && le::get16(out.data(), kSrcDb + 2 * i); ++i)
            db += char16_t(le::get16(out.data(), kSrcDb + 2 * i));
        EXPECT_EQ(db, u"Invoice");
    }
    for (int type : {21, 23}) {
        // A tray as the source: no forms.
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, reinterpret_cast<const DEVMODEW*>(tray.data()), type, 0), 1);
        EXPECT_EQ(sources(m), trays) << type;
    }
    {
        // A monochrome selection lists the monochrome form only; without
        // the colour bit the same holds whatever is asked.
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 26, 0), 1);
        UIProc::CLogPrinter monoModel, colourModel;
        colourModel.wCapabilities2 = 0x20;
        ASSERT_EQ(UIProc::RefreshResidentFormItems(nullptr, m.Core(), 0, nullptr, &colourModel, 1), 1);
        EXPECT_EQ(sources(m), with({1008}));
        ASSERT_EQ(UIProc::RefreshResidentFormItems(nullptr, m.Core(), 0, nullptr, &monoModel, 2), 1);
        EXPECT_EQ(sources(m), with({1008}));
        ASSERT_EQ(UIProc::RefreshResidentFormItems(nullptr, m.Core(), 0, nullptr, &colourModel, 2), 1);
        EXPECT_EQ(sources(m), with({1005, 1007}));
    }
    {
        // A connection to a network printer gets no form items.
        zv::spool::PrinterSpec p;
        p.name = settings_test::kNetPrinter;
        p.driver = kDriver;
        p.port = u"NulPort";
        ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
        HANDLE net = OpenPrinterHandle(settings_test::kNetPrinter);
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(net, nullptr, 0, 0), 1);
        EXPECT_EQ(sources(m), trays);
        ClosePrinter(net);
    }
    // An empty folder: no form items.
    std::filesystem::remove_all(host, ec);
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        EXPECT_EQ(sources(m), trays);
    }
    ClosePrinter(h);
}

// The colour selector the form listing gets: from the logical-printer record
// (none: 0; a monochrome model: 1), then the call type (20: any colour, 99),
// then the DEVMODE's dmColor, then the caller's default.
TEST(ResidentFormColour, SelectorFollowsTheRecordTheCallTypeAndTheDevmode) {
    UIProc::CLogPrinter mono, colour;
    colour.wCapabilities2 = 0x28;
    mono.wCapabilities2 = 0x08;
    std::vector<BYTE> dm(kSize, 0);
    le::put16(dm.data(), kColor, 2);
    struct Row {
        const UIProc::CLogPrinter* record;
        int callType;
        bool withDevmode;
        LONG expected;
    };
    const Row rows[] = {
        {nullptr, 0, true, 0},  {nullptr, 20, false, 0}, {&mono, 20, true, 1},   {&mono, 0, false, 1},
        {&colour, 20, true, 99}, {&colour, 0, true, 2},  {&colour, 21, true, 2}, {&colour, 0, false, 7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UIProc::ResidentFormColourSelector(r.withDevmode ? dm.data() : nullptr, r.callType, r.record, 7),
                  r.expected)
            << (r.record == nullptr ? "no record" : r.record == &mono ? "mono" : "colour") << " type " << r.callType
            << (r.withDevmode ? " with" : " without") << " DEVMODE";
}

TEST_F(DataMgr, DocumentSettingsUpdateFlagDropsTheCallersSettings) {
    auto in = Default();
    le::put16(in.data(), kPaperSize, 11);
    EXPECT_EQ(le::geti16(Convert(in).data(), kPaperSize), 11);
    const std::u16string key = std::u16string(settings_test::kModelKey) + u"\\" + kPrinter;
    const char16_t one[] = u"1";
    SetStoreValue(key, u"CONFIG_UPDATE_FLAG_DOCPROP", reinterpret_cast<const BYTE*>(one), sizeof one, REG_SZ);
    EXPECT_EQ(le::geti16(Convert(in).data(), kPaperSize), 9);
}

TEST_F(DataMgr, CallType25SelectsItem2Of587AndDevicePropertiesAreRead) {
    HANDLE h = OpenPrinterHandle();
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 25, 0), 1);
        DWORD item = 0;
        ASSERT_TRUE(m.Core()->GetCurrentItemId(587, &item));
        EXPECT_EQ(item, 2u);
        EXPECT_FALSE(m.HadDeviceProperties());  // the printer has none stored
    }
    std::vector<BYTE> record(kDevicePropertySize, 0);
    HANDLE admin = OpenPrinterHandle(kPrinter, PRINTER_ACCESS_ADMINISTER);
    ASSERT_EQ(ERROR_SUCCESS, SetDeviceProperty(admin, record.data(), DWORD(record.size())));
    ClosePrinter(admin);
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        EXPECT_TRUE(m.HadDeviceProperties());
    }
    ClosePrinter(h);
}

TEST(PrinterName, ShortUpTo100AnsiBytes) {
    EXPECT_TRUE(UIProc::IsPrinterNameShort(std::u16string(100, u'p').c_str()));
    EXPECT_FALSE(UIProc::IsPrinterNameShort(std::u16string(101, u'p').c_str()));
    EXPECT_TRUE(UIProc::IsPrinterNameShort(nullptr));
}

// The call types of the data manager, each from its own caller's point of
// view: what the UI core holds after Initialize.
TEST_F(DataMgr, CallTypesTable) {
    HANDLE h = OpenPrinterHandle();
    struct Row {
        int type;
        bool stamps;        // the stamp objects are made
        bool recordLoaded;  // the logical-printer record is read
        DWORD item587;
    } rows[] = {{0, true, true, 1},    {20, false, true, 1}, {21, false, true, 1}, {23, false, false, 1},
                {24, true, true, 1},   {25, false, true, 2}, {26, false, true, 1}, {28, false, true, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, r.type, 0), 1);
        EXPECT_EQ(m.StampPage() != nullptr, r.stamps);
        EXPECT_EQ(m.StampManager(0) != nullptr, r.stamps);
        EXPECT_EQ(m.StampManager(1) != nullptr, r.stamps);
        EXPECT_EQ(m.Manager().Resources().logPrinter.IsLoaded() != 0, r.recordLoaded);
        DWORD item = 0;
        ASSERT_TRUE(m.Core()->GetCurrentItemId(587, &item));
        EXPECT_EQ(item, r.item587);
        EXPECT_TRUE(m.ReadDeviceProperties());
        if (r.stamps) {
            // The stamp managers make the preview's image over their current record; the
            // stamp lists of the job are the model's.
            void* image = nullptr;
            EXPECT_EQ(m.StampManager(0)->CreateImage(&image), 1);
            EXPECT_NE(image, nullptr);
            EXPECT_EQ(image, m.StampManager(0)->Image());
            std::vector<DWORD> model, job;
            ASSERT_TRUE(m.Core()->GetItemIds(239, model));
            ASSERT_TRUE(m.Core()->GetItemIds(211, job));
            EXPECT_EQ(job, model);
        }
    }
    ClosePrinter(h);
}

// Without a printer (the data file named instead) call type 0 makes the
// stamp objects even for a model without the stamp functions 210 and 211,
// and copies nothing; with a printer such a model gets none.
TEST_F(DataMgr, StampObjectsWithoutAPrinterOrWithoutTheStampFunctions) {
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(nullptr, nullptr, 0, 0, IniPath().c_str()), 1);
        EXPECT_NE(m.StampPage(), nullptr);
        std::vector<DWORD> model, job;
        ASSERT_TRUE(m.Core()->GetItemIds(238, model));
        ASSERT_TRUE(m.Core()->GetItemIds(210, job));
        EXPECT_EQ(job, model);
    }
    std::string text = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
    for (const char* id : {"210", "211"}) {
        const size_t from = text.find(std::string("<F a=\"") + id + "\"");
        ASSERT_NE(from, std::string::npos);
        const size_t to = text.find("</F>", from);
        text.erase(from, to + 4 - from);
    }
    settings_test::WriteText(DriverFile("ZVP4500C.XML"), text);
    install_test::StampKey(DriverFile("ZVP4500C.XML"));
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(nullptr, nullptr, 0, 0, IniPath().c_str()), 1);
        EXPECT_NE(m.StampPage(), nullptr) << "no printer: made all the same";
        EXPECT_FALSE(UserIF::CExistFunction(m.Core()).Exists(211));
    }
    HANDLE h = OpenPrinterHandle();
    {
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        EXPECT_EQ(m.StampPage(), nullptr) << "a printer whose model lacks 210 and 211";
    }
    ClosePrinter(h);
}

// With the keep flag the stored device properties are not read while the
// printer's CONFIG_UPDATE_FLAG_PRNTPROP holds 1.
TEST_F(DataMgr, KeepFlagAndThePrinterPropertiesUpdateFlag) {
    HANDLE h = OpenPrinterHandle();
    const std::u16string key = std::u16string(u"SOFTWARE\\ZAVRO\\PRINTER\\") + kDriver + u"\\" + kPrinter;
    struct Row {
        const char16_t* flag;  // null: no value
        int keep;
        bool read;
    } rows[] = {{nullptr, 1, true}, {u"0", 1, true}, {u"1", 1, false}, {u"1", 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keep);
        if (r.flag != nullptr) {
            const std::u16string text = r.flag;
            SetStoreValue(key, u"CONFIG_UPDATE_FLAG_PRNTPROP", reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * 2), REG_SZ);
        }
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, r.keep), 1);
        EXPECT_EQ(m.ReadDeviceProperties(), r.read);
    }
    ClosePrinter(h);
}

// A printer name of more than 100 ANSI bytes cannot hand jobs to the job
// arranger: 551 becomes 2 even when the DEVMODE asks for the arranger.
TEST_F(DataMgr, LongPrinterNamesGive551Item2) {
    std::vector<BYTE> arranger = Default();
    le::put32(arranger.data(), kJobFlags, 0x400);
    for (size_t length : {100u, 101u}) {
        SCOPED_TRACE(length);
        const std::u16string name(length, u'p');
        zv::spool::PrinterSpec p;
        p.name = name;
        p.driver = kDriver;
        p.port = u"NulPort";
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
        HANDLE h = OpenPrinterHandle(name.c_str());
        ASSERT_NE(h, nullptr);
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, reinterpret_cast<const DEVMODEW*>(arranger.data()), 0, 0), 1);
        EXPECT_EQ(m.IsPrinterNameShort(), length <= 100 ? 1 : 0);
        DWORD item = 0;
        ASSERT_TRUE(m.Core()->GetCurrentItemId(551, &item));
        EXPECT_EQ(item, length <= 100 ? 1u : 2u);
        ClosePrinter(h);
    }
    UIProc::CDataMgr none;
    EXPECT_EQ(none.IsPrinterNameShort(), 0) << "no printer information";
}

// A Japanese model for a user whose language is not Japanese: the
// logical-printer record the data manager loads says the model's language
// cannot be used.
TEST_F(DataMgr, JapaneseModelForAnotherUser) {
    std::string text = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
    const size_t at = text.find("<A ag=\"9\"><B ai=\"1\"/></A>");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "<A ag=\"17\"");
    settings_test::WriteText(DriverFile("ZVP4500C.XML"), text);
    install_test::StampKey(DriverFile("ZVP4500C.XML"));
    HANDLE h = OpenPrinterHandle();
    const zv_test::ScopedEnv language("ZV_USER_LANGID", nullptr);
    for (const char* user : {"0x409", "0x411"}) {
        SCOPED_TRACE(user);
        language.Set(user);
        UIProc::CDataMgr m;
        ASSERT_EQ(m.Initialize(h, nullptr, 0, 0), 1);
        const UIProc::CLogPrinter& record = m.Manager().Resources().logPrinter;
        EXPECT_EQ(record.wLangID, 0x411);
        EXPECT_EQ(record.modelLanguageUsable, std::string(user) == "0x411" ? 1 : 0);
    }
    ClosePrinter(h);
}
