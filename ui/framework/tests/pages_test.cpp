// The property pages and modal dialogs on the test model, through the
// window system's property sheet: the factory of modal dialogs and its
// table, the sub-dialog table, the base page's printer information and its
// form-text check, the layout page's link and the favourites page's "show
// first" choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/propsheet.h"
#include "ui/core/settingsfiles.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/pages.h"
#include "ui/framework/tests/test_model.h"

namespace {

using Log = std::vector<std::string>;
using UIProc::CPsDlgObj;
using UIProc::IComCtrl;

// A control of the type its code names; it records the binding it is given.
class PageCtrl : public IComCtrl, public UIProc::ILinkedBinding, public UIProc::ICheckBox, public UIProc::IButton {
public:
    // The code packs both facts of a control: the upper 16 bits are its type, the lower 16 its id.
    // For example 0x000527D9 gives type 5 and id 10201. The log stays the fixture's; the control
    // only appends to it.
    PageCtrl(DWORD code, Log* log) : type_(int(code >> 16)), id_(WORD(code)), log_(log) {}
    // Only the low word counts, so a packed code with the type in its upper half matches as well
    // as the bare id.
    int IsCtrlId(DWORD id) override { return WORD(id) == id_; }
    WORD GetCtrlId() override { return id_; }
    int BindItem() override { return 1; }
    // A control whose code carries no type (upper half 0) reports itself as a static, so callers
    // never see type 0.
    int GetCtrlType() override { return type_ != 0 ? type_ : UIProc::kCtrlStatic; }
    int Initialize() override { return 1; }
    int Terminate() override { return 1; }
    int Refresh(int) override { return 1; }
    int ApplyDefault() override { return 1; }
    int ShowValue() override { return 1; }
    int MapState(int s) override { return s; }
    DWORD GetCtrlValue() override { return 0; }
    int IsChanged() override { return 0; }
    int StoreValue(int) override { return 1; }
    int ShowAndEnable(int, BOOL) override { return 1; }
    // The receiver is written first and the source second, so the text in the log also fixes the
    // direction of the link, not just that there was one.
    int LinkSecondBinding(IComCtrl* source) override {
        log_->push_back(std::to_string(id_) + " linked to " + std::to_string(source->GetCtrlId()));
        return 1;
    }
    int OnClicked() override { return 1; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }

private:
    int type_;
    WORD id_;
    Log* log_;
};

// Fixture for the page and dialog tests. InstallFactory supplies recording controls, RunSheet
// plays a script against a real property sheet, and BidiCalls and Boxes report what happened
// meanwhile. The tests compare those reports with the sheet's result.
class Pages : public test_model::TestModel {
public:
    void SetUp() override {
        TestModel::SetUp();
        if (HasFatalFailure()) return;
    }
    // The factory keeps a pointer to this fixture, because each control it makes writes to log_.
    // It has to be installed before the sheet makes its pages; without it the pages get no control
    // objects.
    void InstallFactory() {
        UIProc::SetControlFactory([this](DWORD code, CPsDlgObj*) -> IComCtrl* { return new PageCtrl(code, &log_); });
    }
    // Runs a sheet of the pages with the script; the sheet's result.
    INT_PTR RunSheet(const std::vector<CPsDlgObj*>& pages, const std::string& script,
                     UIProc::CUIProcMgr* manager = nullptr) {
        // A test that builds its own manager must pass it here, since the cleanup after the sheet
        // searches that manager's window list for the pages.
        if (manager == nullptr) manager = manager_.get();
        // Input left over from an earlier sheet would otherwise be played into this one.
        zv::ClearInput();
        std::vector<zv::InputScript> scripts;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return the sheet's result.
        EXPECT_TRUE(zv::ParseInputScripts(script, &scripts, &error)) << error;
        // One text can hold several scripts: a "dialog 1254" line starts the section for a dialog
        // opened while the sheet runs.
        for (auto& s : scripts) zv::SetDialogInput(s);
        std::vector<HPROPSHEETPAGE> handles;
        for (CPsDlgObj* p : pages) handles.push_back(p->CreatePage());
        for (HPROPSHEETPAGE h : handles) EXPECT_NE(h, nullptr);
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof(h);
        h.pszCaption = u"Test";
        h.nPages = UINT(handles.size());
        h.phpage = handles.data();
        // Blocks until the sheet closes. The tests see 1 after OK and 0 after Cancel, and also 0
        // when the script runs out with the sheet still open.
        const INT_PTR result = PropertySheetW(&h);
        // Pages the sheet never showed did not delete themselves.
        for (CPsDlgObj* p : pages)
            if (IsRegistered(manager, p) && p->GetHwnd() == nullptr) delete p;
        return result;
    }
    // Compares addresses only and never looks into p, since a page that was shown has already
    // deleted itself. The cleanup must therefore ask this before it calls p->GetHwnd().
    static bool IsRegistered(UIProc::CUIProcMgr* manager, CPsDlgObj* p) {
        for (auto* e : *manager->GetWindowList())
            if (e == p) return true;
        return false;
    }
    // Leaves out "release", so that the expected lists hold only the requests a page makes of the
    // printer.
    std::vector<std::string> BidiCalls() {
        std::vector<std::string> out;
        for (const auto& c : bidi_test::Shared().calls)
            if (c != "release") out.push_back(c);
        return out;
    }
    // Taking the events empties the queue, so events of other kinds are dropped here too and a
    // second call finds only newer boxes.
    std::vector<zv::WindowEvent> Boxes() {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e);
        return out;
    }
    Log log_;
};

