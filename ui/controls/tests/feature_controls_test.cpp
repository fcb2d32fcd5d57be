// The feature controls of the main pages, the photo-correction sample, the
// settings preview, the about, password and zoom controls and the
// orientation pictures, on a test dialog (1290) of the sample model that
// carries them with the functions they read; the sub-dialogs they open
// (1206, 1207, 1208, 1243) are played from the script queue.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/imagelist.h"
#include "platform/module/resource.h"
#include "ui/controls/aboutcontrols.h"
#include "ui/controls/featurecontrols.h"
#include "ui/controls/freesize.h"
#include "ui/controls/textformat.h"
#include "ui/controls/nexthidemsg.h"
#include "ui/controls/orientationpictures.h"
#include "ui/controls/photosample.h"
#include "ui/controls/previewimage.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/core/coreelements.h"

namespace controls_test {
namespace {

using zv::InputStep;
// SetUp writes this dialog into ZVP4500D.XML, just before dialog 1207. As its id is not below
// 1200, OpenDialog makes it without a frame window.
constexpr WORD kDialog = 1290;

// For a Click, value stays 0. An End step uses control 0 and carries the dialog's result in value,
// so Ending(2) closes a scripted dialog as Cancel would.
InputStep Step(InputStep::Op op, int control, int value = 0) {
    InputStep s;
    s.op = op;
    s.control = control;
    s.value = value;
    return s;
}
InputStep Ending(int result) { return Step(InputStep::End, 0, result); }
InputStep Press(int id) { return Step(InputStep::Click, id); }

// The scripts of several dialogs at once (ScriptModal keeps one).
void Scripts(const std::vector<std::pair<WORD, std::vector<InputStep>>>& list) {
    // Cleared once before the loop, so the new list replaces what an earlier step of the test left
    // queued instead of adding to it.
    zv::ClearInput();
    for (const auto& [id, steps] : list) {
        zv::InputScript s;
        s.templateId = id;
        s.steps = steps;
        zv::SetDialogInput(s);
    }
}

// Builds one control element of a dialog. extra is pasted in unchanged, so it must hold complete
// attributes, such as b="200", or be empty.
std::string Control(int id, int cls, const char* style, const std::string& extra, int x, int y, int w, int h) {
    return "    <E a=\"" + std::to_string(id) + "\" n=\"" + std::to_string(cls) + "\" O=\"" + style + "\" " + extra +
           " bk=\"l\">" + Placement(x, y, w, h, "") + "</E>\n";
}
// Wraps lines made by Control into a dialog element. The size reaches the Placement text only;
// nothing here checks that the controls lie inside it.
std::string Dialog(int id, int w, int h, const std::string& controls) {
    return "  <F a=\"" + std::to_string(id) + "\" O=\"0x80C800C4\" ad=\"Sans Serif\">\n    " +
           Placement(0, 0, w, h, " B=\"8\" T=\"#21207\"") + "\n" + controls + "  </F>\n";
}

// The window styles are kept as hex text because they go straight into the O attribute of the XML;
// the controls are created from the template, not by calls in the test.
constexpr const char* kRadio = "0x50010009";
constexpr const char* kCheck = "0x50010003";
constexpr const char* kPush = "0x50010000";
constexpr const char* kCombo = "0x50210003";
constexpr const char* kStatic = "0x50020000";
constexpr const char* kOwnerDraw = "0x5000010D";
constexpr const char* kIconStatic = "0x50000003";
constexpr const char* kOwnerList = "0x50A10011";
// The same bits as kPush. The class number passed to Control, 141 here against 128 for a button,
// is what makes it a track bar.
constexpr const char* kTrack = "0x50010000";

// Fixture with a manager of its own, built on model files that SetUp edits first. A test may open
// and close several dialogs on the one manager, and the settings it picked stay from one dialog to
// the next.
class Feature : public Controls {
public:
    // Set in the constructor so that it is already true when Controls::SetUp runs; the manager
    // itself is made further down, in this class's SetUp.
    Feature() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        // A failed ASSERT inside Controls::SetUp leaves that function alone. Without this check
        // the edits below would go on with a half-prepared fixture.
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // Adds six functions of two items each in front of function 232. A="l" marks the default
        // item, here item 2; CollateDefaultOffTakesTheForcingStampOff moves the same mark between
        // the items of 502.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"248\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"244\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"518\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"508\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"516\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"586\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        // The output tray with its notice; a second user setting besides
        // the model's; the grey item keeps the monochrome mode it was
        // chosen with.
        Replace(c, "<E a=\"301\" j=\"2262\" L=\"FU\" M=\"FACEUP\" cm=\"2\" dk=\"m\" dl=\"l\"/>",
                "<E a=\"301\" j=\"2262\" L=\"FU\" M=\"FACEUP\" cm=\"2\" dk=\"m\" dl=\"l\"/><E a=\"306\" j=\"2262\"/>");
        // Gives paper item 5 a rule with a message.
        // ZoomBoxesKeepOutputPaperAndZoomWithTheDocumentPaper needs it: the box it answers with No
        // appears when this paper becomes the output paper.
        Replace(c, "<E a=\"5\" j=\"1205\" bf=\"5\" c=\"2159\" D=\"3556\" I=\"4902\" F=\"8202\" z=\"1\" N=\"0\" an=\"1\"/>",
                "<E a=\"5\" j=\"1205\" bf=\"5\" c=\"2159\" D=\"3556\" I=\"4902\" F=\"8202\" z=\"1\" N=\"0\" an=\"1\">"
                "<R><M><y a=\"7001\"/></M></R></E>");
        // Item 6 of function 204 is there for the first row of
        // CollateDefaultAndStateFollowTheStampAndLockRules; without it that row's Pick would fail.
        Replace(c, "<F a=\"204\" n=\"0\" j=\"1410\">", "<F a=\"204\" n=\"0\" j=\"1410\"><E a=\"6\" j=\"1401\"/>");
        Replace(c, "<E a=\"1\" j=\"8022\"/>", "<E a=\"1\" j=\"8022\"/><E a=\"2\" j=\"8022\"/>");
        Replace(c, "<E a=\"0\" A=\"l\" j=\"10001\"/>", "<E a=\"0\" A=\"l\" j=\"10001\"/><E a=\"1\" j=\"10001\"/>");
        // Drops h="m", the attribute that hides an item, and adds a rule that records item 1 of
        // function 816. MonochromeRadioKeepsTheMonoModeInTheColourItem reads that 1 back.
        Replace(c, "<E a=\"1\" h=\"m\" j=\"8011\" dm=\"Grayscale\"/>",
                "<E a=\"1\" j=\"8011\" dm=\"Grayscale\"><R k=\"l\"><E b=\"816\" a=\"1\"/></R></E>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        // Comes after WriteText because it is given the path and works on the file on disk, which
        // must hold the edits by then.
        install_test::StampKey(DriverFile("ZVP4500C.XML"));

        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        // In each element b names the function the control is bound to and bo the item a radio or
        // box stands for. So 10103 and 10104 are items 1 and 2 of 800, while 10128 and 10131 are
        // items 2 and 1 of 801. The owner-drawn pictures have no b of their own.
        const std::string controls =
            Control(10101, 133, kCombo, "b=\"200\"", 5, 5, 100, 80) + Control(10129, 133, kCombo, "b=\"246\"", 110, 5, 100, 80) +
            Control(10118, 133, kCombo, "b=\"226\"", 5, 20, 100, 80) +
            Control(10123, 128, kCheck, "b=\"502\" bo=\"1\"", 110, 20, 60, 10) +
            Control(10103, 128, kRadio, "b=\"800\" bo=\"1\"", 5, 35, 40, 10) +
            Control(10104, 128, kRadio, "b=\"800\" bo=\"2\"", 50, 35, 40, 10) +
            Control(10128, 128, kRadio, "b=\"801\" bo=\"2\"", 110, 35, 40, 10) +
            Control(10131, 128, kRadio, "b=\"801\" bo=\"1\"", 160, 35, 40, 10) +
            Control(10138, 128, kRadio, "b=\"830\" bo=\"1\"", 5, 50, 40, 10) +
            Control(10139, 130, kOwnerDraw, "", 50, 50, 20, 20) +
            Control(10148, 128, kRadio, "b=\"824\" bo=\"1\"", 80, 50, 40, 10) +
            Control(10149, 130, kOwnerDraw, "", 125, 50, 20, 20) +
            Control(10171, 128, kCheck, "b=\"551\" bo=\"1\"", 150, 50, 60, 10) +
            Control(10608, 133, kCombo, "b=\"210\"", 5, 75, 100, 80) +
            Control(17111, 128, kRadio, "b=\"801\" bo=\"1\"", 110, 75, 40, 10) +
            Control(17134, 128, kRadio, "b=\"801\" bo=\"1\"", 160, 75, 40, 10) +
            Control(17137, 141, kTrack, "b=\"400\"", 5, 90, 60, 14) + Control(17100, 129, "0x50810080", "", 70, 90, 25, 12) +
            Control(17101, 141, kTrack, "b=\"400\"", 100, 90, 60, 14) +
            Control(17162, 130, kOwnerDraw, "", 5, 110, 100, 120) +
            Control(17168, 141, kTrack, "b=\"218\"", 110, 110, 60, 14) +
            Control(17114, 130, kOwnerDraw, "", 180, 110, 20, 20) + Control(10000, 131, kOwnerList, "", 110, 130, 90, 120) +
            Control(10201, 128, kCheck, "b=\"503\"", 5, 235, 60, 10) + Control(10203, 133, kCombo, "b=\"203\"", 70, 235, 100, 80) +
            Control(10204, 128, kCheck, "b=\"504\"", 175, 235, 60, 10) +
            Control(16402, 130, kStatic, "", 5, 250, 120, 8) + Control(16403, 130, kStatic, "", 5, 260, 120, 8) +
            Control(16406, 128, kPush, "", 130, 250, 50, 14) +
            Control(15807, 128, kCheck, "b=\"244\"", 185, 250, 50, 10) +
            Control(15118, 130, kOwnerDraw, "", 5, 275, 40, 40) + Control(15301, 130, kIconStatic, "", 50, 275, 20, 20) +
            Control(10133, 128, kPush, "", 80, 275, 50, 14) +
            "    <E a=\"1\" n=\"128\" O=\"0x50010001\">" + Placement(140, 275, 40, 14, " T=\"#20120\"") + "</E>\n" +
            "    <E a=\"2\" n=\"128\" O=\"0x50010000\">" + Placement(190, 275, 40, 14, " T=\"#20121\"") + "</E>\n";
        // The text searched for is put back behind the new dialog, so dialog 1207, which the paper
        // test opens, stays in the file.
        Replace(d, "  <F a=\"1207\"", Dialog(kDialog, 250, 320, controls) + "  <F a=\"1207\"");
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);

