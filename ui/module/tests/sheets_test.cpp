// The document and printer property sheets of the zvui module: the
// document properties without a sheet, the sheets' reasons through the
// common property-sheet UI on the headless window system (in this process,
// through the entry object), and the spooler's client over the built module.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/dialog_results.h"
#include "platform/base/endian.h"
#include "platform/gdi/measure.h"
#include "platform/spool/docprops.h"
#include "platform/spool/spool.h"
#include "platform/window/compstui.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/propsheet.h"
#include "platform/sync/sync.h"
#include "ui/core/settingsvalues.h"
#include "ui/framework/pages.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/devsheets.h"
#include "ui/module/docsheets.h"
#include "ui/module/pageddi.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace sheets_test {

using settings_test::kModelKey;
using settings_test::kPrinter;
using Bytes = std::vector<BYTE>;

// The size in bytes of the module's whole DEVMODE, public and private part together. A cbOut of
// 6999 is the largest that is too small.
constexpr size_t kDm = 7000;
// The dmFields bit that says dmICMMethod is set.
constexpr DWORD kDmIcmMethod = 0x00800000;

// A new entry object serves each call, so nothing can be kept in it between the reasons of one
// sheet. What must last, the manager, hangs on info->UserData.
LONG DocumentSheetUI(PROPSHEETUI_INFO* info, LPARAM lParam) {
    DDI::CZVPageDDI entry;
    return entry.DocumentPropertySheets(info, lParam);
}
LONG DeviceSheetUI(PROPSHEETUI_INFO* info, LPARAM lParam) {
    DDI::CZVPageDDI entry;
    return entry.DevicePropertySheets(info, lParam);
}

// A host that records the pages a sheet adds, for Init on its own.
struct RecordingHost {
    // The template numbers and the page records are filled side by side, in the order the sheet
    // adds its pages, so index 1 is the same page in both.
    std::vector<WORD> templates;
    std::vector<PROPSHEETPAGEW> pages;
    // The zero-based index of the start page; -1 means the sheet set none.
    int start = -1;
    static LONG_PTR Callback(HANDLE sheet, UINT function, LPARAM a, LPARAM) {
        // The callback is static, so the tests put the host's address in hComPropSheet and get it
        // back here as the sheet handle.
        auto* self = static_cast<RecordingHost*>(sheet);
        if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
            const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(a);
            // The page's lParam carries the object as a CWndBase pointer. It has to be read back
            // as that type first; the static_cast then adjusts the address to the derived class.
            auto* object = static_cast<UIProc::CPsDlgObj*>(reinterpret_cast<UIProc::CWndBase*>(page->lParam));
            self->templates.push_back(WORD(object->GetDialogTemplateID()));
            self->pages.push_back(*page);
            // The number of pages so far serves as the handle of the new page. It starts at 1, so
            // it is not mistaken for a failed add.
            return LONG_PTR(self->templates.size());
        }
        // The start page arrives as such a handle: the second page has handle 2 and is recorded as
        // index 1.
        if (function == CPSFUNC_SET_HSTARTPAGE) self->start = int(a) - 1;
        return 1;
    }
};

