// The dialog object: its binding to the window, the routing of every message
// to the dialog's slots and to its controls (recording test controls from a
// test factory), the page protocol, and, on the installed sample printer,
// pages, modal runs with their snapshot, the defaults, the dialog's
// functions and the inspection menu with its information box.
#include <gtest/gtest.h>

#include <stdexcept>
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
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

using UIProc::CPsDlgObj;
using UIProc::IComCtrl;
using Log = std::vector<std::string>;

// Indexed by the control type code, so the array order must follow the codes: 5 gives "radio", 7
// gives "text". Code 0 and anything above 11 fall back to "?", which keeps a wrong spec from
// reading past the array.
const char* TypeName(int type) {
    static const char* names[] = {"?",    "button", "spin", "slider", "check",  "radio",
                                  "combo", "text",  "list", "icon",   "static", "listview"};
    return type >= 1 && type <= 11 ? names[type] : "?";
}

// What the factory makes for the n-th code it is asked for.
struct RouteSpec {
    // The type code, 1 to 11 as in TypeName; 0 makes the factory throw instead of creating a
    // control.
    int type;
    WORD id;
    WORD spin = 0;     // a spin text's up-down control
    int measure = 0;   // the measure flag
    char tag = 0;      // tells two controls of one type and id apart
};

// A control that records every call the dialog makes on it.
class TestCtrl : public IComCtrl,
                 public UIProc::IMeasureItem,
                 public UIProc::IButton,
                 public UIProc::ISlider,
                 public UIProc::ICheckBox,
                 public UIProc::IRadio,
                 public UIProc::ICombo,
                 public UIProc::ITextArea,
                 public UIProc::IIcon,
                 public UIProc::IStatic,
                 public UIProc::IText,
                 public UIProc::ISpin {
public:
    // The control keeps bare pointers to its owner and to the log. The destructor still writes to
    // the log, so the log has to outlive the dialog that deletes the control; the tests declare it
    // first.
    TestCtrl(const RouteSpec& spec, CPsDlgObj* owner, Log* log) : spec_(spec), owner_(owner), log_(log) {}
    ~TestCtrl() override { Note("deleted"); }

    // Compares only the low word, so a bare id and a code with the kind in the high word both
    // match: (5 << 16) | 200 has the low word 200.
    int IsCtrlId(DWORD id) override { return WORD(id) == spec_.id; }
    WORD GetCtrlId() override { return spec_.id; }
    int BindItem() override { return 1; }
    int GetCtrlType() override { return spec_.type; }
    // Asks the owner for its initialising flag at the moment of the call, which lets a test see
    // that the flag is set while WM_INITDIALOG is running and not merely before or after it.
    int Initialize() override { return Note(owner_->IsInitializing() ? "Initialize(initialising)" : "Initialize"); }
    int Terminate() override { return Note("Terminate"); }
    int Refresh(int flag) override { return Note("Refresh " + std::to_string(flag)); }
    int ApplyDefault() override { return Note("ApplyDefault"); }
    int ShowValue() override { return 1; }
    int MapState(int state) override { return state; }
    DWORD GetCtrlValue() override { return 0; }
    int IsChanged() override { return 1; }
    int StoreValue(int) override { return 1; }
    int ShowAndEnable(int, BOOL) override { return 1; }
    int GetMeasureFlag() override { return spec_.measure; }
    int MeasureItem(WPARAM, LPARAM) override { return Note("MeasureItem"); }
    int Draw(DRAWITEMSTRUCT* item) override {
        return Note("Draw " + std::to_string(item != nullptr ? item->CtlID : 0));
    }
    // Records which control holds the focus when the click arrives, or 0 for none. This shows
    // whether the dialog moved the focus before it called the control, an order that the plain
    // call record would not reveal.
    int OnClicked() override {
        HWND focus = GetFocus();
        return Note("OnClicked focus=" + std::to_string(focus != nullptr ? GetDlgCtrlID(focus) : 0));
    }
    int OnScroll() override { return Note("OnScroll"); }
    int OnSelChange() override { return Note("OnSelChange"); }
    // Adds the text of the control's window, cut to 63 characters, so a test can see what was in
    // an edit when it was notified. Nothing is added when the dialog has no window for the id or
    // the text is empty, so an empty edit 106 logs just "text 106 OnNotify 512".
    int OnNotify(WORD code) override {
        std::string line = "OnNotify " + std::to_string(code);
        if (HWND w = GetDlgItem(owner_->GetHwnd(), spec_.id)) {
            WCHAR text[64] = {};
            GetWindowTextW(w, text, 64);
            if (text[0] != 0) line += " '" + zv::ToUtf8(text) + "'";
        }
        return Note(line);
    }
    int OnChange() override { return Note("OnChange"); }
    WORD GetSpinId() override { return spec_.spin; }

private:
    // Builds lines such as "button 101a Refresh 3": type name, id, optional tag, then the call.
    // The expected logs compare these strings exactly, so a change of format has to be made in
    // them too. It returns 1, which the recording methods pass on as their answer to the dialog.
    int Note(const std::string& what) {
        std::string line = std::string(TypeName(spec_.type)) + " " + std::to_string(spec_.id);
        if (spec_.tag) line += spec_.tag;
        log_->push_back(line + " " + what);
        return 1;
    }
    RouteSpec spec_;
    CPsDlgObj* owner_;
    Log* log_;
};

