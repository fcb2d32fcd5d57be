// The dialog object on the installed sample printer's UI process manager:
// pages handed to the sheet, modal runs with their snapshot, the tooltip
// texts, the defaults, the dialog's functions, the parent dialog, and the
// inspection menu with its information box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/tests/template_writer.h"
#include "ui/core/corefunction.h"
#include "ui/core/uicore.h"
#include "platform/window/htmlhelp.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/tooltip.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

using settings_test::kPrinter;
using settings_test::ReadText;
using UIProc::CPsDlgObj;
using UIProc::CUIProcMgr;
using UIProc::IComCtrl;
using Log = std::vector<std::string>;

// A recording control of one type (a spin text names its up-down control).
class SampleCtrl : public IComCtrl, public UIProc::IText, public UIProc::ISpin {
public:
    SampleCtrl(int type, WORD id, WORD spin, Log* log) : type_(type), id_(id), spin_(spin), log_(log) {}
    int IsCtrlId(DWORD id) override { return WORD(id) == id_; }
    WORD GetCtrlId() override { return id_; }
    int BindItem() override { return 1; }
    int GetCtrlType() override { return type_; }
    int Initialize() override { return 1; }
    int Terminate() override { return 1; }
    int Refresh(int) override { return Note("Refresh"); }
    int ApplyDefault() override { return Note("ApplyDefault"); }
    int ShowValue() override { return 1; }
    int MapState(int s) override { return s; }
    DWORD GetCtrlValue() override { return 0; }
    int IsChanged() override { return 1; }
    int StoreValue(int) override { return 1; }
    int ShowAndEnable(int, BOOL) override { return 1; }
    int OnChange() override { return 1; }
    int OnNotify(WORD code) override { return Note("OnNotify " + std::to_string(code)); }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int OnScroll() override { return 1; }
    WORD GetSpinId() override { return spin_; }

private:
    int Note(const std::string& what) {
        log_->push_back(std::to_string(id_) + " " + what);
        return 1;
    }
    int type_;
    WORD id_, spin_;
    Log* log_;
};

class SampleDlg : public CPsDlgObj {
public:
    using CPsDlgObj::CPsDlgObj;
    int InitDialog() override {
        CPsDlgObj::InitDialog();
        CreateControls();
        return 1;
    }
};

// Ids the sample's own templates do not bind.
constexpr WORD kSampleEdit = 4106, kSampleSpin = 4107, kSampleUpDown = 4108, kSampleTrack = 4109, kSampleList = 4110, kSampleButton = 4101;
constexpr WORD kSampleDialogId = 4300;

std::vector<BYTE> HandTemplate() {
    zv_window_test::TemplateWriter w;
    w.Header(DS_SETFONT | WS_POPUP, 6, 0, 0, 200, 120, u"Hand");
    w.Item(WS_TABSTOP, 4, 4, 40, 14, kSampleButton, 0x80, u"", u"Go");
    w.Item(WS_BORDER, 4, 24, 60, 12, kSampleEdit, 0x81, u"", u"");
    w.Item(WS_BORDER, 4, 40, 40, 12, kSampleSpin, 0x81, u"", u"");
    w.Item(0, 44, 40, 10, 12, kSampleUpDown, 0, u"msctls_updown32", u"");
    w.Item(0, 4, 60, 100, 14, kSampleTrack, 0, u"msctls_trackbar32", u"");
    w.Item(0, 120, 4, 60, 40, kSampleList, 0x83, u"", u"");
    return w.Bytes();
}

struct SheetCall {
    UINT function;
    LPARAM a, b;
    PROPSHEETPAGEW page;
};
std::vector<SheetCall> g_sheetCalls;
LONG_PTR SheetCallback(HANDLE, UINT function, LPARAM a, LPARAM b) {
    SheetCall c{function, a, b, {}};
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) c.page = *reinterpret_cast<const PROPSHEETPAGEW*>(a);
    g_sheetCalls.push_back(c);
    return function == CPSFUNC_ADD_PROPSHEETPAGEW ? 0x5150 : 1;
}
HPROPSHEETPAGE g_seamPage = reinterpret_cast<HPROPSHEETPAGE>(0x6160);
HPROPSHEETPAGE SeamCreate(const PROPSHEETPAGEW*) { return g_seamPage; }