// Installs the dialog data and opens the printer for each test, and offers the helpers that build
// headers, script the sheet's input and edit the installed XML files.
class Sheets : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the setup goes on.
        if (HasFatalFailure()) return;
        InstallDialogData();
        // Text is measured with fixed metrics, so the page layout does not depend on the fonts of
        // the machine.
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        zv::ClearInput();
        printer_ = OpenPrinterHandle(kPrinter, PRINTER_ACCESS_ADMINISTER);
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        zv::ClearInput();
        // Observers set by a test refer to its local variables and must not outlive it.
        zv::SetPropertySheetObserver(nullptr);
        // The handle is still null when SetUp stopped early.
        if (printer_) ClosePrinter(printer_);
        ZvuiModuleTest::TearDown();
    }
    // The header borrows both buffers, so they must live as long as it is used. cbOut is what the
    // caller declares and may be less than the real buffer, which the short-buffer cases use.
    DOCUMENTPROPERTYHEADER Header(DWORD mode, DEVMODEW* in, DEVMODEW* out, DWORD cbOut) {
        DOCUMENTPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer_;
        h.pszPrinterName = const_cast<LPWSTR>(kPrinter);
        h.pdmIn = in;
        h.pdmOut = out;
        h.cbOut = cbOut;
        h.fMode = mode;
        return h;
    }
    // A null PROPSHEETUI_INFO asks for the document properties without a sheet. The module writes
    // the size back into the header's cbOut.
    LONG Simple(DOCUMENTPROPERTYHEADER* h) {
        DDI::CZVPageDDI entry;
        return entry.DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(h));
    }
    // The driver's DEVMODE of the printer's settings, stored as its default.
    Bytes StoreDriverDefault() {
        Bytes dm(kDm, 0);
        // DM_IN_BUFFER is set but the input pointer is null, so the answer is built from the
        // printer's settings and not from a caller's DEVMODE.
        auto h = Header(DM_OUT_BUFFER | DM_IN_BUFFER, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), kDm);
        EXPECT_EQ(1, Simple(&h));
        // Level 8 stores the DEVMODE as the printer's default for all users. The structure holds
        // just the pointer, so dm must stay alive through the call.
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
        EXPECT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
        return dm;
    }
    Bytes StoredDevmode() {
        DWORD need = 0;
        // The first call has no buffer and serves to learn the size; the second fills a buffer of
        // that size.
        GetPrinterW(printer_, 2, nullptr, 0, &need);
        Bytes buf(need);
        EXPECT_TRUE(GetPrinterW(printer_, 2, buf.data(), need, &need));
        const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
        if (!p->pDevMode) return {};
        const auto* b = reinterpret_cast<const BYTE*>(p->pDevMode);
        // A DEVMODE is its public part plus the driver's private bytes, so both sizes are needed
        // to copy it whole.
        return Bytes(b, b + p->pDevMode->dmSize + p->pDevMode->dmDriverExtra);
    }
    void Script(const char* text) {
        // Scripts left from an earlier case would be played before the new ones. In a script "page
        // n" turns to a page, "click 1" is OK (IDOK) and "click 2" is Cancel (IDCANCEL).
        zv::ClearInput();
        std::vector<zv::InputScript> s;
        std::string error;
        ASSERT_TRUE(zv::ParseInputScripts(text, &s, &error)) << error;
        for (auto& one : s) zv::SetDialogInput(one);
    }
    static std::u16string User() {
        // 256 characters is the longest user name, plus one for the terminating null.
        WCHAR user[257] = {};
        DWORD size = 257;
        GetUserNameW(user, &size);
        return user;
    }
    // The favourites are kept per user and, below the user, per printer, while the update flags
    // lie in the printer's own key.
    static std::u16string FavoriteKey() { return std::u16string(kModelKey) + u"\\FavoriteData\\" + User() + u"\\" + kPrinter; }
    static std::u16string PrinterKey() { return std::u16string(kModelKey) + u"\\" + kPrinter; }
    // Hides the templates in the model's page data (element "o").
    void HidePages(const std::vector<int>& ids) {
        const auto file = DriverFile("ZVP4500C.XML");
        std::string text = settings_test::ReadText(file);
        // For {1001} the inserted text is <o><f><F a="1001" h="m"/></f></o>, placed just before
        // the closing tag of the first "i" element.
        std::string pages = "    <o><f>";
        for (int id : ids) pages += "<F a=\"" + std::to_string(id) + "\" h=\"m\"/>";
        pages += "</f></o>\n  </i>";
        const size_t at = text.find("  </i>");
        ASSERT_NE(at, std::string::npos);
        // The six characters of "  </i>" are replaced by text that ends in the same tag, so the
        // document stays well formed.
        text.replace(at, 6, pages);
        settings_test::WriteText(file, text);
        // This file is stamped again after each change of its text, here and where a test restores
        // it from the samples.
        install_test::StampKey(file);
    }
    void RemoveTemplate(int id) {
        const auto file = DriverFile("ZVP4500D.XML");
        std::string text = settings_test::ReadText(file);
        // The closing quote is part of the search, so that a number does not match a longer one
        // that begins with the same digits.
        const size_t from = text.find("  <F a=\"" + std::to_string(id) + "\"");
        ASSERT_NE(from, std::string::npos);
        // The end tag with its two leading spaces and the line break has 7 characters, so the
        // whole element goes, line break included.
        const size_t to = text.find("  </F>\n", from) + 7;
        text.erase(from, to - from);
        settings_test::WriteText(file, text);
    }

    // Opened with the right to administer, which storing the default DEVMODE needs, and closed in
    // TearDown.
    HANDLE printer_ = nullptr;
};

