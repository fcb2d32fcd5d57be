// The user paper-size dialog (1207) opened as the paper-size combo opens it:
// with a paper-size binding on function 200.  Units, sizes, names and the
// buttons are driven by the dialog's script; the questions are answered
// from it too.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/freesize.h"
#include "ui/controls/tests/controls_fixture.h"

namespace controls_test {
namespace {

using zv::InputStep;

class Binding200 : public UIProc::CUILogicalPaperSizeData {
public:
    explicit Binding200(CUIProcMgr* manager) { BindFunction(manager->Core(), &manager->Resources(), 200); }
};

class FreeSize : public Controls {
public:
    FreeSize() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // The limit of user papers on the paper-size control, the name's
        // length, a refused custom size while the memory is the installed
        // one, and the default paper (A4, or Letter where the locale's
        // paper is Letter) printed on another paper.
        Replace(c, "<E a=\"200\" A=\"l\" bc=\"20\"/>", "<E a=\"200\" A=\"l\" bc=\"2\"/>");
        for (const char* paper : {"L=\"A4\" M=\"A4\" Y=\"26\" J=\"0\" z=\"1\" N=\"", "L=\"LT\" M=\"LETTER\" Y=\"2\" J=\"0\" z=\"1\" N=\""})
            Replace(c, std::string(paper) + "0\"", std::string(paper) + "1\"");
        Replace(c, "<E a=\"0\" A=\"l\" r=\"31\"><y/></E>", "<E a=\"0\" A=\"l\" r=\"40\"><y/></E>");
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"200\" a=\"256\"/><E b=\"221\" a=\"5\"/><M><q a=\"2001\"/><y a=\"7003\"/><r a=\"16\"/>"
                "<s a=\"0\"/></M></l>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        auto control = [](int id, int cls, const char* style, int x, int y, int w, int h) {
            const std::string p = "H=\"" + std::to_string(x) + "\" V=\"" + std::to_string(y) + "\" U=\"" +
                                  std::to_string(w) + "\" f=\"" + std::to_string(h) + "\"";
            return "    <E a=\"" + std::to_string(id) + "\" n=\"" + std::to_string(cls) + "\" O=\"" + style +
                   "\" bk=\"l\"><h a=\"0x409\" " + p + "/><h a=\"0x407\" " + p + "/></E>\n";
        };
        const std::string anchor = "    <E a=\"15718\" n=\"129\"";
        Replace(d, anchor,
                control(15704, 130, "0x50020000", 125, 27, 90, 8) + control(15706, 130, "0x50020000", 125, 45, 90, 8) +
                    control(15714, 131, "0x50A10001", 7, 103, 200, 24) + anchor);
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
        core_ = ui_->Manager().Creator().XmlCore();
        ASSERT_EQ(core_->SelectItemById(594, 1, 0, 0), 1);  // administrator
        binding_ = std::make_unique<Binding200>(ui_.get());
        UIProc::InstallFreeSizeDialog();
    }
    void TearDown() override {
        zv::SetInputObserver(nullptr);
        UIProc::RegisterModalDialogClass(1207, nullptr);
        binding_.reset();
        ui_.reset();
        Controls::TearDown();
    }
    DWORD V(DWORD f) { return UIProc::GetFunctionValue(ui_->Core(), f); }
    // A string of the model's resources.
    std::u16string S(DWORD id) { return StringOf(*ui_, id); }
    // Runs the dialog with the steps (ended with 5 when still open); the
    // observer sees the dialog at every "hover" step.
    INT_PTR Run(std::vector<InputStep> steps) {
        ScriptModal(1207, std::move(steps));
        std::unique_ptr<UIProc::CPsDlgObj> dialog(
            UIProc::CreateModalDialog(ui_.get(), 1207, 1, reinterpret_cast<LPARAM>(binding_.get())));
        if (dialog == nullptr) return -99;
        dialog_ = dynamic_cast<UIProc::CFreeSizeDlg*>(dialog.get());
        const INT_PTR r = dialog->DoModal(nullptr);
        dialog_ = nullptr;
        return r;
    }
    static InputStep Step(InputStep::Op op, int control, int value = 0, const char16_t* text = u"") {
        InputStep s;
        s.op = op;
        s.control = control;
        s.value = value;
        s.text = text;
        return s;
    }
    static InputStep Click(int id) { return Step(InputStep::Click, id); }
    static InputStep Look() { return Step(InputStep::Hover, 1); }
    static InputStep Yes() { return Step(InputStep::AnswerBox, 0, IDYES); }
    static InputStep No() { return Step(InputStep::AnswerBox, 0, IDNO); }
    static InputStep Name(const char16_t* text) { return Step(InputStep::SetText, 15718, 0, text); }
    static InputStep Width(int v) { return Step(InputStep::Track, 15709, v); }
    static InputStep Height(int v) { return Step(InputStep::Track, 15712, v); }
    // What the dialog shows at a "hover" step.
    struct Seen {
        std::u16string widthRange, heightRange, width, height, name;
        std::vector<std::u16string> list;
        int selected = -2;
        bool okEnabled = false, saveShown = false, saveEnabled = false, deleteEnabled = false, unitEnabled = false;
        LONG itemId = 0;
    };
    void Watch(std::vector<Seen>* out) {
        zv::SetInputObserver([this, out](HWND dlg, const InputStep& s) {
            if (s.op != InputStep::Hover) return;
            Seen v;
            auto text = [dlg](int id) {
                WCHAR b[128] = {};
                GetWindowTextW(GetDlgItem(dlg, id), b, 128);
                return std::u16string(b);
            };
            v.widthRange = text(15704);
            v.heightRange = text(15706);
            v.width = text(15708);
            v.height = text(15711);
            v.name = text(15718);
            HWND list = GetDlgItem(dlg, 15714);
            const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                WCHAR b[64] = {};
                SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
                v.list.push_back(b);
            }
            v.selected = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
            v.okEnabled = IsWindowEnabled(GetDlgItem(dlg, 1));
            v.saveShown = (GetWindowLongW(GetDlgItem(dlg, 15715), GWL_STYLE) & WS_VISIBLE) != 0;
            v.saveEnabled = IsWindowEnabled(GetDlgItem(dlg, 15715));
            v.deleteEnabled = IsWindowEnabled(GetDlgItem(dlg, 15716));
            v.unitEnabled = IsWindowEnabled(GetDlgItem(dlg, 15701));
            v.itemId = dialog_ != nullptr ? dialog_->ItemId() : 0;
            out->push_back(v);
        });
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e.text);
        return out;
    }
    LONG Attr(DWORD f, DWORD id, const WCHAR* name) {
        LONG v = -1;
        ui_->Core()->GetItemAttributeInt(f, id, name, &v);
        return v;
    }
    std::unique_ptr<CUIProcMgr> ui_;
    UICore::CUICore* core_ = nullptr;
    std::unique_ptr<Binding200> binding_;
    UIProc::CFreeSizeDlg* dialog_ = nullptr;
};