// What each template id does with the opener's parameter: keep it as a pointer, keep its low half,
// read two values through it, or ignore it. The second half of the test covers replacing a dialog
// class at run time.
TEST_F(Pages, CreateModalDialogByTemplate) {
    struct Case {
        WORD id;
        LPARAM parameter;
        bool extra;
        DWORD values[2];
    };
    // The row for 1242 passes this array's address as its parameter and expects both numbers, 0x11
    // and 0x22, in the dialog's extra state.
    static const DWORD pair[2] = {0x11, 0x22};
    // The upper half is filled on purpose. Templates 1218, 1219 and 1258 must keep only the low 32
    // bits, so the values are {5, 0}; a leaked 0x12345678 would fail the comparison.
    const LPARAM big = LPARAM(0x1234567800000005LL);
    const Case cases[] = {
        {1207, LPARAM(0xABC), true, {0, 1}},
        {1210, 9, false, {0, 0}},
        {1218, big, true, {5, 0}},
        {1219, big, true, {5, 0}},
        {1226, 9, false, {0, 0}},
        {1242, reinterpret_cast<LPARAM>(pair), true, {0x11, 0x22}},
        {1250, 9, false, {0, 0}},
        {1251, 9, false, {0, 0}},
        {1253, 9, false, {0, 0}},
        {1255, 9, false, {0, 0}},
        {1258, big, true, {5, 0}},
        {1260, 9, false, {0, 0}},
        {4242, 9, false, {0, 0}},
    };
    for (const Case& c : cases) {
        // These dialogs are never shown, so the caller has to delete them.
        std::unique_ptr<CPsDlgObj> made(UIProc::CreateModalDialog(manager_.get(), c.id, 3, c.parameter));
        ASSERT_NE(made, nullptr) << c.id;
        EXPECT_EQ(c.id, made->GetDialogTemplateID());
        EXPECT_EQ(3, made->SnapshotSlot());
        EXPECT_EQ(c.id == 1226, dynamic_cast<UIProc::CRkpCmdDlg*>(made.get()) != nullptr) << c.id;
        auto* plain = dynamic_cast<UIProc::CNormalDlg*>(made.get());
        // The row for 1226 has to pass this cast as well, so CRkpCmdDlg must also be a CNormalDlg.
        ASSERT_NE(plain, nullptr) << c.id;
        const auto& e = plain->ExtraState();
        EXPECT_EQ(c.extra, e.present) << c.id;
        EXPECT_EQ(c.values[0], e.values[0]) << c.id;
        EXPECT_EQ(c.values[1], e.values[1]) << c.id;
        if (c.id == 1207) {
            EXPECT_EQ(uintptr_t(0xABC), e.pointer);
            EXPECT_TRUE(e.text.empty());
        }
    }
    // A registered class replaces the plain dialog; removing it brings it back.
    LPARAM seen = 0;
    // The table is keyed by template id and outlives this block. The lambda refers to the local
    // seen, so the entry must be removed before the test ends.
    UIProc::RegisterModalDialogClass(1210, [&](UIProc::CUIProcMgr* m, WORD id, LONG slot, LPARAM p) {
        seen = p;
        return new UIProc::CRkpCmdDlg(m, id, slot);
    });
    std::unique_ptr<CPsDlgObj> registered(UIProc::CreateModalDialog(manager_.get(), 1210, 0, 77));
    EXPECT_NE(dynamic_cast<UIProc::CRkpCmdDlg*>(registered.get()), nullptr);
    EXPECT_EQ(77, seen);
    // A null class removes the entry for 1210.
    UIProc::RegisterModalDialogClass(1210, nullptr);
    std::unique_ptr<CPsDlgObj> plain(UIProc::CreateModalDialog(manager_.get(), 1210, 0, 77));
    EXPECT_EQ(dynamic_cast<UIProc::CRkpCmdDlg*>(plain.get()), nullptr);
    // A template without a dialog: DoModal shows nothing and answers 0.
    std::unique_ptr<CPsDlgObj> none(UIProc::CreateModalDialog(manager_.get(), 0, -1, 0));
    EXPECT_EQ(0, none->DoModal(nullptr));
}