// Installs a factory of test controls for the specs, in order; a spec of
// type 0 throws.
struct RouteFactory {
    // The lambda holds this object's address, so the object must stay where it was built while the
    // factory is installed. The constructor parameters carry the same names as the members and the
    // specs parameter has been moved from, hence the explicit this-> inside the lambda.
    RouteFactory(std::vector<RouteSpec> specs, Log* log) : specs(std::move(specs)), log(log) {
        UIProc::SetControlFactory([this](DWORD code, CPsDlgObj* owner) -> IComCtrl* {
            // The code is recorded before anything can fail, so codes also counts requests that
            // end in a null result or an exception.
            codes.push_back(code);
            if (next >= this->specs.size()) return nullptr;
            // The position advances before the type is looked at, so a throwing spec is used up as
            // well. Specs are matched to requests by order alone; the code asked for is not
            // compared with the spec.
            const RouteSpec& s = this->specs[next++];
            if (s.type == 0) throw std::runtime_error("factory failure");
            return new TestCtrl(s, owner, this->log);
        });
    }
    // The factory is global and its lambda refers to this object. Removing it here keeps later
    // tests from calling into a destroyed object and lets a test without a RouteFactory run with
    // no controls.
    ~RouteFactory() { UIProc::SetControlFactory(nullptr); }
    std::vector<RouteSpec> specs;
    Log* log;
    size_t next = 0;
    std::vector<DWORD> codes;
};

// A dialog class as the pages and dialogs derive it: its InitDialog makes
// the controls.
class TestDialog : public CPsDlgObj {
public:
    // The form for a modal dialog, with no sheet and no callback; the next constructor is the form
    // for a page. A null deleted counter means that the test does not count destructions.
    TestDialog(UIProc::CUIProcMgr* manager, WORD id, Log* log, int* deleted)
        : CPsDlgObj(manager, id, -1), log_(log), deleted_(deleted) {}
    TestDialog(UIProc::CUIProcMgr* manager, PFNCOMPROPSHEET callback, HANDLE sheet, WORD id, Log* log, int* deleted)
        : CPsDlgObj(manager, callback, sheet, id), log_(log), deleted_(deleted) {}
    ~TestDialog() override {
        if (deleted_ != nullptr) ++*deleted_;
    }
    int InitDialog() override {
        CPsDlgObj::InitDialog();
        log_->push_back("InitDialog");
        // The result is ignored, so the window still comes up when there is no table or no
        // factory. The log line goes in first and therefore stands ahead of whatever the controls
        // record later.
        CreateControls();
        return 1;
    }
    int OnDestroyDialog() override {
        log_->push_back("OnDestroyDialog");
        return 7;
    }

private:
    Log* log_;
    int* deleted_;
};

// A control table: the dialog's own entry first, then one create-flagged
// entry per spec (kind = the type code), then the end.
std::vector<ControlTableEntry> TableFor(WORD dialogId, const std::vector<RouteSpec>& specs) {
    // The dialog receives only the address of the first entry, without a length, so the all-zero
    // entry added last is what marks the end. Spec {5, 200} becomes an entry with id 200, create
    // flag 1 and kind 5, from which the factory code (5 << 16) | 200 = 327880 is formed.
    std::vector<ControlTableEntry> table{{dialogId, 0, 7000, 7001, 0, 0, 0}};
    for (const RouteSpec& s : specs) table.push_back({s.id, 0, 0, 0, 0, 1, DWORD(s.type)});
    table.push_back({});
    return table;
}

