// The dialog fixture of the settings-control tests: the status page of the
// sample model made from its dialog-template XML through the dialog object,
// its control table walked by the factory, driven headless.  The installed
// copy of the model carries the test-only functions and controls the cases
// need (see EditModel).
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "platform/base/dialog_results.h"
#include "platform/gdi/gdi.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/propsheet.h"
#include "ui/controls/button.h"
#include "ui/controls/numerictext.h"
#include "ui/controls/slider.h"
#include "ui/controls/spintext.h"
#include "ui/controls/factory.h"
#include "ui/controls/icon.h"
#include "ui/controls/label.h"
#include "ui/controls/listview.h"
#include "ui/controls/uidata.h"
#include "ui/core/uicore.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/tests/recording_bidi.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace controls_test {


using settings_test::kPrinter;
using UIProc::CComCtrl;
using UIProc::CUIProcMgr;

constexpr WORD kPage = 1000;
constexpr WORD kPaper = 10101;        // the paper-size control (function 200)
constexpr WORD kCollate = 10123;      // the collate control (function 502)
constexpr WORD kFollower = 12001;     // a generic label following it
constexpr WORD kMultiLabel = 12006;   // a label of the multi-select function 595
constexpr WORD kShownLabel = 10407;   // a label of function 200
constexpr WORD kHiddenLabel = 10400;  // a label of the hidden function 232

// The two languages' placement of a dialog-template element: position,
// size and the element's further attributes.
inline std::string Placement(int x, int y, int w, int h, const char* more) {
    const std::string p = "H=\"" + std::to_string(x) + "\" V=\"" + std::to_string(y) + "\" U=\"" + std::to_string(w) +
                          "\" f=\"" + std::to_string(h) + "\"" + more;
    return "<h a=\"0x409\" " + p + "/><h a=\"0x407\" " + p + "/>";
}

// The steps a modal dialog of the template plays, ended with 5 when the
// dialog is still open after them.
inline void ScriptModal(WORD templateId, std::vector<zv::InputStep> steps) {
    zv::InputStep end;
    end.op = zv::InputStep::End;
    end.value = 5;
    steps.push_back(end);
    zv::InputScript s;
    s.templateId = templateId;
    s.steps = std::move(steps);
    zv::ClearInput();
    zv::SetDialogInput(s);
    zv::TakeWindowEvents();
}

// One step of a dialog script.
inline zv::InputStep ScriptStep(zv::InputStep::Op op, int control, std::u16string text = {}, int value = 0) {
    zv::InputStep s;
    s.op = op;
    s.control = control;
    s.text = std::move(text);
    s.value = value;
    return s;
}