// For each control, the dialog it opens without and with the variant flag; 0 means it opens none.
// Control 10005, for example, gives 1227 plainly and 1248 as the variant.
TEST_F(Pages, SubDialogTable) {
    struct Row {
        DWORD control;
        WORD plain, variant;
    };
    const Row rows[] = {
        {10003, 1229, 1229}, {10005, 1227, 1248}, {10006, 1214, 1214}, {10101, 1206, 1207}, {10132, 1209, 1209},
        {10133, 1208, 1208}, {10155, 1236, 1236}, {10165, 1246, 1246}, {10212, 1201, 1201}, {10217, 1203, 1203},
        {10231, 1228, 1228}, {10403, 1204, 1204}, {10408, 1205, 1205}, {10409, 1210, 1210}, {10410, 1217, 1217},
        {10411, 1222, 1222}, {10413, 1259, 1255}, {10414, 1259, 1256}, {10415, 1234, 1234}, {10601, 1218, 1218},
        {15824, 1218, 1218}, {10603, 1220, 1220}, {10605, 1221, 1221}, {10614, 1250, 1252}, {10615, 1253, 1253},
        {10710, 1247, 1247}, {15505, 1213, 1213}, {15822, 1219, 1219}, {15825, 1219, 1219}, {16618, 1237, 1237},
        {16621, 1237, 1237}, {16713, 1242, 1242}, {16788, 1242, 1242}, {16906, 1239, 1239}, {19002, 1260, 1260},
        {19323, 1260, 1260}, {19006, 1251, 1251}, {19021, 1258, 1258}, {19026, 1258, 1258}, {19402, 1257, 1257},
        {10004, 0, 0},       {0, 0, 0},          {65535, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.plain, UIProc::GetSubDialogID(manager_.get(), r.control, 0)) << r.control;
        EXPECT_EQ(r.variant, UIProc::GetSubDialogID(manager_.get(), r.control, 1)) << r.control;
    }
    // With a dialog 1226 among the templates, 10408's variant opens it.
    std::string text = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
    const size_t from = text.find("  <F a=\"1243\"");
    // The 7 is the length of the closing line, two blanks, four characters of tag and the line
    // break, so the copy ends with a whole line.
    const size_t to = text.find("  </F>\n", from) + 7;
    std::string copy = text.substr(from, to - from);
    // Both ids have four digits, so exactly the 8 characters of the attribute are exchanged and
    // the rest of the copied template stays as it was.
    copy.replace(copy.find("a=\"1243\""), 8, "a=\"1226\"");
    text.insert(from, copy);
    settings_test::WriteText(DriverFile("ZVP4500D.XML"), text);
    // A new manager, made after the file is written, so that it loads the templates with 1226
    // among them.
    UIProc::CUIProcMgr with1226(settings_test::kPrinter, printer_, 0, 0);
    ASSERT_EQ(with1226.Initialize(nullptr, 1), 1);
    EXPECT_EQ(1226, UIProc::GetSubDialogID(&with1226, 10408, 1));
    EXPECT_EQ(1205, UIProc::GetSubDialogID(&with1226, 10408, 0));
}