        // Made after both files are written, so that its functions and its templates, dialog 1290
        // among them, include the edits.
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 0), 1);
        // Borrowed from the manager. Whoever replaces ui_ must fetch it again, as the version test
        // does, or core_ points into the destroyed one.
        core_ = ui_->Manager().Creator().XmlCore();
        ASSERT_NE(core_, nullptr);
        // Memory that the test rules of the fixture refuse nothing with.
        Pick(221, 3);
        // Has to be set before the first OpenDialog: the controls that Ctl casts to their classes
        // are made by this factory.
        UIProc::SetControlFactory(&UIProc::CreateSettingsControl);
        UIProc::InstallNextHideMessage();
        UIProc::InstallFreeSizeDialog();
        // Records the template ids in the order the dialogs open. For 1208 it also reads function
        // 565 at that moment, since the value has changed again once the dialog is closed. The
        // lambda holds this, so TearDown must take it out.
        zv::SetModalDialogObserver([this](HWND, UINT id) {
            opened_.push_back(id);
            if (id == 1208) during565_ = V(565);
        });
        // Drops the window events of the start-up, so that the first call of Boxes in a test sees
        // that test's boxes alone.
        zv::TakeWindowEvents();
    }
    // The order matters: the observer points at this object, the dialog object was built on the
    // manager's pointer, and the base class is taken down last.
    void TearDown() override {
        zv::SetModalDialogObserver(nullptr);
        CloseDialog();
        ui_.reset();
        Controls::TearDown();
    }
    DWORD V(DWORD f) { return UIProc::GetFunctionValue(ui_->Core(), f); }
    // Selects in the core, past the controls, so no notice or sub-dialog of a control is asked
    // for; call Sync if open windows must follow. The ASSERT leaves Pick itself, not the calling
    // test, which runs on after a failed selection.
    void Pick(DWORD f, DWORD item) { ASSERT_EQ(core_->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    std::u16string Str(DWORD id) {
        std::u16string t;
        ui_->Resources().GetString(id, &t);
        return t;
    }

    // The test dialog, or a page or dialog of the sample (a page in a frame,
    // as a sheet holds it).
    void OpenDialog(WORD id = kDialog) {
        // Close the previous dialog first. Otherwise this assignment frees the object that the old
        // window still refers to, and dlg_ and frame_ are overwritten while their windows exist.
        dialog_ = std::make_unique<UIProc::CNormalDlg>(ui_.get(), id, -1);
        dialog_->SetControlTable(UIProc::FindDialogResource(id, ui_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(ui_->Templates().GetDlgTemplate(&ui_->Resources(), id, &bytes, &size)) << id;
        // Ids below 1200 are pages such as 1000 and 1001, which need a parent window. The frame is
        // never shown, so IsWindowVisible would be false for all of a page's controls; Shown reads
        // the style bit instead.
        if (id < 1200)
            frame_ = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr,
                                     nullptr);
        // Created without a modal loop, so control comes back to the test while the window stays
        // up and can be sent messages.
        dlg_ = zv::CreateDialogFromBytes(nullptr, bytes, size, frame_, UIProc::ModalDlgProc,
                                         UIProc::DialogParam(dialog_.get()));
        ASSERT_NE(dlg_, nullptr) << id;
        // Boxes and other events raised while the dialog was being created are not counted as
        // results of the test's actions.
        zv::TakeWindowEvents();
    }
    // The windows go first, while the dialog object that handles their last messages still exists.
    // Calling it with nothing open is allowed, and TearDown does so after tests that have closed
    // their dialog.
    void CloseDialog() {
        if (dlg_ != nullptr) DestroyWindow(dlg_);
        if (frame_ != nullptr) DestroyWindow(frame_);
        dlg_ = frame_ = nullptr;
        dialog_.reset();
    }
    // Null when the id is missing and also when the control is of another class, so an ASSERT_NE
    // with nullptr after it checks the class too. A derived class passes.
    template <class T>
    T* Ctl(WORD id) {
        return dynamic_cast<T*>(dialog_->FindControl(id));
    }
    HWND Win(int id) { return GetDlgItem(dlg_, id); }
    // Goes through the window as a user's click does, so the control's own handling runs, with its
    // notices and sub-dialogs. Pick skips all that.
    void Click(int id) { ASSERT_TRUE(zv::PerformInputStep(dlg_, Step(InputStep::Click, id))) << id; }
    // index is the position in the list, not the item's id: Choose(10118, 2) stores item 306.
    void Choose(int id, int index) {
        InputStep s = Step(InputStep::Choose, id, index);
        ASSERT_TRUE(zv::PerformInputStep(dlg_, s)) << id;
    }
    std::vector<std::u16string> Entries(int id) {
        std::vector<std::u16string> out;
        const int n = int(SendMessageW(Win(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXT is told no buffer size, so an entry must fit in 128 units with its
            // terminating zero.
            WCHAR b[128] = {};
            SendMessageW(Win(id), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            out.push_back(b);
        }
        return out;
    }
    // Finds the position by the shown text, because the order of the entries is the model's. The
    // text must match exactly; -1 means it is not listed.
    int IndexOf(int id, const std::u16string& text) {
        const auto e = Entries(id);
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i] == text) return int(i);
        return -1;
    }
    // Takes all pending events and keeps the message boxes, so each call reports the boxes since
    // the last one and other events waiting are lost.
    std::vector<zv::WindowEvent> Boxes() {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e);
        return out;
    }
    // A stamp of 210 (its items besides "none" come from the stamp list).
    DWORD Stamp() {
        std::vector<UICore::CCoreItemInfo*> items;
        core_->GetItems(210, items);
        for (auto* item : items) {
            LONG id = 0;
            if (item->GetAttributeInt(nullptr, u"a", &id) && id != 0) return DWORD(id);
        }
        // No stamp in the model gives 0, the same id as "none"; a Pick of 210 with it would then
        // set no stamp at all.
        return 0;
    }
    // The windows shown and enabled as the settings now say.
    void Sync() { dialog_->RefreshAll(0); }
    bool Enabled(int id) { return IsWindowEnabled(Win(id)) != FALSE; }
    // Shown on its page (the page's frame itself is never shown).
    static bool Shown(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
    // Paints the control's entry into a white memory picture of its size.
    std::vector<COLORREF> Paint(WORD id, int w, int h, RECT item) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's context, because a new memory context holds a monochrome bitmap
        // and one compatible with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Filled by hand in place of the structure the window system sends for an owner-drawn
        // control. The fields not set here, such as the action and state, are zero.
        DRAWITEMSTRUCT di{};
        di.CtlID = id;
        di.hwndItem = Win(id);
        di.hDC = dc;
        di.rcItem = item;
        SendMessageW(dlg_, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
        // The result runs row by row from the top, so pixel (x, y) is at y * w + x, the formula
        // the tests index with.
        std::vector<COLORREF> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(GetPixel(dc, x, y));
        // The bitmap has to leave the context first; DeleteObject fails on one that is still
        // selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return px;
    }

    // Declared before dialog_, so it is also destroyed after it, and the dialog never outlives the
    // manager it points to.
    std::unique_ptr<CUIProcMgr> ui_;
    UICore::CUICore* core_ = nullptr;
    std::unique_ptr<UIProc::CPsDlgObj> dialog_;
    HWND dlg_ = nullptr, frame_ = nullptr;
    // Ids of modal dialogs since the test last cleared it. The dialog made by OpenDialog is
    // modeless and does not appear here.
    std::vector<UINT> opened_;
    // Function 565 as read when dialog 1208 opened; 0 as long as that has not happened.
    DWORD during565_ = 0;
};

// ---- paper controls ----------------------------------------------------------------

TEST_F(Feature, PaperSizeOpensItsDialogsAndKeepsTheFollowUpOnce) {
    // Reduce/enlarge starts off, so the later check that 503 is 1 can only pass if choosing the
    // paper turned it on.
    Pick(503, 2);
    OpenDialog();
    opened_.clear();
    auto* paper = Ctl<UIProc::CPaperSizeCombo>(10101);
    ASSERT_NE(paper, nullptr);
    const int custom = IndexOf(10101, Str(1256) + u"...");
    ASSERT_GE(custom, 0) << "the custom size's entry ends with ...";
    for (const auto& e : Entries(10101)) {
        if (e != Str(1256) + u"...") {
            EXPECT_EQ(e.find(u"..."), std::u16string::npos);
        }
    }

    // A paper the printer has: chosen at once.
    Choose(10101, IndexOf(10101, Str(1201)));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(V(200), 1u);
    // With reduce/enlarge off, the output paper 203 follows the document paper 200 without a
    // dialog.
    EXPECT_EQ(V(203), 1u);
    // Executive is printed on another paper: dialog 1206; Cancel keeps Letter.
    Scripts({{1206, {Ending(2)}}});
    Choose(10101, IndexOf(10101, Str(1207)));
    EXPECT_EQ(opened_, (std::vector<UINT>{1206}));
    EXPECT_EQ(V(200), 1u);
    opened_.clear();
    Scripts({{1206, {Ending(1)}}});
    Choose(10101, IndexOf(10101, Str(1207)));
    EXPECT_EQ(V(200), 7u);
    EXPECT_EQ(V(503), 1u) << "the output paper chosen turns reduce/enlarge on";

    // The custom size: its dialog every time, also while it is current.
    struct Row {
        int result;
        int stored;
    } rows[] = {{1, 1}, {1, 1}, {2, 0}, {1001, 1}};
    for (const Row& r : rows) {
        opened_.clear();
        Scripts({{1207, {Ending(r.result)}}, {1206, {Ending(1)}}});
        // The custom size is set in the core and shown, so the control holds no new choice.
        // IsChanged must still be 1, or StoreValue would not open 1207 again. The 1206 script is
        // queued as well, so that a wrongly opened 1206 would show up in opened_.
        Pick(200, 256);
        if (r.result == 1001) {
            // Puts the output paper on Letter with reduce/enlarge on, a state in which it does not
            // follow the document paper by itself. That 203 ends at 256 is then the work of the
            // forced follow-up.
            Pick(503, 1);
            Pick(203, 1);
        }
        paper->ShowValue();
        EXPECT_EQ(paper->IsChanged(), 1);
        // Result 2 is Cancel and gives 0, nothing stored; 1 and 1001 both count as stored.
        EXPECT_EQ(paper->StoreValue(1), r.stored) << r.result;
        EXPECT_EQ(opened_, (std::vector<UINT>{1207})) << r.result;
        // 1001: chosen again with the follow-up forced, so the output paper
        // follows the paper even with reduce/enlarge on (the custom size
        // needs no output paper of its own).
        if (r.result == 1001) {
          EXPECT_EQ(V(203), 256u);
        }
    }
}

// The mark is set on the converter before any dialog exists. The paper box finds it in its first
// Initialize, inside OpenDialog, selects paper 7 again by force and so asks for the output paper
// through 1206.
TEST_F(Feature, FollowUpMarkOfTheConversionRunsOnceAtTheFirstInitialize) {
    Pick(503, 2);
    Pick(200, 7);
    ui_->DevmodeConverter().MarkPaperFollowUp();
    Scripts({{1206, {Ending(1)}}});
    opened_.clear();
    OpenDialog();
    EXPECT_EQ(opened_, (std::vector<UINT>{1206})) << "the forced selection asks for the output paper";
    EXPECT_FALSE(ui_->DevmodeConverter().PaperFollowUp());
    EXPECT_EQ(V(503), 1u);
    opened_.clear();
    // Initialize is called directly to repeat what opening did. As the mark is gone, no dialog may
    // open.
    dialog_->FindControl(10101)->Initialize();
    EXPECT_TRUE(opened_.empty()) << "the mark is used once";
}

// Item 0, string 2461, leads the list while it is current, so position 2 is item 2 at first. Once
// it has dropped out, item 2 stands at position 1, and GetCtrlValue has to return the item and not
// the position.
TEST_F(Feature, ManualFeedListsItemZeroOnlyWhileCurrent) {
    OpenDialog();
    EXPECT_EQ(Entries(10129), (std::vector<std::u16string>{Str(2461), Str(1401), Str(1402), Str(1403)}));
    EXPECT_EQ(SendMessageW(Win(10129), CB_GETCURSEL, 0, 0), 0);
    Choose(10129, 2);
    EXPECT_EQ(V(246), 2u);
    EXPECT_EQ(Entries(10129), (std::vector<std::u16string>{Str(1401), Str(1402), Str(1403)}));
    EXPECT_EQ(Ctl<UIProc::CManualCombo>(10129)->GetCtrlValue(), 2u);
    SendMessageW(Win(10129), CB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(Ctl<UIProc::CManualCombo>(10129)->GetCtrlValue(), 0u) << "nothing selected";
}

TEST_F(Feature, OutputTrayNoticeUntilTheUserHidesIt) {
    OpenDialog();
    // The position of item 306 in the list of 10118; item 306 is the one SetUp added.
    const int tray306 = 2;
    for (int round = 0; round < 2; ++round) {
        opened_.clear();
        Scripts({{UIProc::kNextHideMessageDialog, {Press(IDOK)}}});
        // Going to another tray first makes the choice of 306 a change again. opened_ is checked
        // for exactly one entry, so this step must not bring a notice either.
        Choose(10118, 0);
        Choose(10118, tray306);
        EXPECT_EQ(V(226), 306u);
        EXPECT_EQ(opened_, (std::vector<UINT>{UIProc::kNextHideMessageDialog})) << round;
    }
    opened_.clear();
    Choose(10118, 0);
    EXPECT_TRUE(opened_.empty()) << "another tray brings nothing";
    // The script ticks the box that hides the message and then closes it with OK. From then on
    // choosing 306 must stay silent.
    Scripts({{UIProc::kNextHideMessageDialog, {Press(UIProc::kNextHideCheckId), Press(IDOK)}}});
    Choose(10118, tray306);
    Choose(10118, 0);
    opened_.clear();
    Choose(10118, tray306);
    EXPECT_TRUE(opened_.empty()) << "hidden for this user and printer";
}

// ---- collate, colour, quality ------------------------------------------------------

TEST_F(Feature, CollateDefaultAndStateFollowTheStampAndLockRules) {
    OpenDialog();
    auto* collate = Ctl<UIProc::CCollateCheckBox>(10123);
    ASSERT_NE(collate, nullptr);
    struct Row {
        // The fields starting with f are the items picked, except f210 and after210, which are
        // flags: nonzero stands for the stamp that Stamp() finds, 0 for none. before is the item
        // of 502 that ApplyDefault starts from.
        DWORD f508, f204, f517, f516, f210, f591, before;
        int state;         // MapState(0)
        DWORD after502;    // after ApplyDefault
        DWORD after210;
    } rows[] = {
        // 508, a finisher at 6 and 517: nothing changes.
        {1, 6, 1, 2, 0, 2, 2, 0, 2, 0},
        // Nothing forced: the default (1, collated).
        {2, 1, 2, 2, 0, 2, 2, 0, 1, 0},
        // A stamp on every page forces collation: disabled unless 516 is 2;
        // with 516 at 1 the default does not reach the box.
        {2, 1, 2, 1, 1, 1, 2, 2, 2, 1},
        {2, 1, 2, 2, 1, 1, 2, 0, 1, 1},
    };
    for (const Row& r : rows) {
        Pick(508, r.f508);
        Pick(204, r.f204);
        Pick(517, r.f517);
        Pick(516, r.f516);
        Pick(210, r.f210 != 0 ? Stamp() : 0);
        Pick(591, r.f591);
        // Picked last, so that the selections above cannot disturb the start value.
        Pick(502, r.before);
        EXPECT_EQ(collate->MapState(0), r.state) << r.f516 << r.f210;
        // With argument 1 the result is 1 in all four rows, even in the one where MapState(0) says
        // disabled.
        EXPECT_EQ(collate->MapState(1), 1);
        EXPECT_EQ(collate->ApplyDefault(), 1);
        EXPECT_EQ(V(502), r.after502) << r.f508 << r.f516 << r.f210;
        EXPECT_EQ(V(210), r.after210 != 0 ? Stamp() : 0);
    }
}

// A model whose collate default is "uncollated": going from collated to the
// default while a stamp forces collation takes the stamp off; from
// uncollated, or with nothing forcing, the stamp stays.
TEST_F(Feature, CollateDefaultOffTakesTheForcingStampOff) {
    // Moves the default mark from item 1 to item 2 in the loaded model, not in the file, and
    // before the dialog is opened.
    ASSERT_TRUE(core_->FindItem(502, 1)->RemoveAttribute(u"A"));
    ASSERT_TRUE(core_->FindItem(502, 2)->SetAttribute(nullptr, u"A", u"l"));
    OpenDialog();
    auto* collate = Ctl<UIProc::CCollateCheckBox>(10123);
    ASSERT_NE(collate, nullptr);
    struct Row {
        DWORD before, f591;
        bool stampStays;
    } rows[] = {
        {1, 1, false},  // collated -> uncollated while forced
        {2, 1, true},   // already uncollated
        {1, 2, true},   // 591 off: nothing forces collation
    };
    for (const Row& r : rows) {
        Pick(508, 2);
        Pick(516, 2);
        Pick(210, Stamp());
        Pick(591, r.f591);
        Pick(502, r.before);
        EXPECT_EQ(collate->ApplyDefault(), 1);
        // The default, 2, is reached in all three rows; what differs is whether the stamp is still
        // there afterwards.
        EXPECT_EQ(V(502), 2u) << r.before << " " << r.f591;
        EXPECT_EQ(V(210), r.stampStays ? Stamp() : 0u) << r.before << " " << r.f591;
    }
}

TEST_F(Feature, ColourRadiosShowTheCurrentItemAndStoreAClick) {
    OpenDialog();
    EXPECT_EQ(V(801), 2u);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10128), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10131), BST_UNCHECKED);
    // Set away from 0 so that a reset can be seen. The first click must leave it at 1; the click
    // after the language change must bring it to 0.
    Pick(1000, 1);
    Click(10131);
    EXPECT_EQ(V(801), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10131), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10128), BST_UNCHECKED);
    EXPECT_EQ(V(1000), 1u) << "not a Japanese model: the user setting stays";
    EXPECT_EQ(Ctl<UIProc::CColorMonoRadio>(10131)->OnClicked(), 1) << "its own value again";
    CloseDialog();

    // Changed while no dialog is open, so that the new controls find the language in place.
    // Function 801 is still 1 from the first part, which makes the click on 10128 a real change.
    ui_->LogPrinter().wLangID = UIProc::kJapanese;
    OpenDialog();
    EXPECT_TRUE(Ctl<UIProc::CColorMonoRadio>(10128)->Japanese());
    Click(10128);
    EXPECT_EQ(V(801), 2u);
    EXPECT_EQ(V(1000), 0u) << "a Japanese model resets the user setting first";
}