TEST_F(FreeSize, UnitsConvertThroughDotsAndTheRangesFollow) {
    std::vector<Seen> seen;
    Watch(&seen);
    Run({Look(), Click(15702), Look(), Width(850), Look(), Click(15701), Look()});
    ASSERT_EQ(seen.size(), 4u);
    // The custom size, 2100 x 2970 tenths, in millimetres.
    EXPECT_EQ(seen[0].itemId, 256);
    EXPECT_EQ(seen[0].widthRange, u"(  762 ...  2159)");
    EXPECT_EQ(seen[0].heightRange, u"( 1270 ...  3556)");
    EXPECT_EQ(seen[0].width, u"2100");
    EXPECT_EQ(seen[0].height, u"2970");
    EXPECT_EQ(seen[0].list, (std::vector<std::u16string>{u"Custom Size"}));
    EXPECT_EQ(seen[0].selected, 0);
    EXPECT_TRUE(seen[0].unitEnabled);
    // Inches: 4961 dots -> 827, 7016 -> 1169.
    EXPECT_EQ(seen[1].widthRange, u"(  300 ...   850)");
    EXPECT_EQ(seen[1].heightRange, u"(  500 ...  1400)");
    EXPECT_EQ(seen[1].width, u"827");
    EXPECT_EQ(seen[1].height, u"1169");
    // 850 hundredths: 5100 dots -> 2159 tenths; back in millimetres nothing
    // is converted again.
    EXPECT_EQ(seen[2].width, u"850");
    EXPECT_EQ(seen[3].width, u"2159");
    EXPECT_EQ(seen[3].height, u"2970");
}

TEST_F(FreeSize, ANewNameIsSavedIntoBothListsAndChosenByOk) {
    std::vector<Seen> seen;
    Watch(&seen);
    const INT_PTR r = Run({Name(u"Postcard"), Look(), Width(1000), Height(1480), Click(15715), Look(), Click(1)});
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(seen.size(), 2u);
    // A new name: OK waits for the save, save is enabled.
    EXPECT_EQ(seen[0].itemId, -1);
    EXPECT_FALSE(seen[0].okEnabled);
    EXPECT_TRUE(seen[0].saveEnabled);
    EXPECT_FALSE(seen[0].deleteEnabled);
    // Saved: listed and chosen.
    EXPECT_EQ(seen[1].itemId, 1001);
    EXPECT_EQ(seen[1].list, (std::vector<std::u16string>{u"Custom Size", u"Postcard"}));
    EXPECT_EQ(seen[1].selected, 1);
    EXPECT_TRUE(seen[1].okEnabled);
    EXPECT_TRUE(seen[1].deleteEnabled);
    EXPECT_EQ(V(200), 1001u);
    EXPECT_EQ(V(203), 1001u);
    for (DWORD f : {200u, 203u}) {
        EXPECT_EQ(Attr(f, 1001, u"c"), 1000);
        EXPECT_EQ(Attr(f, 1001, u"D"), 1480);
    }
    // A name differing only in letter case is a new one.
    seen.clear();
    Run({Name(u"POSTCARD"), Look()});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].itemId, -1);
}