TEST_F(Pages, TheBasePageAsksForPrinterInformationOnceAtItsFirstActivation) {
    struct Case {
        const char* what;
        DWORD flags;        // added to the manager's
        WORD baseTemplate;  // 1000 has the status items 10015 and 10020
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"network or local port", 0, 1000, {"AutoAcquire"}},
        {"USB-memory port", UIProc::kMgrUsbMemoryPort, 1000, {"DiscardStoredStatus"}},
        {"no status items", 0, 1003, {}},
    };
    for (const Case& c : cases) {
        bidi_test::Shared().calls.clear();
        // Clears the port flag before adding the case's own, as the manager is shared and the USB
        // row would otherwise affect the row after it.
        manager_->SetFlags((manager_->Flags() & ~UIProc::kMgrUsbMemoryPort) | c.flags);
        auto* base = new UIProc::CBasePs(manager_.get(), nullptr, nullptr, c.baseTemplate);
        // The second page only gives the script somewhere to go, so that the base page is
        // activated twice.
        auto* other = new UIProc::CNormalPs(manager_.get(), nullptr, nullptr, 1004);
        // Shown, left, shown again: one request.
        EXPECT_EQ(1, RunSheet({base, other}, "page 2\npage 1\nclick 1\n")) << c.what;
        EXPECT_EQ(c.calls, BidiCalls()) << c.what;
        // The mask is 0 for a row that expects no calls, which makes the check pass whatever the
        // flag is. Only where a request was made must the flag have been cleared.
        EXPECT_EQ(0u, manager_->Flags() & UIProc::kMgrAcquireOnActivate & (c.calls.empty() ? 0 : ~0u)) << c.what;
    }
    // A base page that is never shown asks nothing (and sets no flag).
    bidi_test::Shared().calls.clear();
    // The last row may leave the flag set, so it is cleared here for the final check to mean
    // something.
    manager_->SetFlags(manager_->Flags() & ~UIProc::kMgrAcquireOnActivate);
    auto* other = new UIProc::CNormalPs(manager_.get(), nullptr, nullptr, 1004);
    auto* base = new UIProc::CBasePs(manager_.get(), nullptr, nullptr, 1000);
    EXPECT_EQ(1, RunSheet({other, base}, "click 1\n"));
    EXPECT_TRUE(BidiCalls().empty());
    EXPECT_EQ(0u, manager_->Flags() & UIProc::kMgrAcquireOnActivate);
}