TEST_F(Feature, MonochromeRadioKeepsTheMonoModeInTheColourItem) {
    // 816 is put on 3 while the rule of the grey item says 1, so the recorded mode can be told
    // from the one that happened to be set before.
    Pick(816, 3);
    Pick(801, 1);  // grey: its rule records the mono mode
    OpenDialog();
    auto* mono = Ctl<UIProc::CMonoRadioExtSet>(17134);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->OnClicked(), 1) << "already grey";
    UICore::CCoreBaseInfo* rule = core_->FindItem(801, 1)->FindChild(u"R");
    LONG a = 0;
    ASSERT_TRUE(rule->FindChild(u"E")->GetAttributeInt(nullptr, u"a", &a));
    EXPECT_EQ(a, 1) << "unchanged while grey stays";
    Pick(801, 2);
    // The colour item has no rule of its own: one is merged in.
    ASSERT_EQ(core_->FindItem(801, 2)->FindChild(u"R"), nullptr);
    // The click goes from colour to grey, and it is the colour item, the one being left, that gets
    // the rule.
    Click(17134);
    EXPECT_EQ(V(801), 1u);
    EXPECT_NE(core_->FindItem(801, 2)->FindChild(u"R"), nullptr);
    // Back to colour, then grey again from the colour item whose rule now
    // records the mode.
    Pick(816, 2);
    Pick(801, 1);
    ASSERT_TRUE(core_->FindItem(801, 1)->FindChild(u"R")->FindChild(u"E")->GetAttributeInt(nullptr, u"a", &a));
    EXPECT_EQ(a, 1);
}