class SampleDialog : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        InstallDialogData();
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        printer_ = OpenPrinterHandle();
        manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        g_sheetCalls.clear();
        zv::ClearInput();
        zv::TakeWindowEvents();
    }
    void TearDown() override {
        UIProc::SetControlFactory(nullptr);
        UIProc::SetCreatePageFunction(nullptr);
        zv::ClearInput();
        manager_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    // Binds the hand template's controls to functions (none of them is bound
    // by the sample).
    void Bind(const std::vector<std::pair<WORD, DWORD>>& bindings) {
        for (auto [control, function] : bindings) {
            ASSERT_EQ(manager_->PageData().GetControlData(control).functionId, 0u) << control;
            manager_->PageData().AddControlData(control, kSampleDialogId, function, 0);
        }
    }
    // A factory of recording controls: kind = type code.
    void InstallFactory(Log* log) {
        UIProc::SetControlFactory([log](DWORD code, CPsDlgObj*) -> IComCtrl* {
            const WORD id = WORD(code);
            const int type = int(code >> 16);
            return new SampleCtrl(type, id, type == UIProc::kCtrlSpinText ? kSampleUpDown : 0, log);
        });
    }
    UICore::CUICore* Core() { return manager_->Manager().Creator().XmlCore(); }

    HANDLE printer_ = nullptr;
    std::unique_ptr<CUIProcMgr> manager_;
};

}  // namespace

TEST_F(SampleDialog, PageHandedToTheSheetAndApplied) {
    Log log;
    InstallFactory(&log);
    auto* page = new SampleDlg(manager_.get(), SheetCallback, HANDLE(0x99), 1000);
    ASSERT_NE(page->ControlTable(), nullptr) << "from the manager's dialog-table cache";
    EXPECT_EQ(page->CreatePage(), reinterpret_cast<HPROPSHEETPAGE>(0x5150));
    ASSERT_EQ(g_sheetCalls.size(), 1u);
    const PROPSHEETPAGEW& psp = g_sheetCalls[0].page;
    EXPECT_EQ(psp.dwSize, 104u);
    EXPECT_EQ(psp.dwFlags, 33u);
    EXPECT_EQ(psp.pfnDlgProc, &UIProc::PageDlgProc);
    EXPECT_EQ(psp.lParam, UIProc::DialogParam(page));
    const std::vector<BYTE>* bytes = manager_->Templates().FindTemplate(1000);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(psp.pResource, bytes->data());
    // The sheet makes the page window, a child of its frame, from the
    // description it was given.
    const std::vector<BYTE> frameBytes = HandTemplate();
    HWND frame = zv::CreateDialogFromBytes(nullptr, frameBytes.data(), frameBytes.size(), nullptr,
                                           UIProc::ModalDlgProc, 0);
    ASSERT_NE(frame, nullptr);
    PROPSHEETPAGEW copy = psp;
    HWND h = CreateDialogIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(copy.pResource), frame,
                                        copy.pfnDlgProc, reinterpret_cast<LPARAM>(&copy));
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_FALSE(page->Controls().empty()) << "one control per create-flagged entry";
    EXPECT_EQ(page->Applied(), 0);
    g_sheetCalls.clear();
    NMHDR header{h, 0, PSN_APPLY};
    EXPECT_EQ(SendMessageW(h, WM_NOTIFY, 0, LPARAM(&header)), PSNRET_NOERROR);
    ASSERT_EQ(g_sheetCalls.size(), 1u);
    EXPECT_EQ(g_sheetCalls[0].function, CPSFUNC_SET_RESULT);
    EXPECT_EQ(g_sheetCalls[0].a, LPARAM(0x5150)) << "the handle the sheet gave";
    EXPECT_EQ(g_sheetCalls[0].b, CPSUI_OK);
    EXPECT_EQ(page->Applied(), 1);
    EXPECT_EQ(manager_->GetWindowList()->size(), 1u);
    DestroyWindow(h);  // the page deletes itself and leaves the window list
    EXPECT_TRUE(manager_->GetWindowList()->empty());
    DestroyWindow(frame);

    // Without a host callback the page goes to the window system's sheet
    // (a handle holding its description), or to an installed function.
    auto* plain = new SampleDlg(manager_.get(), nullptr, nullptr, 1000);
    HPROPSHEETPAGE own = plain->CreatePage();
    EXPECT_NE(own, nullptr);
    EXPECT_TRUE(DestroyPropertySheetPage(own));
    UIProc::SetCreatePageFunction(SeamCreate);
    EXPECT_EQ(plain->CreatePage(), g_seamPage);
    delete plain;
    SampleDlg missing(manager_.get(), SheetCallback, HANDLE(0x99), 4242);
    EXPECT_EQ(missing.CreatePage(), nullptr) << "no template";
}