// The test template: an OK button, two edits, an up-down control, a track
// bar and an empty area (dialog units; fixed metrics, 6 x 11 base units).
std::vector<BYTE> TestTemplate() {
    zv_window_test::TemplateWriter w;
    w.Header(DS_SETFONT | WS_POPUP, 6, 0, 0, 200, 120, u"Routing");
    // The values 0x80, 0x81 and 0x82 are the predefined dialog class codes for button, edit and
    // static; the up-down control and the track bar have none and are given by class name. Only
    // the ids 101 and 106 to 110 have windows, so a spec with another id is a control without a
    // window.
    w.Item(WS_TABSTOP, 4, 4, 40, 14, 101, 0x80, u"", u"OK");
    w.Item(WS_TABSTOP | WS_BORDER, 4, 24, 60, 12, 106, 0x81, u"", u"");
    w.Item(WS_TABSTOP | WS_BORDER, 4, 40, 40, 12, 107, 0x81, u"", u"");
    w.Item(0, 44, 40, 10, 12, 108, 0, u"msctls_updown32", u"");
    w.Item(0, 4, 60, 100, 14, 109, 0, u"msctls_trackbar32", u"");
    w.Item(0, 120, 4, 60, 12, 110, 0x82, u"", u"Label");
    return w.Bytes();
}

struct Recorded {
    HANDLE sheet;
    UINT function;
    LPARAM a, b;
};
// Shared by the whole program, so the fixture empties it before each test; otherwise calls from an
// earlier test would be counted.
std::vector<Recorded> g_callbacks;
// When set, callback calls are also written into the test's own log, which puts them in one
// sequence with the control calls. It points to a local object of a test and has to go back to
// null before that object dies.
Log* g_callbackLog = nullptr;
LONG_PTR RecordingCallback(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
    g_callbacks.push_back({sheet, function, a, b});
    if (g_callbackLog != nullptr) g_callbackLog->push_back("callback " + std::to_string(function));
    // Both answers are nonzero. Adding a page gets a value of its own, which can be told apart
    // from the plain 1 of the other functions.
    return function == CPSFUNC_ADD_PROPSHEETPAGEW ? 0x5150 : 1;
}

class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed metrics make the dialog unit conversion independent of the fonts on the machine.
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        g_callbacks.clear();
    }
    // Makes the dialog window over the object (a modal dialog's procedure, or
    // a page's with its page description).
    HWND Make(CPsDlgObj* dialog, bool page = false) {
        // Kept in a member because a test creates a second window from the same bytes after this
        // call. The window gets its WM_INITDIALOG during creation, so InitDialog has already run
        // when Make returns.
        bytes_ = TestTemplate();
        if (!page)
            return zv::CreateDialogFromBytes(nullptr, bytes_.data(), bytes_.size(), nullptr, UIProc::ModalDlgProc,
                                             UIProc::DialogParam(dialog));
        psp_ = PROPSHEETPAGEW{};
        psp_.dwSize = sizeof psp_;
        // A page procedure is handed the page description, not the object, in the lParam of
        // WM_INITDIALOG; the object's address therefore travels one level deeper, in the
        // description's own lParam.
        psp_.lParam = UIProc::DialogParam(dialog);
        return zv::CreateDialogFromBytes(nullptr, bytes_.data(), bytes_.size(), nullptr, UIProc::PageDlgProc,
                                         reinterpret_cast<LPARAM>(&psp_));
    }
    std::vector<BYTE> bytes_;
    PROPSHEETPAGEW psp_{};
};

}  // namespace