TEST_F(Feature, ExtendedSettingsSetsFiveSixFiveAroundItsDialog) {
    OpenDialog();
    opened_.clear();
    Scripts({{1208, {Ending(1)}}});
    Click(10133);
    EXPECT_EQ(opened_, (std::vector<UINT>{1208}));
    // 565 is 1 while the dialog is open and 2 after it. Only the value caught by the observer can
    // show the first of these.
    EXPECT_EQ(during565_, 1u);
    EXPECT_EQ(V(565), 2u);
    // The edit beside a track bar takes its range.
    auto* text = Ctl<UIProc::CExtSetSliderText>(17100);
    ASSERT_NE(text, nullptr);
    // The partner is the track bar 17101, whose upper range limit must be the largest number the
    // edit accepts.
    EXPECT_NE(text->Partner(), nullptr);
    EXPECT_EQ(text->GetMax(), int(SendMessageW(Win(17101), TBM_GETRANGEMAX, 0, 0)));
}

TEST_F(Feature, HighResolutionNoticeOnlyOnModelsThatAreNotJapanese) {
    // The language is set before each OpenDialog, and the dialog is closed again at the end of the
    // round, so each language gets newly made controls.
    for (LANGID language : {LANGID(0x409), UIProc::kJapanese}) {
        ui_->LogPrinter().wLangID = language;
        OpenDialog();
        auto* slider = Ctl<UIProc::CExtResSlider>(17137);
        ASSERT_NE(slider, nullptr);
        for (DWORD value : {1u, 2u, 3u}) {
            // Starts from a different item, 3 for value 1 and 1 for values 2 and 3, so that each
            // StoreValue is a change.
            Pick(400, value == 1 ? 3 : 1);
            slider->ShowValue();
            // The map goes from the bar's positions to item ids, so it is searched backwards for
            // the item. Position and id need not be equal.
            int position = -1;
            for (const auto& [pos, id] : slider->PositionMap())
                if (id == value) position = pos;
            ASSERT_GE(position, 0);
            SendMessageW(Win(17137), TBM_SETPOS, TRUE, position);
            EXPECT_EQ(slider->StoreValue(1), 1);
            EXPECT_EQ(V(400), value);
            // Takes the boxes away, so the next value is judged by its own box alone. The notice
            // belongs to value 2 and is left out for the Japanese language.
            const auto boxes = Boxes();
            const bool notice = language != UIProc::kJapanese && value == 2;
            ASSERT_EQ(boxes.size(), notice ? 1u : 0u) << language << " " << value;
            if (notice) {
                EXPECT_EQ(boxes[0].text, Str(5026));
                EXPECT_EQ(boxes[0].caption, Str(2002));
            }
        }
        CloseDialog();
    }
}

TEST_F(Feature, QualityPicturesFollowTheColourModeAndChooseTheirRadio) {
    OpenDialog();
    // The ids of a selected picture are one above the normal ones. With 830 at 1, the item of its
    // radio, 10139 gives 2402 and mask 2430; with 830 at 2 it gives 2401 and 2429. 10149 does the
    // same with 824 while 801 is 1. In the other colour mode the result is 0 and both ids stay 0.
    struct Row {
        WORD id;
        DWORD colour, f830, f824;
        int drawn;
        DWORD bitmap, mask;
    } rows[] = {
        {10139, 2, 1, 1, 1, 2402, 2430},  // the radio's quality: selected
        {10139, 2, 2, 1, 1, 2401, 2429},
        {10139, 1, 1, 1, 0, 0, 0},        // no picture in the other mode
        {10149, 1, 1, 1, 1, 2422, 2430},
        {10149, 1, 1, 2, 1, 2421, 2429},
        {10149, 2, 1, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        Pick(801, r.colour);
        Pick(830, r.f830);
        Pick(824, r.f824);
        DWORD bitmap = 0, mask = 0;
        EXPECT_EQ(Ctl<UIProc::CPrnQualityImage>(r.id)->PictureIds(&bitmap, &mask), r.drawn) << r.id;
        EXPECT_EQ(bitmap, r.bitmap) << r.id << " " << r.colour;
        EXPECT_EQ(mask, r.mask) << r.id;
    }
    // The table of picture ids worked out by hand.
    Pick(801, 2);
    Pick(830, 1);
    // Neither 10147 nor its radio 10146 is on the test dialog, so the object is made here and
    // BindItem is called by hand.
    UIProc::CPrnQualityImage far(dialog_.get(), 10147, 10146);
    far.BindItem();
    DWORD bitmap = 0, mask = 0;
    EXPECT_EQ(far.PictureIds(&bitmap, &mask), 1);
    // The picture id moves with the control id: 10147 is 8 above 10139, so the unselected picture
    // is 2401 + 8 = 2409.
    EXPECT_EQ(bitmap, 2409u);
    // A click on the picture (SS_NOTIFY) chooses its radio.
    Pick(801, 2);
    Pick(830, 2);
    // Sends the click that the static would report, with notification code 0. 830 was put on 2
    // before, so finding 1 shows that the picture chose its radio's item.
    SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(10139, 0), reinterpret_cast<LPARAM>(Win(10139)));
    EXPECT_EQ(V(830), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10138), BST_CHECKED);
}

// ---- job arranger, stamp mark ----------------------------------------------------------