TEST_F(SampleDialog, DoModalTakesItsSnapshotFirst) {
    UICore::CUICore* core = Core();
    ASSERT_NE(core, nullptr);
    // A function of two items or more whose current item the dialog changes
    // while it runs (after its first step), as its controls would.
    DWORD function = 0, before = 0, changed = 0;
    for (DWORD f = 1; f <= 1100 && function == 0; ++f) {
        UICore::CCoreFunction* fn = core->FindFunction(f);
        DWORD current = 0;
        if (fn == nullptr || fn->ItemList().size() < 2 || !core->GetCurrentItemId(f, &current)) continue;
        for (const UICore::CCoreItemInfo* item : fn->ItemList()) {
            LONG id = 0;
            if (!item->GetAttributeInt(nullptr, u"a", &id) || DWORD(id) == current) continue;
            DWORD now = 0;
            if (core->SelectItemById(f, DWORD(id), 0, 0) && core->GetCurrentItemId(f, &now) && now == DWORD(id)) {
                core->SelectItemById(f, current, 0, 0);
                function = f, before = current, changed = DWORD(id);
                break;
            }
        }
    }
    ASSERT_NE(function, 0u) << "the sample has a function whose current item can change";
    zv::SetInputObserver([&](HWND, const zv::InputStep& step) {
        if (step.op == zv::InputStep::Tick) core->SelectItemById(function, changed, 0, 0);
    });
    zv::InputStep tick;
    tick.op = zv::InputStep::Tick;
    auto end = [](int value) {
        zv::InputStep e;
        e.op = zv::InputStep::End;
        e.value = value;
        return e;
    };
    // How the dialog ends, what DoModal returns, and whether the change
    // stays. A script that runs out is ended by the window system as Cancel,
    // without the dialog's Cancel button; neither is an End step's result.
    struct Case {
        const char* name;
        std::vector<zv::InputStep> steps;
        bool input;
        INT_PTR result;
        bool kept;
    };
    const Case cases[] = {
        {"ended with OK", {tick, end(IDOK)}, true, IDOK, true},
        {"ended with Cancel", {tick, end(IDCANCEL)}, true, IDCANCEL, false},
        {"ended with a result of its own", {tick, end(7)}, true, 7, false},
        {"script ran out", {tick}, true, IDCANCEL, false},
        {"no input source: never shown", {}, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (LONG slot : {0, 1}) {
            // The opener's snapshot in the slot below stays its own.
            if (slot == 1) {
                ASSERT_EQ(core->SaveSnapshot(0), 1);
            }
            ASSERT_EQ(core->SelectItemById(function, before, 0, 0), 1);
            zv::ClearInput();
            if (c.input) {
                zv::InputScript script;
                script.templateId = 1238;
                script.steps = c.steps;
                zv::SetDialogInput(script);
            }
            SampleDlg modal(manager_.get(), 1238, slot);
            EXPECT_EQ(modal.DoModal(nullptr), c.result);
            DWORD now = 0;
            ASSERT_EQ(core->GetCurrentItemId(function, &now), 1);
            EXPECT_EQ(now, c.kept ? changed : before) << "slot " << slot;
            EXPECT_EQ(core->RestoreSnapshot(slot), 0) << "slot " << slot << " left behind";
            if (slot == 1) {
                EXPECT_EQ(core->DeleteSnapshot(0), 1) << "the opener's snapshot was dropped";
            }
        }
    }
    zv::SetInputObserver(nullptr);
    core->SelectItemById(function, before, 0, 0);
    {
        SampleDlg modal(manager_.get(), 4242, -1);
        EXPECT_EQ(modal.DoModal(nullptr), 0) << "no template";
    }
    // A manager without a UI core refuses a snapshot and shows nothing.
    CUIProcMgr bare(kPrinter, printer_, 0, 0);
    SampleDlg modal(&bare, 1238, 0);
    zv::TakeWindowEvents();
    EXPECT_EQ(modal.DoModal(nullptr), 0);
    EXPECT_TRUE(zv::TakeWindowEvents().empty());
}

TEST_F(SampleDialog, DefaultsFunctionsTooltipsAndParent) {
    Log log;
    InstallFactory(&log);
    Bind({{kSampleEdit, 200}, {kSampleUpDown, 600}, {kSampleTrack, 300}, {kSampleList, 901}});
    const std::vector<ControlTableEntry> table = {
        {kSampleDialogId, 0, 0, 0, 0, 0, 0},
        {kSampleButton, 0, 0, 0, 0, 1, UIProc::kCtrlButton},
        {kSampleEdit, 0, 0, 0, 1209, 1, UIProc::kCtrlText},
        {kSampleSpin, 0, 0, 0, 0, 1, UIProc::kCtrlSpinText},
        {kSampleTrack, 0, 0, 0, 0, 1, UIProc::kCtrlSlider},
        {kSampleList, 0, 0, 0, 0, 1, UIProc::kCtrlTextArea},
        {}};
    SampleDlg dialog(manager_.get(), kSampleDialogId, -1);
    dialog.SetControlTable(table.data());
    const std::vector<BYTE> bytes = HandTemplate();
    HWND h = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, UIProc::ModalDlgProc,
                                       UIProc::DialogParam(&dialog));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(dialog.Controls().size(), 5u);

    EXPECT_EQ(dialog.FindControlByFunctionID(300), dialog.FindControl(kSampleTrack));
    EXPECT_EQ(dialog.FindControlByFunctionID(4242), nullptr);

    // The changed functions first (901), then the others by function id
    // (200, 300, and 600 through the spin text's up-down control); the
    // unbound button has no default to restore.
    Core()->ClearChangedIds();
    ASSERT_EQ(Core()->SelectItemById(901, 2, 1, 0, 1), 1);
    log.clear();
    EXPECT_EQ(dialog.RestoreDefaults(), 1);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Log(log.begin(), log.begin() + 4),
              (Log{"4110 ApplyDefault", "4106 ApplyDefault", "4109 ApplyDefault", "4107 ApplyDefault"}));
    EXPECT_EQ(log.size(), 4u + 5u) << "then every control refreshed";

    // The dialog's functions: each once with its first control; function 0
    // and "bg" bit 0x2 left out; the filter asked.
    const std::vector<ControlTableEntry> functions = {
        {kSampleDialogId, 0, 0, 0, 0, 0, 0}, {kSampleButton, 0, 0, 0, 0, 1, 1}, {kSampleEdit, 0, 0, 0, 0, 1, 7},
        {kSampleTrack, 0, 0, 0, 0, 1, 3},  {kSampleUpDown, 0, 0, 0, 0, 0, 0}, {kSampleList, 0, 0, 0, 0, 1, 8},
        {kSampleEdit, 0, 0, 0, 0, 1, 7},   {}};
    std::vector<std::pair<DWORD, DWORD>> out{{1, 1}};
    UIProc::GatherDialogFunctions(manager_.get(), functions.data(), &manager_->PageData(), &out);
    EXPECT_EQ(out, (std::vector<std::pair<DWORD, DWORD>>{{200, kSampleEdit}, {300, kSampleTrack}, {901, kSampleList}}));
    ASSERT_NE(Core()->FindFunction(901), nullptr);
    Core()->FindFunction(901)->SetAttribute(nullptr, u"bg", u"0x3");
    UIProc::GatherDialogFunctions(manager_.get(), functions.data(), &manager_->PageData(), &out,
                                  [](DWORD f, DWORD) { return f != 300; });
    EXPECT_EQ(out, (std::vector<std::pair<DWORD, DWORD>>{{200, kSampleEdit}}));

    // The tooltip text of a tool named by its window.
    NMTTDISPINFOW info{};
    info.hdr = NMHDR{nullptr, UINT_PTR(GetDlgItem(h, kSampleEdit)), TTN_GETDISPINFOW};
    info.uFlags = TTF_IDISHWND;
    EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_NOTIFY, 0, LPARAM(&info), 0), 1);
    std::u16string expected;
    ASSERT_EQ(manager_->Resources().GetString(1209, &expected), 1);
    EXPECT_EQ(std::u16string(info.szText), expected);
    EXPECT_FALSE(expected.empty());

    // A modal dialog opened over this one finds it as its parent; a page
    // never has one.
    SampleDlg child(manager_.get(), kSampleDialogId, -1);
    HWND c = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), h, UIProc::ModalDlgProc,
                                       UIProc::DialogParam(&child));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(child.FindParentDlg(), &dialog);
    EXPECT_EQ(dialog.FindParentDlg(), nullptr) << "no parent window";
    DestroyWindow(c);
    DestroyWindow(h);
}