TEST_F(Sheets, DocumentPropertiesWithoutASheet) {
    const Bytes def = StoreDriverDefault();
    ASSERT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(def.data())));
    // Taken before the calls and compared after them, to show that asking for properties does not
    // change what the printer has stored.
    const Bytes stored = StoredDevmode();
    struct Case {
        const char* what;
        DWORD mode;
        bool in;           // the stored DEVMODE as input
        bool out;          // an output buffer
        DWORD cbOut;
        LONG answer;
        bool written;
    };
    // The answer is 7000 when the size is asked for or the buffer is too small, and 1 when the
    // request was carried out, even if no output was wanted.
    const Case cases[] = {
        {"fMode 0: the size", 0, false, true, 7000, 7000, false},
        {"no output buffer: the size", DM_OUT_BUFFER, false, false, 7000, 7000, false},
        {"the printer's default", DM_OUT_BUFFER, false, true, 7000, 1, true},
        {"the printer's default (DM_OUT_DEFAULT)", DM_OUT_DEFAULT, false, true, 7000, 1, true},
        {"a buffer one byte short takes nothing", DM_OUT_BUFFER, false, true, 6999, 7000, false},
        {"an input through call type 23", DM_IN_BUFFER | DM_OUT_BUFFER, true, true, 7000, 1, true},
        {"no output asked", DM_IN_BUFFER, true, true, 7000, 1, false},
    };
    for (const Case& c : cases) {
        // The pattern 0xAB fills the output, so one byte written by a refused request shows up in
        // the comparison.
        Bytes in = def, out(kDm, 0xAB);
        auto h = Header(c.mode, c.in ? reinterpret_cast<DEVMODEW*>(in.data()) : nullptr,
                        c.out ? reinterpret_cast<DEVMODEW*>(out.data()) : nullptr, c.cbOut);
        EXPECT_EQ(c.answer, Simple(&h)) << c.what;
        // The needed size comes back in cbOut in every case, also where the caller declared 6999.
        EXPECT_EQ(7000u, h.cbOut) << c.what;
        if (!c.written) {
            EXPECT_EQ(Bytes(kDm, 0xAB), out) << c.what;
            continue;
        }
        const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
        EXPECT_TRUE(IsValidDEVMODE(dm)) << c.what;
        if (!c.in) {
            // The printer's default, ICM switched off in the copy only.
            EXPECT_EQ(1u, dm->dmICMMethod) << c.what;
            EXPECT_EQ(0u, dm->dmFields & kDmIcmMethod) << c.what;
            // The expected bytes are the stored default with two changes: method 1, which is no
            // ICM, and its field bit cleared. The remaining bytes, the private part included, must
            // be equal.
            Bytes expected = def;
            auto* e = reinterpret_cast<DEVMODEW*>(expected.data());
            e->dmICMMethod = 1;
            e->dmFields &= ~kDmIcmMethod;
            EXPECT_EQ(expected, out) << c.what;
        }
    }
    EXPECT_EQ(stored, StoredDevmode()) << "the printer's stored default is left as it was";
    // Foreign DEVMODEs of any declared size as input: never past the buffer.
    for (WORD size : {WORD(0), WORD(20), WORD(220), WORD(0xFFFF)}) {
        Bytes in(def.size(), 0x5A), out(kDm, 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
        dm->dmSize = size;
        dm->dmDriverExtra = 0;
        auto h = Header(DM_IN_BUFFER | DM_OUT_BUFFER, dm, reinterpret_cast<DEVMODEW*>(out.data()), kDm);
        const LONG r = Simple(&h);
        // Such an input may be taken or refused. If it is taken, the output has to be a valid
        // DEVMODE of the driver, which the check below asks for.
        EXPECT_TRUE(r == 1 || r == -1) << size;
        if (r == 1) {
            EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data()))) << size;
        }
    }
}