// When the base page may be applied. With 511 at 1 and 822 set, the mode in 827 decides which
// texts count: a missing text brings a warning box, a present one the confirmation dialog 1254.
TEST_F(Pages, TheBasePagesFormTextCheck) {
    struct Case {
        const char* what;
        LANGID language;
        std::vector<std::pair<DWORD, DWORD>> set;
        std::vector<std::pair<DWORD, const char16_t*>> texts;
        const char* script;  // an answer before OK, the form dialog's section after it
        INT_PTR result;      // 1 applied, 0 kept open (the script ran out)
        bool box, dialog;
    };
    // Example: mode 1 with a text in 698 shows no box but opens 1254. Ending it with 1 keeps the
    // page open, so the script runs out and the result is 0; in the mode 3 row, ending it with 2
    // applies the page and gives 1.
    const Case cases[] = {
        {"no form", 0x409, {{511, 2}, {822, 1}}, {}, "", 1, false, false},
        {"no overlay 822", 0x409, {{511, 1}, {822, 0}}, {}, "", 1, false, false},
        {"mode 1, empty texts, Yes keeps", 0x409, {{511, 1}, {822, 1}, {827, 1}}, {}, "answer box yes\n", 0, true,
         false},
        {"mode 1, empty texts, No applies", 0x409, {{511, 1}, {822, 1}, {827, 1}}, {}, "answer box no\n", 1, true,
         false},
        {"mode 1 needs 632 or 698", 0x409, {{511, 1}, {822, 1}, {827, 1}}, {{633, u"x"}}, "answer box no\n", 1,
         true, false},
        {"mode 1 with 698, dialog OK keeps", 0x409, {{511, 1}, {822, 1}, {827, 1}}, {{698, u"form"}},
         "dialog 1254\nend 1\n", 0, false, true},
        {"mode 3 with 699, dialog Cancel applies", 0x409, {{511, 1}, {822, 1}, {827, 3}}, {{699, u"form"}},
         "dialog 1254\nend 2\n", 1, false, true},
        {"mode 5 never passes", 0x409, {{511, 1}, {822, 1}, {827, 5}}, {{632, u"form"}}, "answer box no\n", 1, true,
         false},
        // A Japanese model asks the overlay-form library; the sample
        // installs none, so the page applies.
        {"Japanese without the library", 0x411, {{511, 1}, {822, 1}, {827, 1}}, {}, "", 1, false, false},
    };
    std::u16string warning;
    manager_->Resources().GetString(UIProc::kFormTextMissingMessage, &warning);
    for (const Case& c : cases) {
        manager_->LogPrinter().wLangID = c.language;
        // All rows share one manager, so the texts of the previous row are emptied before this row
        // sets its own.
        for (DWORD f : {632u, 698u, 633u, 699u}) ASSERT_EQ(1, UIProc::SetFunctionString(manager_.get(), f, u""));
        for (auto [f, item] : c.set) Set(f, item);
        for (auto [f, t] : c.texts) ASSERT_EQ(1, UIProc::SetFunctionString(manager_.get(), f, t));
        zv::TakeWindowEvents();
        auto* base = new UIProc::CBasePs(manager_.get(), nullptr, nullptr, 1000);
        bool dialogRan = false;
        // Notes the confirmation dialog when a scripted step is played in it. The observer refers
        // to the local dialogRan and is therefore removed right after the sheet.
        zv::SetInputObserver([&](HWND dialog, const zv::InputStep&) {
            if (zv::DialogTemplateId(dialog) == UIProc::kFormConfirmDialog) dialogRan = true;
        });
        std::string script = c.script;
        const size_t dialog = script.find("dialog");
        // OK goes after the answer, which must be waiting when the box appears, but before the
        // dialog's section. So "answer box no" is followed by "click 1", while "dialog 1254" is
        // preceded by it.
        script.insert(dialog == std::string::npos ? script.size() : dialog, "click 1\n");
        EXPECT_EQ(c.result, RunSheet({base}, script)) << c.what;
        zv::SetInputObserver(nullptr);
        EXPECT_EQ(c.dialog, dialogRan) << c.what;
        const auto boxes = Boxes();
        EXPECT_EQ(c.box ? 1u : 0u, boxes.size()) << c.what;
        if (!boxes.empty()) {
            EXPECT_EQ(warning, boxes[0].text);
            EXPECT_EQ(UINT(MB_ICONWARNING | MB_YESNO), boxes[0].style);
        }
    }
}

TEST_F(Pages, AJapaneseModelAsksTheOverlayFormLibrary) {
    std::error_code ec;
    // Must come before the managers are made, as they find the library among the driver's files.
    // Without an overwrite option the copy fails if the file already exists.
    std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
    ASSERT_FALSE(ec) << ec.message();
    struct Case {
        const char* answer;  // ZV_PANE5_CONFIRM
        DWORD f511;
        INT_PTR result;
    };
    // Answer "0" refuses and keeps the page open, "1" lets it apply. In the third row 511 is 2,
    // meaning no form, so the page applies in spite of the "0".
    const Case cases[] = {{"0", 1, 0}, {"1", 1, 1}, {"0", 2, 1}};
    for (const Case& c : cases) {
        setenv("ZV_PANE5_CONFIRM", c.answer, 1);
        // Made anew for each row, after the answer is set in the environment.
        UIProc::CUIProcMgr manager(settings_test::kPrinter, printer_, 0, 0);
        ASSERT_EQ(manager.Initialize(nullptr, 1), 1);
        ASSERT_NE(manager.FormLibrary(), nullptr);
        manager.LogPrinter().wLangID = 0x411;
        ASSERT_EQ(1, manager.Core()->SelectItemById(511, c.f511, 0, 0));
        auto* base = new UIProc::CBasePs(&manager, nullptr, nullptr, 1000);
        // The refusing page stays; the script runs out and the sheet ends as Cancel.
        EXPECT_EQ(c.result, RunSheet({base}, "click 1\n", &manager)) << c.answer << " " << c.f511;
    }
    // The environment belongs to the whole process, so later tests would see the answer too.
    unsetenv("ZV_PANE5_CONFIRM");
}