TEST_F(SampleDialog, InspectionMenuAndInformationBox) {
    Bind({{kSampleEdit, 200}, {kSampleSpin, 901}, {kSampleTrack, 300}, {kSampleList, 600}});
    manager_->SetUIMode(UIProc::kUIModeInspect);
    // Only the edit has a help id.
    const std::vector<ControlTableEntry> table = {{kSampleDialogId, 0, 0, 0, 0, 0, 0}, {kSampleEdit, 0, 5100, 5100, 0, 0, 7}, {}};
    SampleDlg dialog(manager_.get(), kSampleDialogId, -1);
    dialog.SetControlTable(table.data());
    const std::vector<BYTE> bytes = HandTemplate();
    HWND h = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, UIProc::ModalDlgProc,
                                       UIProc::DialogParam(&dialog));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(dialog.PopupMenu(), nullptr) << "made at WM_INITDIALOG in UI mode 2";
    ASSERT_EQ(Core()->SetItemAttribute(200, 5, u"h", u"m"), 1);  // Legal hidden

    auto inspect = [&](WORD control) {
        zv::TakeWindowEvents();
        zv::QueueMenuAnswer(1);  // "Information"
        zv::InputStep step;
        step.op = zv::InputStep::RightClick;
        step.control = control;
        EXPECT_TRUE(zv::PerformInputStep(h, step));
        return zv::TakeWindowEvents();
    };
    auto boxText = [](const std::vector<zv::WindowEvent>& events) {
        for (const zv::WindowEvent& e : events)
            if (e.kind == zv::WindowEvent::MessageBox) {
                EXPECT_EQ(e.caption, u"Information");
                EXPECT_EQ(e.style, MB_OK);
                return zv::ToUtf8(e.text);
            }
        return std::string("(no box)");
    };
    auto menuItems = [](const std::vector<zv::WindowEvent>& events) {
        for (const zv::WindowEvent& e : events)
            if (e.kind == zv::WindowEvent::Menu) return e.items;
        return std::vector<std::u16string>{};
    };

    // A control without help id and without function.
    std::vector<zv::WindowEvent> events = inspect(kSampleButton);
    EXPECT_EQ(menuItems(events), std::vector<std::u16string>{u"2 Information"});
    EXPECT_EQ(boxText(events), "Dialog ID = 4300\nControl ID = 4101\nFunction is not exist");

    // A choice: its items, the hidden one marked; the menu offers help too.
    events = inspect(kSampleEdit);
    EXPECT_EQ(menuItems(events), (std::vector<std::u16string>{u"2 Information", u"-", u"1 what's this"}));
    std::u16string a4, legal;
    manager_->Resources().GetString(1209, &a4);
    manager_->Resources().GetString(1205, &legal);
    const std::string choice = boxText(events);
    EXPECT_EQ(choice.rfind("Dialog ID = 4300\nControl ID = 4106\nFunction ID = 200\nFunction Type = SELECT\n\nItems:"
                           "\n 9 = " + zv::ToUtf8(a4) + "\n 1 = ",
                           0),
              0u)
        << choice;
    EXPECT_NE(choice.find("\n (Hide) 5 = " + zv::ToUtf8(legal) + "\n"), std::string::npos) << choice;

    // A multiple selection lists its items as well; a number and a text
    // none.
    EXPECT_EQ(boxText(inspect(kSampleSpin)).rfind(
                  "Dialog ID = 4300\nControl ID = 4107\nFunction ID = 901\nFunction Type = MULTI_SELECT\n\nItems:\n 1 = ", 0),
              0u);
    EXPECT_EQ(boxText(inspect(kSampleTrack)),
              "Dialog ID = 4300\nControl ID = 4109\nFunction ID = 300\nFunction Type = NUMERIC");
    EXPECT_EQ(boxText(inspect(kSampleList)), "Dialog ID = 4300\nControl ID = 4110\nFunction ID = 600\nFunction Type = STRING");

    // A dismissed menu shows nothing.
    zv::TakeWindowEvents();
    zv::InputStep step;
    step.op = zv::InputStep::RightClick;
    step.control = kSampleEdit;
    EXPECT_TRUE(zv::PerformInputStep(h, step));
    EXPECT_EQ(boxText(zv::TakeWindowEvents()), "(no box)");
    DestroyWindow(h);
    EXPECT_EQ(dialog.PopupMenu(), nullptr) << "destroyed with the window";
}