TEST_F(Feature, JobArrangerBoxAndItsNotice) {
    OpenDialog();
    auto* box = Ctl<UIProc::COrleskCheckBox>(10171);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->MapState(0), 0);
    EXPECT_EQ(box->MapState(1), 1);
    // The notice names sources 9 and 13 (8 and 12 are not there), each cut
    // at its first blank, in the string's one "%s".
    std::u16string expected = Str(5013);
    const size_t at = expected.find(u"%s");
    ASSERT_NE(at, std::u16string::npos);
    expected.replace(at, 2, u"A4,B5");
    EXPECT_EQ(box->NoticeText(), expected);
    Scripts({{UIProc::kNextHideMessageDialog, {Press(IDOK)}}});
    Click(10171);
    EXPECT_EQ(V(551), 1u);
    EXPECT_EQ(opened_, (std::vector<UINT>{UIProc::kNextHideMessageDialog}));
    opened_.clear();
    Click(10171);
    EXPECT_EQ(V(551), 2u);
    EXPECT_TRUE(opened_.empty()) << "no notice when it is turned off";
    // A printer name of 101 ANSI bytes: disabled.
    auto* info = const_cast<PRINTER_INFO_2W*>(ui_->PrinterInfo());
    ASSERT_NE(info, nullptr);
    // The printer's record belongs to the manager. Its name pointer is kept here and must be put
    // back before the local string it is pointed at goes away.
    WCHAR* kept = info->pPrinterName;
    std::u16string name(101, u'n');
    info->pPrinterName = name.data();
    EXPECT_EQ(box->MapState(0), 2);
    // Shrinking does not move the string's buffer, so pPrinterName still points at it and now sees
    // 100 characters. That is the longest name with which the box stays enabled.
    name.resize(100);
    EXPECT_EQ(box->MapState(0), 0);
    info->pPrinterName = kept;
}

// The first "%s" takes the argument and "%%" becomes one percent sign. "%d", the second "%s" and
// "%x" have no argument and must come out as they are.
TEST_F(Feature, NoticeArgumentIsPutInOnceAndPercentSignsStayText) {
    // A string with more conversions than the one argument.
    EXPECT_EQ(UIProc::FormatOneText(u"%d %s %s 100%% %x", u"A4,B5"), u"%d A4,B5 %s 100% %x");
}

TEST_F(Feature, StampMarkSwitchesColourAndKeepsItsValueOnDefaultWhileLocked) {
    OpenDialog();
    auto* mark = Ctl<UIProc::CStampMarkCombo>(10608);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->LockFunction(), 516u);
    // Grey mode with 586 at 1: choosing a stamp here must bring colour back. The last part of the
    // test repeats this with 586 at 2, where grey stays.
    Pick(801, 1);
    Pick(586, 1);
    Choose(10608, 1);
    EXPECT_EQ(V(801), 2u) << "586 at 1 switches to colour";
    const DWORD chosen = V(210);
    Pick(516, 1);
    // Returns 1 even though the lock keeps the value, so the result alone does not tell whether
    // the default was set.
    EXPECT_EQ(mark->ApplyDefault(), 1);
    EXPECT_EQ(V(210), chosen) << "locked";
    Pick(516, 2);
    EXPECT_EQ(mark->ApplyDefault(), 1);
    EXPECT_NE(V(210), chosen);
    Pick(586, 2);
    Pick(801, 1);
    Choose(10608, 1);
    EXPECT_EQ(V(801), 1u);
    // Made by hand to show that the lock function is the one given to the constructor, here 515,
    // and not the 516 of the stamp box.
    UIProc::CBlockCopyCombo block(dialog_.get(), 15802, 515);
    EXPECT_EQ(block.LockFunction(), 515u);
}

// ---- photo sample ----------------------------------------------------------------------

TEST_F(Feature, PhotoSampleSettingsRecordAndDescriptor) {
    // A correction mode and an effect beyond the renderer's.
    ASSERT_TRUE(core_->AddItemCopy(217, 6, 5, u"", 0, 0));
    ASSERT_TRUE(core_->AddItemCopy(218, 4, 3, u"", 0, 0));
    OpenDialog();
    // Columns after f801 are what the record must hold. Strengths 1, 2 and 3 become 0, 5 and 10,
    // that is (strength - 1) * 5. The flag is 1 when 513 is 1, and the colour field is 2 when 801
    // is 1, else 1. The modes are not in item order: 217 at 2 gives 3 and at 3 gives 2.
    struct Row {
        DWORD f217, f218;
        LONG strength;
        DWORD f513, f801;
        int32_t mode, scene, s, flag, colour;
    } rows[] = {
        {1, 0, 1, 1, 1, 1, 0, 0, 1, 2}, {2, 1, 3, 2, 2, 3, 1, 10, 0, 1}, {3, 2, 2, 2, 1, 2, 2, 5, 0, 2},
        {4, 3, 1, 2, 2, 4, 3, 0, 0, 1}, {5, 4, 2, 1, 2, -1, -1, 5, 1, 1}, {6, 0, 3, 2, 1, 0, 0, 10, 0, 2},
    };
    for (const Row& r : rows) {
        Pick(217, r.f217);
        Pick(218, r.f218);
        Pick(513, r.f513);
        Pick(801, r.f801);
        // The strength is the number kept in item 0 of function 408, not a choice among items, so
        // it is set on the item and not with Pick.
        core_->FindItem(408, 0)->SetXValue(r.strength);
        const UIProc::QtvSampleSettings s = UIProc::BuildSampleSettings(ui_.get());
        // 14 fields of 4 bytes make the 56 of the first field. The seven not listed are zero, and
        // memcmp checks them too.
        int32_t expected[14] = {56, 1, r.mode, r.scene, r.s, r.flag, r.colour};
        EXPECT_EQ(std::memcmp(&s, expected, 56), 0) << r.f217;
    }
    zvphoto::SamplePicture picture;
    ASSERT_TRUE(zvphoto::LoadSamplePicture(reinterpret_cast<HMODULE>(ui_->Resources().Module()), &picture));
    const UIProc::QtvImageDesc desc = UIProc::DescriptorOf(picture);
    // The bytes of the record in little-endian order: width 120, height 161, 24 bits, and at the
    // end 0x0168 = 360, the row length of 120 pixels at 3 bytes, already a multiple of 4.
    const uint8_t bytes[20] = {120, 0, 0, 0, 161, 0, 0, 0, 24, 0, 0, 0, 2, 0, 8, 0, 0x68, 1, 0, 0};
    EXPECT_EQ(std::memcmp(&desc, bytes, 20), 0);
}

// A bitmap resource: header fields and rows of the stride.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t headerSize,
                            int64_t rows) {
    // Rows are padded to 4 bytes: 121 pixels at 24 bits are 363 bytes and take 364, while 120
    // pixels take 360 without padding.
    const int32_t stride = (width * bits / 8 + 3) / 4 * 4;
    // rows is separate from height, so that a header can promise 161 rows over data for 160, or
    // carry a negative height over real data.
    std::vector<uint8_t> b(40 + size_t(stride) * size_t(rows < 0 ? 0 : rows));
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, headerSize, 4);
    put(4, uint32_t(width), 4);
    put(8, uint32_t(height), 4);
    put(12, 1, 2);
    put(14, bits, 2);
    put(16, compression, 4);
    // Filled with a running pattern, so that bytes copied from a shifted place would differ from
    // those expected.
    for (size_t i = 40; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
}

TEST_F(Feature, SampleReaderTakesOnlyWholeUncompressedBottomUpPictures) {
    // Each entry but the last differs in one argument from a picture of 120 x 161 at 24 bits, so
    // its refusal has a single cause. The last one is a single row of 4097 pixels.
    struct Row {
        const char* what;
        std::vector<uint8_t> data;
    } refused[] = {
        {"8 bits", Bitmap(120, 161, 8, 0, 40, 161)},
        {"32 bits", Bitmap(120, 161, 32, 0, 40, 161)},
        {"compressed", Bitmap(120, 161, 24, 1, 40, 161)},
        {"top-down", Bitmap(120, -161, 24, 0, 40, 161)},
        {"header 12", Bitmap(120, 161, 24, 0, 12, 161)},
        {"one row short", Bitmap(120, 161, 24, 0, 40, 160)},
        {"no width", Bitmap(0, 161, 24, 0, 40, 161)},
        {"too wide", Bitmap(4097, 1, 24, 0, 40, 1)},
    };
    for (const Row& r : refused) {
        zvphoto::SamplePicture p;
        EXPECT_EQ(zvphoto::ReadSamplePicture(r.data.data(), r.data.size(), &p), 0) << r.what;
        EXPECT_TRUE(p.pixels.empty()) << r.what;
    }
    // 121 pixels: rows of 364 bytes, padding included.
    const std::vector<uint8_t> odd = Bitmap(121, 3, 24, 0, 40, 3);
    zvphoto::SamplePicture p;
    ASSERT_EQ(zvphoto::ReadSamplePicture(odd.data(), odd.size(), &p), 1);
    EXPECT_EQ(p.image.stride, 364);
    ASSERT_EQ(p.pixels.size(), 364u * 3u);
    EXPECT_EQ(p.pixels.back(), odd.back());
    EXPECT_EQ(p.pixels[364], odd[40 + 364]) << "the second row starts after the first row's padding";
    // And the renderer takes it.
    uint8_t palette[1024] = {};
    // Passes the padded picture on to the correction with default settings; a result of 1 shows
    // that rows of 364 bytes for 363 bytes of pixels are accepted.
    EXPECT_EQ(UIProc::CorrectSample(&p, UIProc::QtvSampleSettings{}, reinterpret_cast<HMODULE>(ui_->Resources().Module()),
                                    palette),
              1);
}