TEST_F(Sheets, TheDocumentSheetWritesTheEditedDevmodeAfterOk) {
    const Bytes def = StoreDriverDefault();
    // The key is created first so that the flag has a place to be stored.
    StoreCreate(PrinterKey());
    StoreSetText(PrinterKey(), u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
    struct Case {
        const char* what;
        const char* script;
        DWORD cbOut;
        LONG answer;   // CommonPropertySheetUIW's
        DWORD result;  // the stored result
        bool written;
    };
    // In the last case the user pressed OK, so the sheet still answers CPSUI_OK with result 1; the
    // short buffer shows in nothing but the untouched output.
    const Case cases[] = {
        {"OK after visiting two pages", "page 3\npage 1\nclick 1\n", 7000, CPSUI_OK, 1, true},
        {"OK at once", "click 1\n", 7000, CPSUI_OK, 1, true},
        {"Cancel", "page 3\nclick 2\n", 7000, CPSUI_CANCEL, 0, false},
        {"OK with a buffer one byte short", "click 1\n", 6999, CPSUI_OK, 1, false},
    };
    for (const Case& c : cases) {
        // A case that ends with OK leaves the flag at 0, so it is set to 1 again each time.
        // Otherwise the Cancel case could not show that the flag was left alone.
        StoreSetText(PrinterKey(), u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
        Script(c.script);
        Bytes in = def, out(kDm, 0xAB);
        auto h = Header(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER, reinterpret_cast<DEVMODEW*>(in.data()),
                        reinterpret_cast<DEVMODEW*>(out.data()), c.cbOut);
        // 99 is no expected result, so a sheet that stored none would be noticed.
        DWORD result = 99;
        EXPECT_EQ(c.answer, CommonPropertySheetUIW(nullptr, DocumentSheetUI, reinterpret_cast<LPARAM>(&h), &result))
            << c.what;
        EXPECT_EQ(c.result, result) << c.what;
        if (!c.written) {
            EXPECT_EQ(Bytes(kDm, 0xAB), out) << c.what;
        } else {
            EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data()))) << c.what;
            // The two job flag bits 0x80 and 0x100 are clear in a DEVMODE written by the sheet.
            EXPECT_EQ(0u, zv::le::get32(out.data(), DriverDevmode::kJobFlags) & 0x180u) << c.what;
        }
        // The configuration-update flag follows every SetResult (none after Cancel).
        EXPECT_EQ(c.answer == CPSUI_OK ? u"0" : u"1", StoreText(PrinterKey(), u"CONFIG_UPDATE_FLAG_DOCPROP")) << c.what;
    }
}

TEST_F(Sheets, TheStartPageFollowsShowFirst) {
    struct Case {
        const char* what;
        int value;   // -1 absent
        DWORD type;
        int start;   // the index of the first page shown
    };
    // Index 0 is the favourites page and index 1 the base page, in the order in which the sheet
    // adds them.
    const Case cases[] = {
        {"absent: the base page", -1, REG_DWORD, 1},
        {"1: the favourites", 1, REG_DWORD, 0},
        {"0: the base page", 0, REG_DWORD, 1},
        {"another type reads as not set", 1, REG_BINARY, 1},
    };
    for (const Case& c : cases) {
        // Key and value of the previous case are removed, so that the case with -1 finds nothing
        // stored.
        ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, FavoriteKey().c_str());
        if (c.value >= 0) {
            StoreCreate(FavoriteKey());
            const DWORD v = DWORD(c.value);
            // The same four bytes are stored under the type of the case. With REG_BINARY the value
            // 1 is there but not accepted, so the sheet opens on index 1, as when it is absent.
            StoreSet(FavoriteKey(), UIProc::kShowFirstValue, c.type,
                     std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4));
        }
        int first = -1;
        zv::SetPropertySheetObserver([&](HWND, int page) {
            // The observer may be called for several pages; the first call names the start page
            // and later ones are ignored.
            if (first < 0) first = page;
        });
        Script("click 2\n");
        Bytes out(kDm, 0);
        auto h = Header(DM_IN_PROMPT | DM_OUT_BUFFER, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), kDm);
        DWORD result = 0;
        EXPECT_EQ(CPSUI_CANCEL, CommonPropertySheetUIW(nullptr, DocumentSheetUI, reinterpret_cast<LPARAM>(&h), &result));
        EXPECT_EQ(c.start, first) << c.what;
        // The observer holds a reference to this round's variable first, so it is removed before
        // the round ends.
        zv::SetPropertySheetObserver(nullptr);
    }
}