inline void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A choice control of the test: the item it stands for is set by the test,
// stored through the binding like every choice of the dialog.
class TestChoice : public CComCtrl, public UIProc::ICombo {
public:
    using CComCtrl::CComCtrl;
    int GetCtrlType() override { return type; }
    int Initialize() override { return Refresh(1); }
    int ShowValue() override {
        DWORD v = 0;
        if (Binding() != nullptr && Binding()->Core() != nullptr) Binding()->Core()->GetCurrentItemId(Binding()->FunctionId(), &v);
        value = v;
        ++shown;
        return 1;
    }
    DWORD GetCtrlValue() override { return value; }
    int StoreValue(int propagate) override {
        ++stores;
        return Binding() != nullptr ? Binding()->SelectItemById(value, propagate) : 0;
    }
    int OnSelChange() override { return OnValueChanged(1); }
    int OnNotify(WORD) override { return 0; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int type = UIProc::kCtrlCombo;
    DWORD value = 0;
    int shown = 0;
    int stores = 0;
};

// The sheet around a page: counts PSM_CHANGED and the page it names.
inline int g_changed = 0;
inline WPARAM g_changedPage = 0;
inline LRESULT SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == PSM_CHANGED) {
        ++g_changed;
        g_changedPage = wParam;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A property page that makes its controls as the sheet's pages do.
class TestPage : public UIProc::CPsDlgObj {
public:
    TestPage(CUIProcMgr* manager, WORD id) : CPsDlgObj(manager, nullptr, nullptr, id) {}
    int InitDialog() override {
        CPsDlgObj::InitDialog();
        CreateControls();
        return 1;
    }
};

// A radio button of the test: it stands for the item value of its binding
// record, as every radio button does.
class TestRadio : public CComCtrl, public UIProc::IRadio {
public:
    using CComCtrl::CComCtrl;
    int GetCtrlType() override { return UIProc::kCtrlRadio; }
    int Initialize() override { return Refresh(1); }
    int StoreValue(int propagate) override {
        return Binding() != nullptr ? Binding()->SelectItemById(GetCtrlValue(), propagate) : 0;
    }
    int OnClicked() override { return OnValueChanged(1); }
};

// The value controls of the test page: ids and the functions they show.
constexpr WORD kUserName = 17410;    // 600, CUserJobText
constexpr WORD kPassword = 17407;    // 602, CPasswordText
constexpr WORD kPlainEdit = 12020;   // no control object
constexpr WORD kTextEdit = 12021;    // 601, generic CText, multiline
constexpr WORD kCheck = 10119;       // 581, items 1-3, 3 current
constexpr WORD kColourCombo = 10235; // 801
constexpr WORD kNumberCombo = 11116; // 588, a number function
constexpr WORD kMultiList = 16749;   // 595, multi-select
constexpr WORD kChoiceSlider = 10112;  // 589, five items of which two hidden
constexpr WORD kNumberSlider = 17101;  // 309, with the angle edit as buddy
constexpr WORD kAngleEdit = 12022;   // 309, a numeric edit linked to the slider
constexpr WORD kSpinEdit = 12023;    // 307, a spin edit with its up-down
constexpr WORD kUpDown = 12024;
constexpr WORD kGenericSpin = 12025; // 308, generic kind 2: no up-down

// A spin edit that names its up-down control, as the spin edits of the
// product do.
class TestSpin : public UIProc::CSpinText {
public:
    TestSpin(UIProc::CPsDlgObj* owner, int id, WORD upDown) : CSpinText(owner, id, upDown) {}
};

// An edit that takes its range from a track bar of its dialog, as the angle
// edits do; it counts its own stores.
class TestAngle : public UIProc::CNumericText {
public:
    using CNumericText::CNumericText;
    int Initialize() override {
        AttachSlider(dynamic_cast<UIProc::CSlider*>(owner_->FindControl(kNumberSlider)));
        return CNumericText::Initialize();
    }
    int StoreValue(int propagate) override {
        ++stores;
        return CNumericText::StoreValue(propagate);
    }
    int stores = 0;
};

class Controls : public install_test::InstallTest {
public:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        InstallDialogData();
        EditModel();
        if (HasFatalFailure()) return;
        unsetenv("ZV_PAPER_SIZE");
        printer_ = OpenPrinterHandle();
        bidi_ = std::make_unique<bidi_test::Install>();
        if (!ownManager_) MakeManager();
        if (HasFatalFailure()) return;
        zv::ClearInput();
        zv::ClearAnswers();
        zv::TakeWindowEvents();
        // The paper-size control is a test choice; every other id goes to
        // the factory.
        UIProc::SetControlFactory([this](DWORD code, UIProc::CPsDlgObj* owner) -> UIProc::IComCtrl* {
            if (code == kPaper || code == kCollate) {
                auto* c = new TestChoice(owner, int(code));
                c->BindItem();
                (code == kPaper ? choice_ : collate_) = c;
                return c;
            }
            if (code == kSpinEdit) {
                auto* c = new TestSpin(owner, kSpinEdit, kUpDown);
                c->BindItem();
                return c;
            }
            if (code == kAngleEdit) {
                auto* c = new TestAngle(owner, kAngleEdit);
                c->BindItem();
                return c;
            }
            if (code == 10128 || code == 10131) {
                auto* r = new TestRadio(owner, int(code));
                r->BindItem();
                return r;
            }
            UIProc::IComCtrl* c = UIProc::CreateSettingsControl(code, owner);
            if (c != nullptr) ++made_;
            return c;
        });
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (frame_ != nullptr) DestroyWindow(frame_);
        dialog_.reset();
        UIProc::SetControlFactory(nullptr);
        zv::ClearInput();
        zv::ClearAnswers();
        manager_.reset();
        bidi_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    // The UI manager of the installed printer (the page's controls bind to
    // it), made anew.
    void MakeManager() {
        manager_.reset();
        manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        bidi_test::Shared().manager = manager_.get();
        ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        ASSERT_NE(Xml(), nullptr);
        ASSERT_EQ(S(5004), u"This setting has consequences:");
    }

    void EditModel() {
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // Warnings on Legal (one holds while collating is on, one does not)
        // and on Executive (an empty text).
        Replace(c, "<E a=\"5\" j=\"1205\"", "<E a=\"5\" j=\"1205\" q=\"0\"");
        Replace(c, "dm=\"NorthAmericaLegal\"/>",
                "dm=\"NorthAmericaLegal\"><R><M><C><E b=\"502\" a=\"1\"/></C><y a=\"7001\"/></M>"
                "<M><C><E b=\"502\" a=\"2\"/></C><y a=\"7002\"/></M></R></E>");
        Replace(c, "dm=\"NorthAmericaExecutive\"/>",
                "dm=\"NorthAmericaExecutive\"><R><M><y a=\"7999\"/></M><M><y a=\"7002\"/></M></R></E>");
        // A5 is refused with the installed memory (221 gives no way), with a
        // full message.
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"200\" a=\"11\"/><E b=\"221\" a=\"2\"/><M><q a=\"2001\"/><y a=\"7003\"/><r a=\"16\"/>"
                "<s a=\"1\"/></M></l>");
        // The images of the test's image controls, keyed by control id,
        // beside the sample's own.
        Replace(c, "<F a=\"998\" n=\"0\" h=\"m\">",
                "<F a=\"998\" n=\"0\" h=\"m\"><E a=\"12002\" x=\"2270\" cg=\"2271\"/>"
                "<E a=\"12003\" x=\"2450\"/><E a=\"12004\" x=\"2270\"/>");
        // A multi-select function over three on/off functions.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"595\" n=\"1\" h=\"m\"><E a=\"1\" A=\"l\" g=\"596\"/><E a=\"2\" g=\"597\"/>"
                "<E a=\"3\" g=\"579\"/></F>\n"
                "    <F a=\"596\" n=\"0\" h=\"m\"><E a=\"1\" e=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"597\" n=\"0\" h=\"m\"><E a=\"1\" e=\"2\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"579\" n=\"0\" h=\"m\"><E a=\"1\" e=\"3\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        // Greyscale is hidden by the model.
        Replace(c, "<E a=\"1\" j=\"8011\"", "<E a=\"1\" h=\"m\" j=\"8011\"");
        // A hidden on/off function.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"590\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\"/><E a=\"2\"/></F>\n    <F a=\"232\" n=\"0\" h=\"m\">");
        // Collating is tried before it is stored; turning it off is refused
        // with the installed memory, and carries a warning that the trial
        // must never show.
        // (The trial bit in place of the sample's restore mark.)
        Replace(c, "<F a=\"502\" n=\"0\" j=\"5020\" bg=\"0x1\">", "<F a=\"502\" n=\"0\" j=\"5020\" bg=\"4\">");
        Replace(c, "<E a=\"2\" j=\"5025\" dm=\"Uncollated\"/>",
                "<E a=\"2\" j=\"5025\" dm=\"Uncollated\"><R><M><y a=\"7001\"/></M></R></E>");
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"502\" a=\"2\"/><E b=\"221\" a=\"2\"/><M><q a=\"2001\"/><y a=\"7002\"/>"
                "<r a=\"48\"/><s a=\"0\"/></M></l>");
        // The functions of the value controls.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"581\" n=\"0\"><E a=\"1\"/><E a=\"2\"/><E a=\"3\" A=\"l\"/></F>\n"
                "    <F a=\"588\" n=\"2\"><E a=\"0\" A=\"l\"><x s=\"5\" ak=\"3\">4</x></E></F>\n"
                "    <F a=\"589\" n=\"0\"><E a=\"1\" j=\"8001\"/><E a=\"2\" h=\"m\" j=\"8002\"/><E a=\"3\" A=\"l\" "
                "j=\"8011\"/><E a=\"4\" h=\"m\" j=\"8012\"/><E a=\"5\" j=\"8001\" X=\"2\" v=\"3\"/></F>\n"
                "    <F a=\"307\" n=\"2\"><E a=\"0\" A=\"l\"><x s=\"-20\" ak=\"20\">3</x></E></F>\n"
                "    <F a=\"308\" n=\"2\"><E a=\"0\" A=\"l\"><x s=\"5\" ak=\"50\">10</x></E></F>\n"
                "    <F a=\"309\" n=\"2\"><E a=\"0\" A=\"l\" X=\"5\"><x s=\"1\" ak=\"101\">50</x></E></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));

        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        auto label = [](WORD id, const char* extra) {
            return "    <E a=\"" + std::to_string(id) + "\" n=\"130\" O=\"0x50020000\" " + extra +
                   " bk=\"l\"><h a=\"0x409\" H=\"200\" V=\"7\" U=\"40\" f=\"8\" T=\"#1200\"/>"
                   "<h a=\"0x407\" H=\"200\" V=\"7\" U=\"40\" f=\"8\" T=\"#1200\"/></E>\n";
        };
        auto image = [](WORD id, int kind, const char* style) {
            return "    <E a=\"" + std::to_string(id) + "\" n=\"130\" O=\"" + style + "\" cc=\"" + std::to_string(kind) +
                   "\" bk=\"l\"><h a=\"0x409\" H=\"200\" V=\"30\" U=\"20\" f=\"20\"/>"
                   "<h a=\"0x407\" H=\"200\" V=\"30\" U=\"20\" f=\"20\"/></E>\n";
        };
        const std::string anchor = "    <E a=\"10004\" n=\"128\"";
        Replace(d, anchor,
                image(12002, 10, "0x5000000D") + image(12003, 9, "0x50000003") + image(12004, 10, "0x5000000D") +
                    image(12005, 10, "0x5000000D") + anchor);
        Replace(d, anchor,
                label(kFollower, "cc=\"8\" b=\"0\"") + label(kMultiLabel, "cc=\"8\" b=\"595\"") + label(kShownLabel, "b=\"200\"") +
                    label(kHiddenLabel, "b=\"232\"") + anchor);
        auto control = [](WORD id, int cls, const char* style, const std::string& extra, int x, int y, int w, int h) {
            const std::string at = "H=\"" + std::to_string(x) + "\" V=\"" + std::to_string(y) + "\" U=\"" +
                                   std::to_string(w) + "\" f=\"" + std::to_string(h) + "\"";
            return "    <E a=\"" + std::to_string(id) + "\" n=\"" + std::to_string(cls) + "\" O=\"" + style + "\" " + extra +
                   "><h a=\"0x409\" " + at + "/><h a=\"0x407\" " + at + "/></E>\n";
        };
        const char* edit = "0x50810080";
        Replace(d, anchor,
                control(kUserName, 129, edit, "b=\"600\" bk=\"l\"", 7, 165, 60, 12) +
                    control(kPassword, 129, edit, "b=\"602\" bk=\"l\"", 70, 165, 60, 12) +
                    control(kPlainEdit, 129, edit, "", 140, 165, 60, 12) +
                    control(kTextEdit, 129, "0x50811084", "cc=\"5\" b=\"601\" bk=\"l\"", 7, 180, 60, 24) +
                    control(kCheck, 128, "0x50010003", "b=\"581\" bk=\"l\"", 70, 180, 60, 10) +
                    control(kColourCombo, 133, "0x50210003", "b=\"801\" bk=\"l\"", 140, 180, 60, 60) +
                    control(kNumberCombo, 133, "0x50210003", "b=\"588\" bk=\"l\"", 200, 180, 40, 60) +
                    control(kMultiList, 131, "0x50A10009", "b=\"595\" bk=\"l\"", 200, 120, 45, 40) +
                    control(kChoiceSlider, 141, "0x50010000", "b=\"589\" bk=\"l\"", 7, 140, 60, 14) +
                    control(kNumberSlider, 141, "0x50010000", "b=\"309\" bk=\"l\"", 70, 140, 60, 14) +
                    control(kAngleEdit, 129, edit, "b=\"309\" bk=\"l\"", 135, 140, 25, 12) +
                    control(kSpinEdit, 129, edit, "b=\"307\" bk=\"l\"", 165, 140, 20, 12) +
                    control(kUpDown, 134, "0x50000024", "", 185, 140, 8, 12) +
                    control(kGenericSpin, 129, edit, "cc=\"2\" b=\"308\" bk=\"l\"", 205, 165, 25, 12) + anchor);
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);

        std::string u = settings_test::ReadText(DriverFile("ZVP4500U.XML"));
        Replace(u, "  <f a=\"1000\">\n",
                "  <f a=\"1000\">\n    <F a=\"" + std::to_string(kFollower) + "\" n=\"0\"><E a=\"" +
                    std::to_string(kPaper) + "\" n=\"0\"/></F>\n");
        settings_test::WriteText(DriverFile("ZVP4500U.XML"), u);
    }

    UICore::CUICore* Xml() { return manager_->Manager().Creator().XmlCore(); }
    DWORD Value(DWORD f) { return UIProc::GetFunctionValue(manager_->Core(), f); }
    void Set(DWORD f, DWORD item) { ASSERT_EQ(Xml()->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    std::u16string S(DWORD id) { return StringOf(*manager_, id); }
    static std::u16string StringOf(CUIProcMgr& manager, DWORD id) {
        std::u16string t;
        manager.Resources().GetString(id, &t);
        return t;
    }

    // Opens the page as a dialog of its own, as the dialog object makes it,
    // or as a property page in a sheet.
    void Open(bool page = false) {
        if (page)
            dialog_.reset(new TestPage(manager_.get(), kPage));
        else
            dialog_ = std::make_unique<UIProc::CNormalDlg>(manager_.get(), kPage, -1);
        dialog_->SetControlTable(UIProc::FindDialogResource(kPage, manager_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), kPage, &bytes, &size));
        // A page's template makes a child window: it gets a frame of its own.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = SheetProc;
            wc.lpszClassName = u"controls_test_sheet";
            registered = RegisterClassW(&wc) != 0;
        }
        frame_ = CreateWindowExW(0, u"controls_test_sheet", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        psp_ = PROPSHEETPAGEW{};
        psp_.dwSize = sizeof psp_;
        psp_.lParam = UIProc::DialogParam(dialog_.get());
        window_ = page ? zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::PageDlgProc,
                                                   reinterpret_cast<LPARAM>(&psp_))
                       : zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::ModalDlgProc,
                                                   UIProc::DialogParam(dialog_.get()));
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(choice_, nullptr);
    }
    HWND Item(int id) { return GetDlgItem(window_, id); }
    // Shown by its own style (the test's frame stays hidden).
    bool Shown(int id) { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

    // Closes the dialog opened by Open (as a dialog of its own).
    void Close() {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        dialog_.reset();
        if (frame_ != nullptr) DestroyWindow(frame_);
        frame_ = nullptr;
        choice_ = nullptr;
        collate_ = nullptr;
    }
    template <class T>
    T* Find(WORD id) {
        return dynamic_cast<T*>(dialog_->FindControl(id));
    }
    // What a person does: types into an edit, leaves it for another control.
    void Type(int id, const std::u16string& text) {
        zv::InputStep step;
        step.op = zv::InputStep::Type;
        step.control = id;
        step.text = text;
        ASSERT_TRUE(zv::PerformInputStep(window_, step)) << id;
    }
    void Leave(int id) {
        SetFocus(Item(id));
        SetFocus(Item(kPlainEdit));
    }
    std::u16string TextOf(int id) {
        WCHAR buffer[1024] = {};
        GetWindowTextW(Item(id), buffer, 1024);
        return buffer;
    }
    DWORD Caret(int id) {
        DWORD start = 0, end = 0;
        SendMessageW(Item(id), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        return end;
    }
    UICore::CCoreItemInfo* Item0(DWORD f) { return Xml()->FindItem(f, 0); }
    std::u16string StoredText(DWORD f) {
        const UICore::CCoreBaseInfo* y = Item0(f) != nullptr ? Item0(f)->FindChild(u"y") : nullptr;
        return y != nullptr ? y->Text() : std::u16string();
    }
    LONG Number(DWORD f) {
        LONG v = 0;
        return Item0(f) != nullptr && Item0(f)->GetXValue(&v) ? v : -99999;
    }

    // Set by a fixture that edits the installed model after this set-up and
    // then makes its UI manager itself (MakeManager, or one of its own):
    // no manager is made here, whose initialisation (the dialog templates,
    // the data manager and its form merge) would go unused.
    bool ownManager_ = false;
    HANDLE printer_ = nullptr;
    std::unique_ptr<bidi_test::Install> bidi_;
    std::unique_ptr<CUIProcMgr> manager_;
    std::unique_ptr<UIProc::CPsDlgObj> dialog_;
    PROPSHEETPAGEW psp_{};
    HWND window_ = nullptr;
    HWND frame_ = nullptr;
    TestChoice* choice_ = nullptr;
    TestChoice* collate_ = nullptr;
    int made_ = 0;
};

}  // namespace controls_test