TEST_F(Feature, PhotoSampleDrawsTheRenderersPictureCentredAndFollowsTheSlider) {
    Pick(217, 2);
    Pick(218, 1);
    OpenDialog();
    HMODULE module = reinterpret_cast<HMODULE>(ui_->Resources().Module());
    // The renderer's own output for the same record and picture.
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(2310), MAKEINTRESOURCEW(2));
    ASSERT_NE(r, nullptr);
    const auto* raw = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    // The pixels begin after the 40-byte header: 161 rows of 360 bytes. They are copied because
    // the renderer writes its result into the same buffer.
    std::vector<uint8_t> bits(raw + 40, raw + 40 + 360 * 161);
    PhotoEnhanceImage image{120, 161, 24, 2, 8, 360, {}};
    // The record expected from the settings picked above: 217 at 2 gives mode 3, 218 at 1 gives
    // scene 1, and the strength is the middle step, 5.
    PhotoEnhanceSettings settings{56, 1, 3, 1, 5, {}};
    settings.unused[4] = 0;                       // flag
    *reinterpret_cast<int32_t*>(&settings.unused[8]) = 1;  // colour: 801 is not 17111's item
    void* state = nullptr;
    ASSERT_EQ(PhotoEnhanceInit(&image, bits.data(), &state, module), 0);
    uint8_t palette[1024] = {};
    PhotoEnhanceProcess(state, &settings, &image, bits.data(), palette);
    PhotoEnhanceFree(state);

    // 20 pixels more than the picture each way, so a centred picture has its corner at (10, 10)
    // and pixel (0, 0) stays white.
    const int w = 140, h = 181;
    const std::vector<COLORREF> px = Paint(17162, w, h, RECT{0, 0, w, h});
    int wrong = 0;
    for (int y = 0; y < 161; ++y)
        for (int x = 0; x < 120; ++x) {
            // The rows are stored bottom-up, so screen row 0 is stored row 160. The bytes of a
            // pixel are in the order blue, green, red.
            const uint8_t* p = &bits[size_t(160 - y) * 360 + size_t(x) * 3];
            if (px[size_t(y + 10) * w + size_t(x + 10)] != RGB(p[2], p[1], p[0])) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(px[0], RGB(255, 255, 255)) << "outside the picture";

    // Moving the effect slider repaints with the new scene.
    Pick(218, 1);
    // TBM_SETPOS moves the bar without telling the dialog, so OnScroll has to be called by hand.
    SendMessageW(Win(17168), TBM_SETPOS, TRUE, 3);
    EXPECT_EQ(Ctl<UIProc::CQtvEffectSlider>(17168)->OnScroll(), 1);
    EXPECT_EQ(V(218), 3u);
    const std::vector<COLORREF> after = Paint(17162, w, h, RECT{0, 0, w, h});
    EXPECT_NE(after, px);
}

// ---- the settings preview ----------------------------------------------------------------

// The inputs of a plain page: portrait (800 = 10103's 1), one page, no
// finishing, no reduce/enlarge.
UIProc::PreviewInputs PlainInputs() {
    UIProc::PreviewInputs in;
    // ctl gives the item a control stands for, cur the current item of a function. A control
    // counts as chosen when the two agree: 10103's 1 equals 800's 1, so the page is portrait,
    // while 10131's 1 differs from 801's 2.
    in.ctl = {{10103, 1}, {10131, 1}, {15101, 3}, {15102, 2}, {15105, 0}, {15108, 1}, {15109, 2}, {15110, 3}};
    in.cur = {{800, 1}, {801, 2}, {834, 1}, {806, 1}, {807, 9}, {820, 9}};
    in.copies = 1;
    in.zoom = 75;
    in.finishingIndex = 4;
    in.paper = u"A4";
    in.source = u"Tray 1";
    in.zoomLabel = u"Zoom: ";
    return in;
}

TEST(SettingsPreview, BaseIndexTable) {
    // The sums are a block's start plus a step inside it. With 806 at 2, the item of 15102, the
    // step depends on 807; the 9 from PlainInputs matches none of 15108, 15109 and 15110 and gives
    // the 12.
    struct Row {
        DWORD orientation, d503, a500, c501, e507, b806;
        int p, f;
    } rows[] = {
        // same orientation
        {1, 1, 2, 2, 2, 1, 64, 1}, {1, 1, 1, 2, 2, 2, 96 + 12, 1}, {1, 1, 1, 2, 2, 1, 88, 0},
        {1, 2, 1, 2, 2, 2, 44 + 12, 1}, {1, 2, 2, 1, 1, 1, 36, 0}, {1, 2, 2, 2, 2, 1, 60, 1},
        // the other
        {2, 1, 1, 2, 2, 2, 72 + 12, 0}, {2, 1, 2, 1, 1, 1, 68, 1}, {2, 1, 2, 2, 2, 1, 32, 0},
        {2, 2, 1, 2, 2, 2, 12 + 12, 0}, {2, 2, 1, 2, 2, 1, 8, 1}, {2, 2, 2, 2, 2, 1, 28, 0},
    };
    for (const Row& r : rows) {
        UIProc::PreviewInputs in = PlainInputs();
        in.cur[800] = r.orientation;
        in.cur[503] = r.d503;
        in.cur[500] = r.a500;
        in.cur[501] = r.c501;
        in.cur[507] = r.e507;
        in.cur[806] = r.b806;
        // Both start at -1, a value no row expects, so an output left unwritten fails the check.
        int p = -1, f = -1;
        UIProc::PreviewBaseIndex(in, &p, &f);
        EXPECT_EQ(p, r.p) << r.orientation << r.d503 << r.a500 << r.c501 << r.e507 << r.b806;
        EXPECT_EQ(f, r.f);
    }
    // The narrow pages-per-sheet item of the unblocked rows.
    UIProc::PreviewInputs in = PlainInputs();
    in.cur[503] = 1;
    in.cur[500] = 1;
    // 0 is also the item PlainInputs gives 15105. This match leads to 92, where the table has 88
    // with 820 at 9.
    in.cur[820] = 0;  // H = 820 when 806 is not 15102's
    int p = 0, f = 0;
    UIProc::PreviewBaseIndex(in, &p, &f);
    EXPECT_EQ(p, 92);
    // Block 96: 104, 100, 96, 108.
    in.cur[806] = 2;
    // 1, 2 and 3 are the items of 15108, 15109 and 15110 and give 96 + 8, 96 + 4 and 96 + 0. 7
    // matches none of them and gives 96 + 12.
    for (auto [h, expected] : std::vector<std::pair<DWORD, int>>{{1, 104}, {2, 100}, {3, 96}, {7, 108}}) {
        in.cur[807] = h;
        UIProc::PreviewBaseIndex(in, &p, &f);
        EXPECT_EQ(p, expected) << h;
    }
}