TEST_F(Routing, EveryMessageReachesItsSlotAndControl) {
    Log log;
    // Table order differs from type order on purpose: the routing goes by
    // the groups, and within a group by table order.
    const std::vector<RouteSpec> specs = {
        {5, 200}, {4, 200}, {1, 200}, {8, 200}, {6, 200}, {2, 200}, {7, 200},  // every group
        {5, 201}, {4, 201}, {5, 202}, {8, 203}, {2, 204},                      // groups missing
        {2, 205}, {7, 205},                                                    // text before spin
        {1, 101, 0, 0, 'a'}, {1, 101, 0, 0, 'b'},                              // first one wins
        {7, 106}, {2, 107, 108}, {3, 108}, {3, 109},                           // edits and scrolls
        {10, 310}, {6, 310}, {9, 310}, {8, 310}, {1, 310}, {3, 310}, {2, 310},  // draw order
        {10, 311}, {6, 311}, {9, 311}, {8, 311}, {1, 311}, {3, 311},
        {10, 312}, {6, 312}, {9, 312}, {8, 312}, {1, 312},
        {10, 313}, {6, 313}, {9, 313}, {8, 313},
        {10, 314}, {6, 314}, {9, 314},
        {10, 315}, {6, 315},
        {10, 316},
        {1, 320}, {8, 320, 0, 1}, {8, 321},                                    // measure flag
    };
    RouteFactory factory(specs, &log);
    const std::vector<ControlTableEntry> table = TableFor(1300, specs);
    TestDialog dialog(nullptr, 1300, &log, nullptr);
    dialog.SetControlTable(table.data());
    HWND h = Make(&dialog);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(dialog.Controls().size(), specs.size());
    ASSERT_EQ(factory.codes.size(), specs.size());
    // Checks the first request only: the first spec is the radio button {5, 200}, although buttons
    // come first in the routing.
    EXPECT_EQ(factory.codes[0], (5u << 16) | 200u) << "kind << 16 | control id";
    // WM_INITDIALOG: InitDialog, then every control's Initialize in routing
    // order with the initialising flag set.
    ASSERT_GE(log.size(), specs.size() + 1);
    EXPECT_EQ(log[0], "InitDialog");
    EXPECT_EQ(log[1], "button 200 Initialize(initialising)");
    EXPECT_EQ(log[specs.size()], "static 316 Initialize(initialising)");
    EXPECT_EQ(dialog.IsInitializing(), 0);
    log.clear();

    HWND edit = GetDlgItem(h, 106);
    // Id 108 fits two controls: the slider {3, 108} by its own id and the spin text {2, 107, 108}
    // through GetSpinId. The scroll row expects the spin text to win.
    HWND updown = GetDlgItem(h, 108);
    HWND track = GetDlgItem(h, 109);
    // One structure serves all draw rows; its CtlID is set per row, so the number after "Draw"
    // proves that the control received this very structure.
    DRAWITEMSTRUCT draw{};
    struct Row {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        Log expected;
    };
    // The high word of a command's wParam is the notification code: 0 is a click, 1 a selection
    // change, 0x300 (768) an edit change, and 0x200 (512) an edit losing the focus. Each draw id
    // from 310 to 316 has one group fewer than the one before, so the rows peel off the draw order
    // step by step. Id 320 also has a button, but without the measure flag, so the list gets the
    // message.
    const Row rows[] = {
        {"click: button group first", WM_COMMAND, MAKEWPARAM(200, 0), 0, 1, {"button 200 OnClicked focus=106"}},
        {"click: check boxes before radios", WM_COMMAND, MAKEWPARAM(201, 0), 0, 1, {"check 201 OnClicked focus=106"}},
        {"click: radio", WM_COMMAND, MAKEWPARAM(202, 0), 0, 1, {"radio 202 OnClicked focus=106"}},
        {"click: the button takes the focus first (the edit losing it commits); the first of two wins",
         WM_COMMAND, MAKEWPARAM(101, 0), 0, 1, {"text 106 OnNotify 512", "button 101a OnClicked focus=101"}},
        {"selection: combo before list", WM_COMMAND, MAKEWPARAM(200, 1), 0, 1, {"combo 200 OnSelChange"}},
        {"selection: list", WM_COMMAND, MAKEWPARAM(203, 1), 0, 1, {"list 203 OnSelChange"}},
        {"change: text before spin", WM_COMMAND, MAKEWPARAM(205, 0x300), 0, 1, {"text 205 OnChange"}},
        {"change: spin", WM_COMMAND, MAKEWPARAM(204, 0x300), 0, 1, {"spin 204 OnChange"}},
        {"other: combo first", WM_COMMAND, MAKEWPARAM(200, 0x200), 0, 1, {"combo 200 OnNotify 512"}},
        {"other: text before spin", WM_COMMAND, MAKEWPARAM(205, 0x100), 0, 1, {"text 205 OnNotify 256"}},
        {"other: spin", WM_COMMAND, MAKEWPARAM(204, 0x200), 0, 1, {"spin 204 OnNotify 512"}},
        {"command for an id without a control", WM_COMMAND, MAKEWPARAM(999, 0), 0, 0, {}},
        {"selection for an id without a list", WM_COMMAND, MAKEWPARAM(201, 1), 0, 0, {}},
        {"up-down: the spin text with that buddy before sliders", WM_VSCROLL, 0, LPARAM(updown), 1,
         {"spin 107 OnScroll"}},
        {"track bar: the slider", WM_HSCROLL, 0, LPARAM(track), 1, {"slider 109 OnScroll"}},
        {"scroll from a window without a control", WM_HSCROLL, 0, LPARAM(edit), 0, {}},
        {"draw: spin texts first", WM_DRAWITEM, 310, LPARAM(&draw), 1, {"spin 310 Draw 310"}},
        {"draw: sliders", WM_DRAWITEM, 311, LPARAM(&draw), 1, {"slider 311 Draw 311"}},
        {"draw: buttons", WM_DRAWITEM, 312, LPARAM(&draw), 1, {"button 312 Draw 312"}},
        {"draw: lists", WM_DRAWITEM, 313, LPARAM(&draw), 1, {"list 313 Draw 313"}},
        {"draw: icons", WM_DRAWITEM, 314, LPARAM(&draw), 1, {"icon 314 Draw 314"}},
        {"draw: combos", WM_DRAWITEM, 315, LPARAM(&draw), 1, {"combo 315 Draw 315"}},
        {"draw: statics", WM_DRAWITEM, 316, LPARAM(&draw), 1, {"static 316 Draw 316"}},
        {"measure: only a control with the flag", WM_MEASUREITEM, 320, 0, 1, {"list 320 MeasureItem"}},
        {"measure: no control with the flag", WM_MEASUREITEM, 321, 0, 0, {}},
        {"any other message", WM_USER + 1, 0, 0, 0, {}},
    };
    for (const Row& row : rows) {
        // Puts the focus back on the edit, since the click on 101 leaves it on the button. This
        // comes before the clear because the focus change itself can produce log lines.
        SetFocus(edit);
        log.clear();
        draw.CtlID = UINT(row.wParam);
        EXPECT_EQ(UIProc::DispatchDlgMessage(h, row.msg, row.wParam, row.lParam, 0), row.result) << row.what;
        EXPECT_EQ(log, row.expected) << row.what;
    }

    // The page notifications of a modal dialog: set-active refreshes every
    // control, apply does nothing but answer 1, the others answer 1; help
    // without a manager answers 0.
    struct NotifyRow {
        UINT code;
        LRESULT result;
        size_t lines;
    };
    // The line count is what separates the codes: only set-active touches the controls, with one
    // Refresh each. The last code is one the dialog has no meaning for, and it gets the same 1 as
    // the known ones.
    const NotifyRow notes[] = {{PSN_SETACTIVE, 1, specs.size()}, {PSN_KILLACTIVE, 1, 0}, {PSN_APPLY, 1, 0},
                               {PSN_QUERYCANCEL, 1, 0},          {PSN_HELP, 0, 0},       {UINT(-1234), 1, 0}};
    for (const NotifyRow& n : notes) {
        log.clear();
        NMHDR header{h, 0, n.code};
        EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_NOTIFY, 0, LPARAM(&header), 0), n.result) << int(n.code);
        EXPECT_EQ(log.size(), n.lines) << int(n.code);
        for (const std::string& line : log) EXPECT_NE(line.find("Refresh 1"), std::string::npos) << line;
    }
    // WM_HELP and WM_CONTEXTMENU without a manager show nothing.
    EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_HELP, 0, 0, 0), 0);
    // Drops the events gathered so far, so that the check after the context menu message sees only
    // what that message caused. The message is answered with 1 even though no menu appears.
    zv::TakeWindowEvents();
    EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_CONTEXTMENU, WPARAM(h), MAKELPARAM(20, 20), 0), 1);
    EXPECT_TRUE(zv::TakeWindowEvents().empty());

    // WM_DESTROY: every control's Terminate in routing order, then
    // OnDestroyDialog; a modal dialog's object stays its creator's.
    log.clear();
    DestroyWindow(h);
    // The exact count shows that each control is terminated once and that no control is deleted by
    // the window's destruction, which would add "deleted" lines.
    ASSERT_EQ(log.size(), specs.size() + 1);
    EXPECT_EQ(log[0], "button 200 Terminate");
    EXPECT_EQ(log.back(), "OnDestroyDialog");
    EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