TEST_F(FreeSize, SavingIsRefusedAtTheLimitAndWithoutAName) {
    // The limit "bc" is 2: two papers stored, a third name is refused even
    // when it is new.
    EXPECT_EQ(binding_->RegisterPaper({}, u"One", 1, 1000, 1480), 0);
    EXPECT_EQ(binding_->RegisterPaper({}, u"Two", 1, 1000, 1480), 0);
    Run({Name(u"Three"), Click(15715)});
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(7001));
    int was = 0, needs = 0;
    ASSERT_EQ(binding_->DeletePaper(1002, &was, &needs), 1);
    // An empty name.
    Run({Name(u"x"), Name(u""), Click(15715)});
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(7002));
    // A name longer than 31 characters is undone while typing.
    std::vector<Seen> seen;
    Watch(&seen);
    Run({Step(InputStep::Type, 15718, 0, u"abcdefghijklmnopqrstuvwxyz012345"), Look()});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name.size(), 31u);
}

TEST_F(FreeSize, UpdateAndDeleteAskFirst) {
    ASSERT_EQ(binding_->RegisterPaper({}, u"Mine", 1, 1000, 1480), 0);
    // Overwriting asks 5003: declined, nothing changes.
    Run({Name(u"Mine"), Width(1200), No(), Click(15715)});
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(5003));
    EXPECT_EQ(Attr(200, 1001, u"c"), 1000);
    Run({Name(u"Mine"), Width(1200), Yes(), Click(15715)});
    EXPECT_EQ(Attr(200, 1001, u"c"), 1200);
    EXPECT_EQ(Attr(203, 1001, u"c"), 1200);
    // Deleting asks 5000; the current paper with reduce/enlarge on and it
    // as output paper asks 5002.
    Run({Name(u"Mine"), No(), Click(15716)});
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(5000));
    ASSERT_NE(core_->FindItem(200, 1001), nullptr) << "declined";
    ASSERT_EQ(core_->SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(core_->SelectItemById(203, 1001, 0, 0), 1);
    ASSERT_EQ(core_->SelectItemById(200, 1001, 0, 0), 1);
    // The replacement (the default paper) needs reduce/enlarge: Cancel
    // ends with 1001.
    const INT_PTR r = Run({Name(u"Mine"), Yes(), Click(15716), Click(2)});
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(5002));
    EXPECT_EQ(r, 1001);
    EXPECT_EQ(core_->FindItem(200, 1001), nullptr);
    EXPECT_EQ(core_->FindItem(203, 1001), nullptr);
}

TEST_F(FreeSize, OkOnTheCustomSizeWritesBothListsOrShowsTheRefusal) {
    EXPECT_EQ(Run({Width(1500), Height(2000), Click(1)}), IDOK);
    EXPECT_EQ(V(200), 256u);
    for (DWORD f : {200u, 203u}) {
        EXPECT_EQ(Attr(f, 256, u"c"), 1500);
        EXPECT_EQ(Attr(f, 256, u"D"), 2000);
    }
    // With the smallest memory the custom size is refused: the rule's
    // message, the dialog stays open and nothing is written.
    ASSERT_EQ(core_->SelectItemById(200, 9, 0, 0), 1);
    ASSERT_EQ(core_->SelectItemById(221, 5, 0, 0), 1);
    EXPECT_EQ(Run({Width(1600), Click(1)}), 5);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(7003));
    EXPECT_EQ(V(200), 9u);
    EXPECT_EQ(Attr(200, 256, u"c"), 1500);
    // Cancel ends with 2 and leaves the UI core to the opener.
    EXPECT_EQ(Run({Click(2)}), IDCANCEL);
}

TEST_F(FreeSize, OpenedWithoutABindingItBindsTheDocumentPaperSizes) {
    zv::InputScript s;
    s.templateId = 1207;
    s.steps = {Width(1300), Click(1)};
    zv::ClearInput();
    zv::SetDialogInput(s);
    std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(ui_.get(), 1207, 1, 0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->DoModal(nullptr), IDOK);
    EXPECT_EQ(Attr(200, 256, u"c"), 1300);
    EXPECT_EQ(Attr(203, 256, u"c"), 1300);
}

TEST_F(FreeSize, WithoutAdministratorRightsOnlyTheCustomSize) {
    ASSERT_EQ(binding_->RegisterPaper({}, u"Mine", 1, 1000, 1480), 0);
    ASSERT_EQ(core_->SelectItemById(594, 2, 0, 0), 1);
    std::vector<Seen> seen;
    Watch(&seen);
    Run({Look(), Step(InputStep::Choose, 15714, 1), Look()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].saveShown);
    EXPECT_TRUE(seen[0].unitEnabled);  // the custom size
    EXPECT_EQ(seen[1].itemId, 1001);
    EXPECT_FALSE(seen[1].unitEnabled);
}

}  // namespace
}  // namespace controls_test