TEST(SettingsPreview, PlanOfPicturesAndLines) {
    const RECT item{0, 0, 180, 200};
    const int L = 14;
    UIProc::PreviewInputs in = PlainInputs();
    in.cur[503] = 2;
    UIProc::PreviewPlan plan = UIProc::PlanPreview(in, item, L);
    const int x = (180 - 108) / 2;
    // The fields are image list, picture index, x, y and drawing style. For an entry of 180 x 200
    // with lines of 14, the page is at (36, 42), the finishing icon at (121, 147), and the third
    // picture at (36, 130), right below the 88 pixels of the page. The icon's index 4 is
    // finishingIndex.
    const std::vector<UIProc::PreviewPicture> plain = {
        {1, 60, x, 3 * L, ILD_NORMAL},
        {3, 4, x + 85, (200 - 88) / 2 + 91, ILD_TRANSPARENT},
        {4, 3, x, 3 * L + 88, ILD_NORMAL},
    };
    EXPECT_EQ(plan.pictures, plain);
    // Blanks are written at a line's height before its words, so a line that has become empty is
    // still overwritten.
    const std::u16string blanks(29, u' ');
    EXPECT_EQ(plan.texts, (std::vector<UIProc::PreviewText>{{0, blanks}, {0, u"A4"}, {L, blanks}, {2 * L, blanks}}))
        << "lines 2 and 3 blank without reduce/enlarge";

    // Reduce/enlarge: the zoom line and the source.
    in.cur[503] = 1;
    plan = UIProc::PlanPreview(in, item, L);
    ASSERT_EQ(plan.texts.size(), 6u);
    EXPECT_EQ(plan.texts[4], (UIProc::PreviewText{L, u" Zoom: 75%"}));
    EXPECT_EQ(plan.texts[5], (UIProc::PreviewText{2 * L, u"Tray 1"}));

    // +2 for 505, +1 for the colour of 10131; overlay for copies; collate.
    in = PlainInputs();
    in.cur[505] = 1;
    in.cur[801] = 1;
    in.copies = 2;
    in.cur[502] = 1;
    plan = UIProc::PlanPreview(in, item, L);
    ASSERT_GE(plan.pictures.size(), 3u);
    // 60 of the plain page, 2 for function 505 and 1 for the colour mode make 63.
    EXPECT_EQ(plan.pictures[0], (UIProc::PreviewPicture{1, 63, x, 3 * L, ILD_NORMAL}));
    EXPECT_EQ(plan.pictures[1], (UIProc::PreviewPicture{1, 1, x, 3 * L, ILD_TRANSPARENT}));
    // With two collated copies the picture below the page changes from index 3 to 1.
    EXPECT_EQ(plan.pictures.back(), (UIProc::PreviewPicture{4, 1, x, 3 * L + 88, ILD_NORMAL}));

    // No finishing: 10 pixels to the right and no icon.
    in = PlainInputs();
    in.cur[834] = 0;
    plan = UIProc::PlanPreview(in, item, L);
    EXPECT_EQ(plan.pictures.size(), 2u);
    EXPECT_EQ(plan.pictures[0].x, x + 10);
    for (const auto& p : plan.pictures) EXPECT_NE(p.list, 3);

    // Duplex pictures: list 2 without booklet, list 1 with it.
    struct Row {
        DWORD orientation, e507, a500, b806, d802;
        UIProc::PreviewPicture expected;
    } rows[] = {
        {1, 1, 2, 1, 0, {2, 0, x, 3 * L, ILD_TRANSPARENT}},
        {2, 1, 2, 1, 0, {2, 1, x, 3 * L, ILD_TRANSPARENT}},
        {1, 2, 2, 1, 1, {1, 1 - 6 + 8, x, 3 * L, ILD_TRANSPARENT}},
        {2, 2, 2, 1, 1, {1, 1 - 3 + 8, x, 3 * L, ILD_TRANSPARENT}},
        {1, 2, 1, 3, 1, {1, 1 - 6 + 8 + 3, x, 3 * L, ILD_TRANSPARENT}},
        {2, 2, 1, 3, 1, {1, 1 - 3 + 8 - 3, x, 3 * L, ILD_TRANSPARENT}},
    };
    for (const Row& r : rows) {
        in = PlainInputs();
        in.cur[501] = 1;
        in.cur[800] = r.orientation;
        in.cur[507] = r.e507;
        in.cur[500] = r.a500;
        in.cur[806] = r.b806;
        in.cur[802] = r.d802;
        plan = UIProc::PlanPreview(in, item, L);
        ASSERT_EQ(plan.pictures.size(), 4u);
        EXPECT_EQ(plan.pictures[2], r.expected) << r.orientation << r.e507 << r.a500;
    }

    // The output picture: only for 306 and with list 5.
    in = PlainInputs();
    in.cur[226] = 306;
    in.cur[839] = 2;
    plan = UIProc::PlanPreview(in, item, L);
    EXPECT_EQ(plan.pictures.size(), 3u) << "no list 5";
    in.outputList = true;
    // The list 5 index starts from 5 when orientation 1 meets 500 at 1, or orientation 2 meets 500
    // at 2, and from 0 otherwise. With the 2 added, the four cases expect 7, 2, 2 and 7.
    for (auto [orientation, layout, c] : std::vector<std::tuple<DWORD, bool, int>>{
             {1, true, 5}, {1, false, 0}, {2, true, 0}, {2, false, 5}}) {
        in.cur[800] = orientation;
        in.cur[500] = layout ? 1 : 2;
        plan = UIProc::PlanPreview(in, item, L);
        ASSERT_EQ(plan.pictures.size(), 4u);
        EXPECT_EQ(plan.pictures[2], (UIProc::PreviewPicture{5, c + 2, x, 3 * L, ILD_TRANSPARENT}));
    }
}

TEST_F(Feature, PreviewDrawsFromTheImageListsOfTheManager) {
    Pick(503, 2);
    OpenDialog();
    auto* preview = Ctl<UIProc::CCommonImageTextArea>(10000);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->HelpProperty3(), 0);
    EXPECT_EQ(SendMessageW(Win(10000), LB_GETCOUNT, 0, 0), 1);
    ASSERT_NE(ui_->ImageList(1), nullptr);
    const UIProc::PreviewInputs in = UIProc::ReadPreviewInputs(ui_.get());
    EXPECT_EQ(in.Ctl(10103), 1u);
    EXPECT_EQ(in.Ctl(10131), 1u);
    const int w = 180, h = 200;
    const std::vector<COLORREF> px = Paint(10000, w, h, RECT{0, 0, w, h});
    // The page picture drawn normally at its place: image P of list 1 drawn
    // the same way into a picture of its own.
    const UIProc::PreviewPlan plan = UIProc::PlanPreview(in, RECT{0, 0, w, h}, 0);
    ASSERT_FALSE(plan.pictures.empty());
    // The plan was made with a line height of 0, so its y is of no use here. The index and x do
    // not depend on the line height; y is worked out below.
    const UIProc::PreviewPicture page = plan.pictures[0];
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 88, 88);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // ILD_NORMAL fills the masked parts with the list's background colour. It has to be the window
    // colour, or those pixels would differ from the painted preview.
    ImageList_SetBkColor(ui_->ImageList(1)->Handle(), GetSysColor(COLOR_WINDOW));
    ASSERT_TRUE(ImageList_Draw(ui_->ImageList(1)->Handle(), page.index, dc, 0, 0, ILD_NORMAL));
    // The line height of the list box's font places the picture: found
    // from the first line whose pixels differ from the window colour.
    TEXTMETRICW tm{};
    HDC listDc = GetDC(Win(10000));
    GetTextMetricsW(listDc, &tm);
    ReleaseDC(Win(10000), listDc);
    // The page starts three lines down, a line being the font's height plus its external leading
    // plus 1. The metrics are read from the list box's own context.
    const int y0 = 3 * int(tm.tmHeight + tm.tmExternalLeading + 1);
    int wrong = 0;
    // Compares every seventh pixel in both directions, 13 x 13 = 169 points of the 88 x 88
    // picture.
    for (int y = 0; y < 88; y += 7)
        for (int x = 0; x < 88; x += 7)
            if (px[size_t(y0 + y) * w + size_t(page.x + x)] != GetPixel(dc, x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(px[size_t(h - 1) * w + size_t(w - 1)], GetSysColor(COLOR_WINDOW)) << "filled with the window colour";
}

// ---- about, password, zoom ------------------------------------------------------------------

TEST_F(Feature, VersionAndCopyrightLinesAndTheVersionButton) {
    struct Row {
        const char* arch;
        const char16_t* version;
    } rows[] = {{"amd64", u"ZV64.DLL"}, {"x86", u"1.00.0032"}};
    for (const Row& r : rows) {
        // Set before the manager is made, so that the new one starts under this architecture. The
        // two rows expect different version texts from the same controls.
        setenv("ZV_NATIVE_ARCH", r.arch, 1);
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
        core_ = ui_->Manager().Creator().XmlCore();
        // The flag is changed while no dialog is open; the button's state is then read from a
        // newly opened dialog, first without the status utility and later with it.
        ui_->SetFlags(ui_->Flags() & ~UIProc::kMgrStatusUtility);
        OpenDialog();
        WCHAR text[128] = {};
        GetWindowTextW(Win(16402), text, 128);
        EXPECT_EQ(std::u16string(text), Str(60083) + u" " + r.version) << r.arch;
        GetWindowTextW(Win(16403), text, 128);
        EXPECT_EQ(std::u16string(text), u"Copyright (C) ZAVRO sample model");
        EXPECT_FALSE(Enabled(16406)) << "no status utility";
        EXPECT_EQ(Ctl<UIProc::CVersionOstrelButton>(16406)->MapState(0), 2);
        CloseDialog();
        ui_->SetFlags(ui_->Flags() | UIProc::kMgrStatusUtility);
        OpenDialog();
        EXPECT_TRUE(Enabled(16406));
        EXPECT_EQ(Ctl<UIProc::CVersionOstrelButton>(16406)->Request(), 2);
        CloseDialog();
    }
    // The environment belongs to the whole process, so the variable must not stay behind for the
    // tests that run later.
    unsetenv("ZV_NATIVE_ARCH");
}

// The warning informs and does not ask: 244 goes to 1 although the box appears. Unchecking stores
// 2 and shows none.
TEST_F(Feature, PasswordBoxWarnsAndStillCommits) {
    OpenDialog();
    Click(15807);
    EXPECT_EQ(V(244), 1u);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Str(5007));
    EXPECT_EQ(boxes[0].caption, Str(2002));
    EXPECT_EQ(boxes[0].style & MB_ICONWARNING, UINT(MB_ICONWARNING));
    Click(15807);
    EXPECT_EQ(V(244), 2u);
    EXPECT_TRUE(Boxes().empty()) << "no warning when unchecked";
    EXPECT_EQ(Ctl<UIProc::CPasswordCheckBox>(15807)->LockFunction(), 518u);
}