TEST_F(Routing, WindowIsBoundThroughTheProperty) {
    Log log;
    int deleted = 0;
    auto* dialog = new TestDialog(nullptr, 1300, &log, &deleted);
    HWND h = Make(dialog);
    ASSERT_NE(h, nullptr);
    // The property holds the CWndBase address as an untyped pointer. The cast to that base is
    // needed because the address of a base part may differ from that of the whole object.
    EXPECT_EQ(GetPropW(h, UIProc::kCppClassProperty), static_cast<UIProc::CWndBase*>(dialog));
    EXPECT_EQ(dialog->GetHwnd(), h);
    EXPECT_EQ(dialog->IsDialog(), 1);
    EXPECT_EQ(dialog->IsPage(), 0);
    EXPECT_EQ(log, Log{"InitDialog"}) << "no factory: no controls, the window alone";
    EXPECT_EQ(dialog->CreateControls(), 0) << "no control table";
    // A window without the property: no object, 0 for a dialog window.
    HWND other = zv::CreateDialogFromBytes(nullptr, bytes_.data(), bytes_.size(), nullptr, UIProc::ModalDlgProc, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetPropW(other, UIProc::kCppClassProperty), nullptr);
    EXPECT_EQ(UIProc::DispatchDlgMessage(other, WM_COMMAND, MAKEWPARAM(101, 0), 0, 0), 0);
    DestroyWindow(other);
    DestroyWindow(h);
    EXPECT_EQ(dialog->GetHwnd(), nullptr);
    EXPECT_EQ(deleted, 0) << "a modal dialog's object belongs to its creator";
    delete dialog;
    EXPECT_EQ(deleted, 1);

    // A plain window is bound from its creation parameter; without a dialog
    // procedure the object passes every message to DefWindowProcW.
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        return UIProc::DispatchDlgMessage(w, m, wp, lp, 0);
    };
    wc.lpszClassName = u"ZvDlgObjPlainTest";
    RegisterClassW(&wc);
    TestDialog plain(nullptr, 1300, &log, nullptr);
    // The creation parameter is an untyped pointer, so it has to be the CWndBase address already;
    // the receiving side has no way to adjust a TestDialog address.
    HWND p = CreateWindowExW(0, u"ZvDlgObjPlainTest", u"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             static_cast<UIProc::CWndBase*>(&plain));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPropW(p, UIProc::kCppClassProperty), static_cast<UIProc::CWndBase*>(&plain));
    EXPECT_EQ(plain.GetHwnd(), p);
    EXPECT_EQ(plain.IsDialog(), 0);
    log.clear();
    // Had this been routed, TestDialog::InitDialog would have left an "InitDialog" line in the log
    // just cleared.
    SendMessageW(p, WM_INITDIALOG, 0, 0);
    EXPECT_TRUE(log.empty()) << "not routed: the window has no dialog procedure";
    DestroyWindow(p);
    EXPECT_EQ(plain.GetHwnd(), nullptr);

    // A page: bound from the lParam of its page description, and deleted
    // once when its window goes.
    auto* page = new TestDialog(nullptr, nullptr, nullptr, 1300, &log, &deleted);
    EXPECT_EQ(page->Applied(), 1) << "a page starts applied";
    h = Make(page, /*page=*/true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetPropW(h, UIProc::kCppClassProperty), static_cast<UIProc::CWndBase*>(page));
    EXPECT_EQ(page->IsPage(), 1);
    EXPECT_EQ(page->Applied(), 0) << "cleared by the page's WM_INITDIALOG";
    DestroyWindow(h);
    EXPECT_EQ(deleted, 2);
}