TEST_F(SampleDialog, HelpRequestsOfTheDialogAndItsControls) {
    // The dialog's own entry has help id 7000, the edit 5100, the button none.
    const std::vector<ControlTableEntry> table = {
        {kSampleDialogId, 0, 7000, 7000, 0, 0, 0}, {kSampleEdit, 0, 5100, 5100, 0, 0, 7}, {}};
    SampleDlg dialog(manager_.get(), kSampleDialogId, -1);
    dialog.SetControlTable(table.data());
    const std::vector<BYTE> bytes = HandTemplate();
    HWND h = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, UIProc::ModalDlgProc,
                                       UIProc::DialogParam(&dialog));
    ASSERT_NE(h, nullptr);
    auto step = [&](zv::InputStep::Op op, WORD control, int value = 0) {
        zv::InputStep s;
        s.op = op;
        s.control = control;
        s.value = value;
        EXPECT_TRUE(zv::PerformInputStep(h, s));
    };
    auto topics = [] {
        std::vector<std::string> out;
        for (const zv::WindowEvent& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::Help && e.style == HH_DISPLAY_TOPIC) {
                out.push_back(zv::ToUtf8(e.caption) + ">" + zv::ToUtf8(e.items.empty() ? u"" : e.items[0]));
            } else if (e.kind == zv::WindowEvent::Menu) {
                out.push_back("menu " + zv::ToUtf8(e.items.empty() ? u"" : e.items[0]));
            }
        return out;
    };
    zv::TakeWindowEvents();

    // F1 asks for the control under the cursor: a what's-this window.
    step(zv::InputStep::Hover, kSampleEdit);
    step(zv::InputStep::Key, kSampleEdit, VK_F1);
    EXPECT_EQ(topics(), std::vector<std::string>{"/html/05100.htm>ZVHelpType2"});
    step(zv::InputStep::Hover, kSampleButton);
    step(zv::InputStep::Key, kSampleButton, VK_F1);
    EXPECT_TRUE(topics().empty()) << "a control without help id";

    // The sheet's Help: the dialog's own topic in the topic window.
    NMHDR header{h, 0, PSN_HELP};
    EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_NOTIFY, 0, LPARAM(&header), 0), 1);
    EXPECT_EQ(topics(), std::vector<std::string>{"/html/07000.htm>ZVHelpType1"});

    // The context menu outside UI mode 2 offers the help menu, whose text
    // is UI string 50590; the sample has none, so nothing is shown.
    std::u16string menuText;
    EXPECT_EQ(manager_->Resources().GetString(50590, &menuText), 0);
    zv::QueueMenuAnswer(1);
    step(zv::InputStep::RightClick, kSampleEdit);
    EXPECT_TRUE(topics().empty());
    zv::ClearAnswers();

    // The tooltips were attached at WM_INITDIALOG and go with the window.
    EXPECT_EQ(UIProc::ToolTipAttachments(GetCurrentThreadId()), 1);
    DestroyWindow(h);
    EXPECT_EQ(UIProc::ToolTipAttachments(GetCurrentThreadId()), 0);
}