TEST_F(Feature, ZoomBoxesKeepOutputPaperAndZoomWithTheDocumentPaper) {
    Pick(503, 1);
    Pick(200, 9);  // A4
    Pick(203, 1);  // Letter
    OpenDialog();
    auto* zoom = Ctl<UIProc::CZoomCheckBox>(10201);
    ASSERT_NE(zoom, nullptr);
    // Gives the check box the output paper list 10203 as its second control; the clicks below
    // change 203 together with 503.
    ASSERT_EQ(zoom->LinkSecondBinding(dialog_->FindControl(10203)), 1);
    Click(10201);  // off: the output paper is the document's
    EXPECT_EQ(V(503), 2u);
    EXPECT_EQ(V(203), 9u);

    // A document paper the output list does not show: nothing changes there.
    Pick(503, 1);
    Pick(203, 1);
    // Paper 11 is current as the document's, but the next line hides it among the output papers
    // with h="m". The output paper cannot follow it and stays Letter.
    Pick(200, 11);
    core_->FindItem(203, 11)->SetAttribute(nullptr, u"h", u"m");
    // Pick works past the windows. Without this refresh the check box would still show the state
    // of the last click, and the next click would go the wrong way.
    Sync();
    Click(10201);
    EXPECT_EQ(V(203), 1u);

    // Declined warnings of the output paper put the check back.
    Pick(503, 1);
    Pick(203, 1);
    Pick(200, 5);  // Legal warns as an output paper
    Sync();
    zv::TakeWindowEvents();
    // The answer must be waiting before the click, because the box is asked and answered inside
    // it.
    zv::QueueBoxAnswer(IDNO);
    Click(10201);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10201), BST_CHECKED);
    EXPECT_EQ(V(503), 1u);
    EXPECT_EQ(V(203), 1u);

    // The zoom rate box: off refits the zoom to the papers.
    Pick(503, 1);
    Pick(504, 1);
    Pick(200, 9);
    // Item 11 is still hidden from the step above, but selecting it in the core works all the
    // same, as Pick asserts.
    Pick(203, 11);  // A5 from A4
    Sync();
    // 306 is a function here, not the tray item 306 of function 226. Its item 0 holds the zoom
    // rate as a number, and starting at 100 makes the refit visible.
    core_->FindItem(306, 0)->SetXValue(100);
    Click(10204);
    EXPECT_EQ(V(504), 2u);
    LONG rate = 0;
    core_->FindItem(306, 0)->GetXValue(&rate);
    // The rate fits A4 to A5: 148 mm over 210 mm is 0.705, which gives 70 percent.
    EXPECT_EQ(rate, 70) << "A5 on A4";
}

// ---- orientation pictures -------------------------------------------------------------------

TEST_F(Feature, OrientationPicturesFollowControl10103) {
    Pick(802, 2);
    Pick(800, 1);
    OpenDialog();
    auto* order = Ctl<UIProc::C4PageMergeBMP>(15118);
    auto* margin = Ctl<UIProc::CBindingMarginIcon>(15301);
    ASSERT_NE(order, nullptr);
    ASSERT_NE(margin, nullptr);
    EXPECT_EQ(margin->IconId(), 3003);
    // The painted bitmap is the module's 2215.
    HMODULE module = reinterpret_cast<HMODULE>(ui_->Resources().Module());
    const std::vector<COLORREF> px = Paint(15118, 40, 40, RECT{0, 0, 40, 40});
    // Read after Paint, because the picture is chosen at drawing time. That is why the second half
    // paints again before asking, while the margin icon needs an Initialize to change.
    EXPECT_EQ(order->Shown(), 2215);
    HBITMAP expected = LoadBitmapW(module, MAKEINTRESOURCEW(2215));
    ASSERT_NE(expected, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, expected);
    BITMAP size{};
    GetObjectW(expected, sizeof size, &size);
    int wrong = 0;
    // Compares the part that both the 40 x 40 area and the bitmap cover.
    for (int y = 0; y < std::min<int>(40, size.bmHeight); ++y)
        for (int x = 0; x < std::min<int>(40, size.bmWidth); ++x)
            if (px[size_t(y) * 40 + size_t(x)] != GetPixel(dc, x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    SelectObject(dc, old);
    DeleteObject(expected);
    DeleteDC(dc);
    // The icon the static shows is the module's 3003.
    HICON shown = reinterpret_cast<HICON>(SendMessageW(Win(15301), STM_GETICON, 0, 0));
    EXPECT_NE(shown, nullptr);

    Pick(800, 2);
    Paint(15118, 40, 40, RECT{0, 0, 40, 40});
    EXPECT_EQ(order->Shown(), 2211);
    margin->Initialize();
    EXPECT_EQ(margin->IconId(), 3006);
}

// ---- the sample's pages and dialogs ------------------------------------------------------

// Every control of these kinds on the sample's main pages and the dialogs
// they open is made as its class, and works there: a quality picture
// chooses its radio, the colour mode shows its own qualities, the preview
// paints from the page's values.
TEST_F(Feature, TheSamplesPagesCarryTheFeatureControls) {
    struct Row {
        WORD dialog, id;
        const std::type_info& type;
    } rows[] = {
        {1000, 10000, typeid(UIProc::CCommonImageTextArea)},
        {1000, 10118, typeid(UIProc::COutputTrayCombo)},
        {1000, 10129, typeid(UIProc::CManualCombo)},
        {1000, 10171, typeid(UIProc::COrleskCheckBox)},
        {1000, 10138, typeid(UIProc::CRadio)},
        {1000, 10139, typeid(UIProc::CPrnQualityImage)},
        {1000, 10147, typeid(UIProc::CPrnQualityImage)},
        {1000, 10153, typeid(UIProc::CPrnQualityImage)},
        {1001, 10204, typeid(UIProc::CZoomRateCheckBox)},
        {1001, 10608, typeid(UIProc::CStampMarkCombo)},
        {1001, 15802, typeid(UIProc::CBlockCopyCombo)},
        {1236, 15807, typeid(UIProc::CPasswordCheckBox)},
        {1208, 17106, typeid(UIProc::CExtSetSliderText)},
        {1208, 17162, typeid(UIProc::CQTVIcon)},
        {1201, 15115, typeid(UIProc::C4PageMergeBMP)},
        {1201, 15118, typeid(UIProc::C4PageMergeBMP)},
        {1203, 15301, typeid(UIProc::CBindingMarginIcon)},
        {1203, 15306, typeid(UIProc::CBindingMarginIcon)},
        {1249, 16402, typeid(UIProc::CVersionStatic)},
        {1249, 16403, typeid(UIProc::CCopyrightStatic)},
        {1249, 16406, typeid(UIProc::CVersionOstrelButton)},
    };
    for (const Row& r : rows) {
        OpenDialog(r.dialog);
        UIProc::IComCtrl* made = dialog_->FindControl(r.id);
        ASSERT_NE(made, nullptr) << r.dialog << " " << r.id;
        // typeid of a reference to a polymorphic object gives its real class. The names must be
        // equal, so a derived class fails here, unlike with the cast in Ctl.
        const UIProc::IComCtrl& ref = *made;
        EXPECT_EQ(std::string(typeid(ref).name()), std::string(r.type.name())) << r.dialog << " " << r.id;
        CloseDialog();
    }

    OpenDialog(1000);
    // Colour: the colour qualities; a click on a picture chooses its radio.
    EXPECT_EQ(V(801), 2u);
    EXPECT_TRUE(Shown(Win(10138)));
    EXPECT_FALSE(Shown(Win(10148)));
    // The picture's radio is 10142, one id below it, as 10138 is for 10139. After the click the
    // picture counts as selected and its id is 2406.
    SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(10143, 0), reinterpret_cast<LPARAM>(Win(10143)));
    EXPECT_EQ(V(830), 3u);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, 10142), BST_CHECKED);
    DWORD bitmap = 0, mask = 0;
    EXPECT_EQ(Ctl<UIProc::CPrnQualityImage>(10143)->PictureIds(&bitmap, &mask), 1);
    EXPECT_EQ(bitmap, 2406u);
    EXPECT_EQ(mask, 2430u);
    // Greyscale: the greyscale qualities instead.
    Click(10131);
    EXPECT_EQ(V(801), 1u);
    EXPECT_FALSE(Shown(Win(10138)));
    EXPECT_TRUE(Shown(Win(10148)));
    EXPECT_EQ(Ctl<UIProc::CPrnQualityImage>(10149)->PictureIds(&bitmap, &mask), 1);
    EXPECT_EQ(bitmap, 2421u) << "824's default is the second radio's";
    EXPECT_EQ(Ctl<UIProc::CPrnQualityImage>(10143)->PictureIds(&bitmap, &mask), 0);
    // The preview reads the page's own radios and paints its entry from
    // the manager's image lists.
    ASSERT_NE(ui_->ImageList(1), nullptr);
    // The highest base index, 108, with 2 and 1 added is 111, the last valid index of 112
    // pictures.
    EXPECT_EQ(ImageList_GetImageCount(ui_->ImageList(1)->Handle()), 112);
    const UIProc::PreviewInputs in = UIProc::ReadPreviewInputs(ui_.get());
    EXPECT_EQ(in.Ctl(10103), 1u);
    EXPECT_EQ(in.Ctl(10131), 1u);
    RECT client{};
    GetClientRect(Win(10000), &client);
    // The page picture alone is 88 high; 26 more leave space for the picture drawn right below it.
    ASSERT_GT(client.bottom, 88 + 26) << "room for the page picture and the one below it";
    EXPECT_EQ(SendMessageW(Win(10000), LB_GETITEMHEIGHT, 0, 0), LRESULT(client.bottom))
        << "the one entry fills the control, so the window system's draw item is the whole preview";
    const std::vector<COLORREF> px = Paint(10000, client.right, client.bottom, client);
    size_t painted = 0;
    for (COLORREF c : px) painted += c != GetSysColor(COLOR_WINDOW);
    // A floor that shows something was painted at all; PreviewDrawsFromTheImageListsOfTheManager
    // compares actual pixels.
    EXPECT_GT(painted, 500u);
}

}  // namespace
}  // namespace controls_test