TEST_F(Routing, ApplyCommitsTheFocusedEditBeforeTellingTheSheet) {
    Log log;
    g_callbackLog = &log;
    const std::vector<RouteSpec> specs = {{7, 106}, {1, 101}, {6, 200}};
    RouteFactory factory(specs, &log);
    const std::vector<ControlTableEntry> table = TableFor(1300, specs);
    auto* page = new TestDialog(nullptr, RecordingCallback, HANDLE(0x77), 1300, &log, nullptr);
    page->SetControlTable(table.data());
    HWND h = Make(page, true);
    ASSERT_NE(h, nullptr);
    HWND edit = GetDlgItem(h, 106);
    SetFocus(edit);
    SetWindowTextW(edit, u"abc");  // still focused: not committed yet
    // A marker that differs from PSNRET_NOERROR, which is 0. Without it, a message result that was
    // never written could look like a correct one.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 99);
    // Removes the lines from initialisation, the focus change and the new text, leaving only what
    // the apply notification causes.
    log.clear();
    NMHDR header{h, 0, PSN_APPLY};
    // The last argument is 1 here, where the window is a page; the calls for modal dialogs and the
    // plain window pass 0.
    EXPECT_EQ(UIProc::DispatchDlgMessage(h, WM_NOTIFY, 0, LPARAM(&header), 1), 1);
    // The combo comes before the text although the table lists it last, since the groups decide
    // the order. The button adds no line.
    EXPECT_EQ(log, (Log{"combo 200 OnNotify 512", "text 106 OnNotify 512 'abc'", "callback 9"}))
        << "every control gets the kill-focus notification before the sheet hears of the result";
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0].sheet, HANDLE(0x77));
    EXPECT_EQ(g_callbacks[0].b, CPSUI_OK);
    EXPECT_EQ(GetWindowLongPtrW(h, DWLP_MSGRESULT), PSNRET_NOERROR);
    EXPECT_EQ(page->Applied(), 1);
    // Reset while the log still exists, and before the window goes, so that callbacks during its
    // destruction add nothing to it.
    g_callbackLog = nullptr;
    DestroyWindow(h);
}