TEST_F(Pages, TheLayoutPageLinksItsControls) {
    InstallFactory();
    // The first entry describes the page itself and the empty last one ends the table, since
    // SetControlTable gets a pointer without a length.
    const std::vector<ControlTableEntry> withBoth = {{1001, 0, 0, 0, 0, 0, 0},
                                                     {UIProc::kLayoutPreview, 0, 0, 0, 0, 1, UIProc::kCtrlButton},
                                                     {UIProc::kLayoutChoice, 0, 0, 0, 0, 1, UIProc::kCtrlCombo},
                                                     {}};
    const std::vector<ControlTableEntry> previewOnly = {{1001, 0, 0, 0, 0, 0, 0},
                                                        {UIProc::kLayoutPreview, 0, 0, 0, 0, 1, UIProc::kCtrlButton},
                                                        {}};
    for (const auto* table : {&withBoth, &previewOnly}) {
        log_.clear();
        auto* layout = new UIProc::CLayoutPs(manager_.get(), nullptr, nullptr, 1001);
        layout->SetControlTable(table->data());
        EXPECT_EQ(1, RunSheet({layout}, "click 1\n"));
        // With only one of the two controls present there is nothing to link, and the page must
        // still open and apply.
        EXPECT_EQ(table == &withBoth ? Log{"10201 linked to 10203"} : Log{}, log_);
    }
}

TEST_F(Pages, TheFavouritesPageStoresShowFirst) {
    WCHAR user[257] = {};
    // In: the room in characters, 256 for the name and one for the terminating null.
    DWORD size = 257;
    ASSERT_TRUE(GetUserNameW(user, &size));
    // Worked out by hand: the install name of the sample's INI, the user, the
    // printer.
    const std::u16string key = std::u16string(settings_test::kModelKey) + u"\\FavoriteData\\" + user + u"\\ZV-P4500";
    std::u16string built;
    ASSERT_EQ(1, UIProc::GetFavoriteDataKey(manager_.get(), &built));
    EXPECT_EQ(key, built);
    // The settings store's "FAVORITELIST" file of the printer, named by the
    // driver's spooler name, is the same key on the sample (installed under
    // its install name); the DEVMODE conversion's favourite read builds its
    // key with the same builder from the same two names.
    const std::u16string driver = manager_->DriverInfo()->pName;
    EXPECT_EQ(key, ZVFILE::CAUDFFile(u"ZV-P4500", driver.c_str()).KeyPath());
    EXPECT_EQ(key, UIProc::GetFavoriteDataKey(driver, user, u"ZV-P4500"));
    // Reads the stored choice: -1 if there is no value, -2 if it is not four bytes long, else the
    // number, lowest byte first. Bytes 01 00 00 00 give 1. Keeping -1 apart from 0 shows whether
    // the page wrote at all.
    auto stored = [&]() -> int {
        std::vector<uint8_t> data;
        DWORD type = 0;
        if (!StoreGet(key, UIProc::kShowFirstValue, &data, &type)) return -1;
        EXPECT_EQ(DWORD(REG_DWORD), type);
        EXPECT_EQ(4u, data.size());
        return data.size() == 4 ? int(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24) : -2;
    };
    // Without control objects the page has no control 10702: nothing stored.
    EXPECT_EQ(1, RunSheet({new UIProc::CFavoritePs(manager_.get(), nullptr, nullptr, 1008)}, "click 10702\nclick 1\n"));
    EXPECT_EQ(-1, stored());
    InstallFactory();
    EXPECT_EQ(1, RunSheet({new UIProc::CFavoritePs(manager_.get(), nullptr, nullptr, 1008)}, "click 10702\nclick 1\n"));
    EXPECT_EQ(1, stored());
    // No click on 10702 this time, yet the stored 1 becomes 0: applying the page writes the choice
    // even when the user did not touch it.
    EXPECT_EQ(1, RunSheet({new UIProc::CFavoritePs(manager_.get(), nullptr, nullptr, 1008)}, "click 1\n"));
    EXPECT_EQ(0, stored());
    // Cancelled: nothing applied, nothing stored.
    EXPECT_EQ(0, RunSheet({new UIProc::CFavoritePs(manager_.get(), nullptr, nullptr, 1008)}, "click 10702\nclick 2\n"));
    // The same click followed by OK stored 1 above, so the 0 still found here shows that Cancel
    // wrote nothing.
    EXPECT_EQ(0, stored());
}

}  // namespace