TEST_F(Sheets, DocumentSheetPagesByTemplateAndPageData) {
    struct Case {
        const char* what;
        std::vector<int> hidden;
        std::vector<WORD> pages;
    };
    // The order of the numbers is the order of the tabs. Hiding pages closes the gap without
    // reordering the rest, and the plain page 1006 appears when none is left.
    const Case cases[] = {
        {"all pages", {}, {1008, 1000, 1001, 1003, 1004}},
        {"the layout page hidden", {1001}, {1008, 1000, 1003, 1004}},
        {"all hidden: the plain page", {1000, 1001, 1003, 1004, 1008}, {1006}},
    };
    for (const Case& c : cases) {
        const auto model = DriverFile("ZVP4500C.XML");
        // The model file is restored from the samples for each case, since the pages hidden by one
        // case would stay hidden in the next.
        settings_test::WriteText(model, settings_test::ReadText(settings_test::SourceDir() / "samples/model/ZVP4500C.XML"));
        install_test::StampKey(model);
        if (!c.hidden.empty()) HidePages(c.hidden);
        RecordingHost host;
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.hComPropSheet = &host;
        info.pfnComPropSheet = RecordingHost::Callback;
        // No mode and no buffers are needed to collect the pages: Init adds them from the model
        // and the templates alone.
        auto h = Header(0, nullptr, nullptr, 0);
        info.lParamInit = reinterpret_cast<LPARAM>(&h);
        DDI::CZVPageDrvDocumentPropertySheetsImp imp;
        ASSERT_EQ(1, imp.Init(&info, info.lParamInit)) << c.what;
        ASSERT_NE(0u, info.UserData);
        EXPECT_EQ(c.pages, host.templates) << c.what;
        // With several pages the start is index 1, the base page. The plain page stands alone and
        // no start page is set, so the host keeps its -1.
        EXPECT_EQ(c.pages.size() > 1 ? 1 : -1, host.start) << c.what;
        // The pages were never shown: Destroy deletes them with the manager.
        EXPECT_EQ(1, imp.Destroy(&info, info.lParamInit, 0));
        EXPECT_EQ(0u, info.UserData);
        EXPECT_EQ(-1, imp.Destroy(&info, info.lParamInit, 0)) << "nothing left to destroy";
    }
    // A failed Init leaves no manager behind.
    DDI::CZVPageDrvDocumentPropertySheetsImp imp;
    PROPSHEETUI_INFO info{};
    // This header has no printer handle and a name that does not exist, so Init cannot set up its
    // manager.
    DOCUMENTPROPERTYHEADER bad{};
    bad.pszPrinterName = const_cast<LPWSTR>(u"nobody");
    info.UserData = 0;
    EXPECT_EQ(-1, imp.Init(&info, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_EQ(0u, info.UserData);
    EXPECT_EQ(-1, imp.Destroy(&info, 0, 0));
    EXPECT_EQ(-1, imp.Init(nullptr, reinterpret_cast<LPARAM>(&bad)));
    // Without a manager in UserData, GetIcon and SetResult answer -1 as Destroy does.
    EXPECT_EQ(-1, imp.GetIcon(&info, 0, 0));
    SETRESULT_INFO r{};
    EXPECT_EQ(-1, imp.SetResult(&info, 0, reinterpret_cast<LPARAM>(&r)));
}

TEST_F(Sheets, SetResultWritesOnlyWhenEveryShownPageApplied) {
    const Bytes def = StoreDriverDefault();
    StoreCreate(PrinterKey());
    RecordingHost host;
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.hComPropSheet = &host;
    info.pfnComPropSheet = RecordingHost::Callback;
    Bytes in = def, out(kDm, 0xAB);
    auto h = Header(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER, reinterpret_cast<DEVMODEW*>(in.data()),
                    reinterpret_cast<DEVMODEW*>(out.data()), kDm);
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    DDI::CZVPageDrvDocumentPropertySheetsImp imp;
    ASSERT_EQ(1, imp.Init(&info, info.lParamInit));
    // Fatal, because the page at index 1 is used right after it.
    ASSERT_EQ(5u, host.pages.size());
    // The base page (1000) is shown: its window is made and it has not applied.
    PROPSHEETPAGEW copy = host.pages[1];
    HWND frame = zv::CreateTestWindow(nullptr, 10, 10, 0);
    // The dialog is made the way a property sheet does it: from the page's template and procedure,
    // with the page record as the initial parameter, through which the procedure finds its object.
    HWND page = CreateDialogIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(copy.pResource), frame,
                                           copy.pfnDlgProc, reinterpret_cast<LPARAM>(&copy));
    ASSERT_NE(page, nullptr);
    SETRESULT_INFO r{sizeof r, 0, nullptr, CPSUI_OK};
    StoreSetText(PrinterKey(), u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
    // A blocked write is no error: SetResult answers 1 and still stores the flag and the result.
    // Compare the short buffer below, which answers -1.
    EXPECT_EQ(1, imp.SetResult(&info, info.lParamInit, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(Bytes(kDm, 0xAB), out) << "a shown page that did not apply blocks the write";
    EXPECT_EQ(u"0", StoreText(PrinterKey(), u"CONFIG_UPDATE_FLAG_DOCPROP")) << "the flag is set all the same";
    EXPECT_EQ(ULONG_PTR(CPSUI_OK), info.Result);
    // It applies; the four pages never shown keep their flags: written.
    PSHNOTIFY apply{};
    apply.hdr.code = PSN_APPLY;
    // PSN_APPLY is what the sheet sends to a page when OK is pressed. After it the same SetResult
    // call, with the same header, writes the DEVMODE.
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
    EXPECT_EQ(1, imp.SetResult(&info, info.lParamInit, reinterpret_cast<LPARAM>(&r)));
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
    EXPECT_EQ(0u, zv::le::get32(out.data(), DriverDevmode::kJobFlags) & 0x180u);
    // A buffer the caller declared short takes nothing.
    Bytes shortOut(kDm, 0xCD);
    // The header is changed in place; info.lParamInit still points to it, so the next SetResult
    // sees the new buffer and size.
    h.pdmOut = reinterpret_cast<DEVMODEW*>(shortOut.data());
    h.cbOut = 6999;
    EXPECT_EQ(-1, imp.SetResult(&info, info.lParamInit, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(Bytes(kDm, 0xCD), shortOut);
    // The window goes first, and its page with it. Destroy then has the four pages that were never
    // shown, and the manager, left to delete.
    DestroyWindow(page);  // the page deletes itself
    DestroyWindow(frame);
    EXPECT_EQ(1, imp.Destroy(&info, info.lParamInit, 0));
}

TEST_F(Sheets, PrinterSheetPagesAndPermission) {
    struct Case {
        const char* what;
        std::vector<int> removed;
        WORD flags;
        std::vector<WORD> pages;
        DWORD permission;
    };
    const Case cases[] = {
        {"both pages", {}, 0, {1101, 1103}, 1},
        {"without permission", {}, DPS_NOPERMISSION, {1101, 1103}, 0},
        {"1103 alone", {1101}, 0, {1103}, 1},
        {"neither: the plain page", {1101, 1103}, 0, {1007}, 1},
    };
    for (const Case& c : cases) {
        // The installed data is put back first, since templates removed for the previous case
        // would otherwise be missing here too.
        InstallDialogData();
        for (int id : c.removed) RemoveTemplate(id);
        RecordingHost host;
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.hComPropSheet = &host;
        info.pfnComPropSheet = RecordingHost::Callback;
        // DPS_NOPERMISSION is the caller's word that the user may not change the printer. The
        // pages stay the same and just the manager's permission becomes 0.
        DEVICEPROPERTYHEADER h{sizeof h, c.flags, printer_, const_cast<LPWSTR>(kPrinter)};
        info.lParamInit = reinterpret_cast<LPARAM>(&h);
        DDI::CZVPageDrvDevicePropertySheetsImp imp;
        ASSERT_EQ(1, imp.Init(&info, info.lParamInit)) << c.what;
        // Init leaves the manager in UserData, where the later reasons, and here the test, pick it
        // up.
        auto* manager = reinterpret_cast<UIProc::CUIProcMgr*>(info.UserData);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(c.permission, manager->Permission()) << c.what;
        EXPECT_EQ(1u, manager->DeviceSheet());
        EXPECT_EQ(c.pages, host.templates) << c.what;
        EXPECT_EQ(-1, host.start) << "no start page";
        EXPECT_EQ(1, imp.Destroy(&info, info.lParamInit, 0));
        EXPECT_EQ(-1, imp.GetIcon(&info, 0, 0));
    }
}

TEST_F(Sheets, ThePrinterSheetStoresTheDevicePropertiesAfterOk) {
    StoreCreate(PrinterKey());
    struct Case {
        const char* what;
        DWORD access;
        LONG setResult;  // what the printer sheet's SetResult answered
    };
    // The sheet's result stays CPSUI_OK either way; the answer of SetResult
    // is seen through a wrapper of the sheet function.
    static LONG lastSetResult = 0;
    // The wrapper is handed over as a plain function pointer, so it cannot capture. It reaches
    // lastSetResult because that variable is static.
    auto wrapper = [](PROPSHEETUI_INFO* info, LPARAM lParam) -> LONG {
        const LONG r = DeviceSheetUI(info, lParam);
        if (info->Reason == PROPSHEETUI_REASON_SET_RESULT) lastSetResult = r;
        return r;
    };
    const Case cases[] = {
        {"an administrator", PRINTER_ACCESS_ADMINISTER, 1},
        {"a handle that cannot store printer data", PRINTER_ACCESS_USE, -1},
    };
    for (const Case& c : cases) {
        // The sheet works with this handle, whose rights differ per case, while printer_ keeps the
        // right to seed and read the record.
        HANDLE handle = OpenPrinterHandle(kPrinter, c.access);
        ASSERT_NE(handle, nullptr);
        // A record the sheet's store would replace: all zero.
        Bytes zero(953, 0);
        ASSERT_EQ(DWORD(ERROR_SUCCESS),
                  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ZVDeviceProperty"), REG_BINARY, zero.data(), 953));
        StoreSetText(PrinterKey(), u"CONFIG_UPDATE_FLAG_PRNTPROP", u"1");
        // The list of actions grows over the cases, so the count before is kept and the difference
        // is checked.
        const size_t before = zv::spool::DirectoryServiceActions(kPrinter).size();
        Script("page 2\nclick 1\n");
        DEVICEPROPERTYHEADER h{sizeof h, 0, handle, const_cast<LPWSTR>(kPrinter)};
        DWORD result = 0;
        // 0 is neither expected answer, so it would show that the sheet function did not get the
        // set-result reason.
        lastSetResult = 0;
        EXPECT_EQ(CPSUI_OK, CommonPropertySheetUIW(nullptr, wrapper, reinterpret_cast<LPARAM>(&h), &result)) << c.what;
        EXPECT_EQ(c.setResult, lastSetResult) << c.what;
        // The buffer is larger than the record, so that needed tells the record's true length,
        // 953.
        Bytes data(2000);
        DWORD type = 0, needed = 0;
        const DWORD rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, data.data(),
                                         DWORD(data.size()), &needed);
        const auto actions = zv::spool::DirectoryServiceActions(kPrinter);
        if (c.setResult == 1) {
            EXPECT_EQ(DWORD(ERROR_SUCCESS), rc) << c.what;
            EXPECT_EQ(953u, needed) << c.what;
            EXPECT_NE(zero, Bytes(data.begin(), data.begin() + 953)) << "the converter's record, not the old one";
            ASSERT_EQ(before + 1, actions.size()) << c.what;
            EXPECT_EQ(DWORD(DSPRINT_UPDATE), actions.back());
            // The user's language (251) recorded for the printer.
            UIProc::CUIProcMgr fresh(kPrinter, handle, 1, 1);
            ASSERT_EQ(1, fresh.Initialize(nullptr, 0));
            DWORD language = 0;
            ASSERT_EQ(1, fresh.Core()->GetCurrentItemId(251, &language));
            EXPECT_NE(0u, language);
            EXPECT_EQ(language, DDI::CIFAUDF().ReadUserLangID(settings_test::kDriver, kPrinter)) << c.what;
        } else {
            EXPECT_EQ(Bytes(953, 0), Bytes(data.begin(), data.begin() + 953)) << "the old record stays";
            EXPECT_EQ(before, actions.size()) << "refused for a handle that cannot administer";
        }
        // The flag is reset to 0 in both cases, also when storing the record failed.
        EXPECT_EQ(u"0", StoreText(PrinterKey(), u"CONFIG_UPDATE_FLAG_PRNTPROP")) << c.what;
        ClosePrinter(handle);
    }
}

}  // namespace sheets_test

namespace sheets_test {

// The spooler's client over the built module, installed as the printer's
// configuration module.
class SpoolerClient : public Sheets {
protected:
    void SetUp() override {
        Sheets::SetUp();
        // Asked again here, because a fatal failure in Sheets::SetUp does not stop this function.
        if (HasFatalFailure()) return;
        std::error_code ec;
        // The overload with an error code turns a failed copy into a test failure with its message
        // instead of an exception.
        std::filesystem::copy_file(ZV_UI_MODULE_W, DriverFile("zvui.dll"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
};

TEST_F(SpoolerClient, DocumentPropertiesThroughTheConfigurationModule) {
    const Bytes def = StoreDriverDefault();
    // The API takes a writable string, so the name is a copy and not the constant.
    std::u16string name = kPrinter;
    EXPECT_EQ(7000, DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0));
    EXPECT_EQ(7000, DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, DM_OUT_BUFFER))
        << "opened by name; no output buffer asks for the size";
    struct Case {
        const char* what;
        DWORD mode;
        const char* script;
        LONG answer;
        bool written;
    };
    // A prompt needs a script to play. Without one the sheet cannot run, and the call answers -1,
    // unlike the IDCANCEL of a user who closes it.
    const Case cases[] = {
        {"without a sheet", DM_IN_BUFFER | DM_OUT_BUFFER, nullptr, IDOK, true},
        {"the sheet with OK", DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER, "page 2\nclick 1\n", IDOK, true},
        {"the sheet with Cancel", DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER, "click 2\n", IDCANCEL, false},
        {"the sheet without input", DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER, nullptr, -1, false},
    };
    // Holds the output of the first case, which runs without a sheet, as the measure for the later
    // ones; that case therefore has to stay first.
    Bytes noUi;
    for (const Case& c : cases) {
        // Also needed for the cases without a script, which must not find input from the case
        // before.
        zv::ClearInput();
        if (c.script) Script(c.script);
        Bytes in = def, out(kDm, 0xAB);
        EXPECT_EQ(c.answer, DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                                reinterpret_cast<DEVMODEW*>(in.data()), c.mode))
            << c.what;
        if (!c.written) {
            EXPECT_EQ(Bytes(kDm, 0xAB), out) << c.what;
            continue;
        }
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data()))) << c.what;
        // The public part of the DEVMODE is the same either way (the private
        // part follows the call type each path opens the settings with).
        const size_t pub = reinterpret_cast<const DEVMODEW*>(out.data())->dmSize;
        if (noUi.empty()) {
            noUi = out;
        } else {
            EXPECT_EQ(Bytes(noUi.begin(), noUi.begin() + pub), Bytes(out.begin(), out.begin() + pub)) << c.what;
            EXPECT_EQ(0u, zv::le::get32(out.data(), DriverDevmode::kJobFlags) & 0x180u) << c.what;
        }
    }
    // The advanced sheet.
    EXPECT_EQ(7000, AdvancedDocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr));
    // The advanced call shows the sheet without being given a mode, so it needs a script as well.
    // With no output buffer, as above, it answers the size.
    Script("click 1\n");
    Bytes in = def, out(kDm, 0);
    EXPECT_EQ(IDOK, AdvancedDocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                                reinterpret_cast<DEVMODEW*>(in.data())));
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
}

TEST_F(SpoolerClient, PrinterPropertiesWithAndWithoutTheRightToAdminister) {
    for (DWORD access : {DWORD(PRINTER_ACCESS_ADMINISTER), DWORD(PRINTER_ACCESS_USE)}) {
        HANDLE handle = OpenPrinterHandle(kPrinter, access);
        ASSERT_NE(handle, nullptr);
        const size_t before = zv::spool::DirectoryServiceActions(kPrinter).size();
        Script("click 1\n");
        // The sheet opens and closes with success in both cases; the missing right shows up in
        // what is stored, not in this answer.
        EXPECT_TRUE(PrinterProperties(nullptr, handle)) << access;
        // Only the administrator's sheet reaches the directory service.
        EXPECT_EQ(before + (access == PRINTER_ACCESS_ADMINISTER ? 1 : 0),
                  zv::spool::DirectoryServiceActions(kPrinter).size())
            << access;
        // Input must be cleared here, so that the second call fails for want of a script and not
        // through one left over.
        zv::ClearInput();
        EXPECT_FALSE(PrinterProperties(nullptr, handle)) << "no input source: the sheet cannot run";
        ClosePrinter(handle);
    }
    // A null printer handle is refused.
    EXPECT_FALSE(PrinterProperties(nullptr, nullptr));
}

}  // namespace sheets_test