TEST_F(Routing, AThrowingFactoryLeavesNoControl) {
    Log log;
    const std::vector<RouteSpec> specs = {{7, 106}, {1, 101}, {0, 102}, {6, 200}};
    RouteFactory factory(specs, &log);
    const std::vector<ControlTableEntry> table = TableFor(1300, specs);
    TestDialog dialog(nullptr, 1300, &log, nullptr);
    dialog.SetControlTable(table.data());
    log.clear();
    // Called directly, without a window. The third spec has type 0 and throws; the exception must
    // not leave CreateControls, which reports it as 0. The two controls made before it are deleted
    // in the order of their creation.
    EXPECT_EQ(dialog.CreateControls(), 0);
    EXPECT_TRUE(dialog.Controls().empty());
    EXPECT_EQ(log, (Log{"text 106 deleted", "button 101 deleted"})) << "the controls made so far are deleted";
    EXPECT_EQ(factory.codes.size(), 3u) << "the factory is not asked again after it threw";
}

TEST_F(Routing, FindRefreshAndSkip) {
    Log log;
    const std::vector<RouteSpec> specs = {{7, 106}, {1, 101, 0, 0, 'a'}, {1, 101, 0, 0, 'b'}, {6, 200}};
    RouteFactory factory(specs, &log);
    std::vector<ControlTableEntry> table = TableFor(1300, specs);
    // Inserted ahead of the closing all-zero entry; behind it, the entry would never be reached
    // and the test would prove nothing about the flag.
    table.insert(table.end() - 1, ControlTableEntry{150, 0, 0, 0, 0, 0, 6});  // no create flag: no control
    TestDialog dialog(nullptr, 1300, &log, nullptr);
    dialog.SetControlTable(table.data());
    ASSERT_EQ(dialog.CreateControls(), 1);
    EXPECT_EQ(factory.codes.size(), 4u) << "only create-flagged entries";
    EXPECT_EQ(dialog.FindControl(999), nullptr);
    log.clear();
    EXPECT_EQ(dialog.RefreshControl(101, 3), 1);
    // An id without a control also answers 1, so the result does not tell whether anything was
    // refreshed; the log does.
    EXPECT_EQ(dialog.RefreshControl(999, 3), 1);
    EXPECT_EQ(log, Log{"button 101a Refresh 3"});
    log.clear();
    // Skipping goes by id, so both buttons with id 101 are left out, not just the first one that a
    // lookup would find.
    const std::set<DWORD> skip{101};
    dialog.RefreshAll(2, &skip);
    EXPECT_EQ(log, (Log{"combo 200 Refresh 2", "text 106 Refresh 2"}));
    // Without a manager: no defaults to restore, no functions to find.
    EXPECT_EQ(dialog.RestoreDefaults(), 0);
    EXPECT_EQ(dialog.FindControlByFunctionID(200), nullptr);
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    EXPECT_EQ(dialog.CreatePage(), nullptr);
}
