// The sample's output-paper dialog (1206) over its papers, which name their
// companion items ("bf", functions 995 and 996): its combo stores only when
// OK asks it to, after the paper's warnings; a refusal keeps the dialog
// open; Cancel turns reduce/enlarge off while the document's paper still
// waits for its output paper.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/outpaper.h"
#include "ui/controls/tests/controls_fixture.h"

namespace controls_test {
namespace {

using zv::InputStep;

class OutPaper : public Controls {
public:
    OutPaper() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // Legal warns, A5 is refused with the installed memory, and turning reduce/enlarge off
        // is refused while the output paper is Executive.
        Replace(c, "<E a=\"5\" j=\"1205\" bf=\"5\" c=\"2159\" D=\"3556\" I=\"4902\" F=\"8202\" z=\"1\" N=\"0\" an=\"1\"/>",
                "<E a=\"5\" j=\"1205\" bf=\"5\" c=\"2159\" D=\"3556\" I=\"4902\" F=\"8202\" z=\"1\" N=\"0\" an=\"1\">"
                "<R><M><y a=\"7001\"/></M></R></E>");
        Replace(c, "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>",
                "    <l><E b=\"300\" a=\"0\"/><M j=\"7007\"/></l>\n"
                "    <l><E b=\"203\" a=\"11\"/><E b=\"221\" a=\"2\"/><M><q a=\"2001\"/><y a=\"7003\"/><r a=\"16\"/>"
                "<s a=\"0\"/></M></l>\n"
                "    <l><E b=\"503\" a=\"2\"/><E b=\"203\" a=\"7\"/><M><q a=\"2001\"/><y a=\"7002\"/><r a=\"48\"/>"
                "<s a=\"0\"/></M></l>");
        // Both are refused, not given way to: they come after the memory.
        Replace(c, "    <F a=\"221\"/>\n    <F a=\"200\"/>", "    <F a=\"221\"/>\n    <F a=\"203\"/>\n    <F a=\"503\"/>\n    <F a=\"200\"/>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));

        out_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(out_->Initialize(nullptr, 1), 1);
        core_ = out_->Manager().Creator().XmlCore();
        ASSERT_NE(core_, nullptr);
        zv::TakeWindowEvents();
    }
    void TearDown() override {
        out_.reset();
        Controls::TearDown();
    }
    DWORD Out(DWORD f) { return UIProc::GetFunctionValue(out_->Core(), f); }
    // A string of the model's resources.
    std::u16string S(DWORD id) { return StringOf(*out_, id); }
    INT_PTR Run(std::vector<InputStep> steps) {
        ScriptModal(1206, std::move(steps));
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(out_.get(), 1206, 1, 0));
        return dialog != nullptr ? dialog->DoModal(nullptr) : -99;
    }
    static InputStep Choose(const char16_t* text) {
        InputStep s;
        s.op = InputStep::Choose;
        s.control = 15602;
        s.text = text;
        s.value = -1;
        return s;
    }
    static InputStep Click(int id) {
        InputStep s;
        s.op = InputStep::Click;
        s.control = id;
        return s;
    }
    static InputStep Answer(int answer) {
        InputStep s;
        s.op = InputStep::AnswerBox;
        s.value = answer;
        return s;
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e.text);
        return out;
    }
    std::unique_ptr<CUIProcMgr> out_;
    UICore::CUICore* core_ = nullptr;
};

TEST_F(OutPaper, TheChoiceIsStoredOnlyByOk) {
    ASSERT_EQ(Out(203), 9u);
    EXPECT_EQ(Run({Choose(u"Letter")}), 5);
    EXPECT_EQ(Out(203), 9u) << "a selection alone stores nothing";
    EXPECT_EQ(Run({Choose(u"Letter"), Click(1)}), IDOK);
    EXPECT_EQ(Out(203), 1u);
    EXPECT_EQ(Out(996), 1u);
    EXPECT_EQ(Out(995), 1u);
}

TEST_F(OutPaper, ADeclinedWarningOrARefusedPaperKeepsTheDialogOpen) {
    // Legal warns: declined, nothing stored and the dialog stays.
    EXPECT_EQ(Run({Choose(u"Legal"), Answer(IDNO), Click(1)}), 5);
    EXPECT_EQ(Out(203), 9u);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(S(7001)), std::u16string::npos);
    // Accepted, it is stored.
    EXPECT_EQ(Run({Choose(u"Legal"), Answer(IDYES), Click(1)}), IDOK);
    EXPECT_EQ(Out(203), 5u);
    // A5 is refused with the installed memory: the rule's message.
    EXPECT_EQ(Run({Choose(u"A5"), Click(1)}), 5);
    EXPECT_EQ(Out(203), 5u);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(7003));
}

TEST_F(OutPaper, CancelTurnsReduceEnlargeOffWhileThePaperWaits) {
    ASSERT_EQ(core_->SelectItemById(503, 1, 0, 0), 1);
    // Nothing waits: the common Cancel.
    out_->DevmodeConverter().ClearPaperFollowUp();
    EXPECT_EQ(Run({Click(2)}), IDCANCEL);
    EXPECT_EQ(Out(503), 1u);
    // The document's paper waits for its output paper: off first.
    ASSERT_EQ(core_->SelectItemById(203, 1, 0, 0), 1);
    out_->DevmodeConverter().MarkPaperFollowUp();
    std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(out_.get(), 1206, -1, 0));
    UIProc::CZoomOutPaperCancelButton button(dialog.get(), 15604);
    button.BindItem();
    EXPECT_EQ(button.OnClicked(), 1);
    EXPECT_EQ(Out(503), 2u);
    // Turning it off is refused with Executive as output paper: the refusal
    // is shown and the dialog stays open.
    ASSERT_EQ(core_->SelectItemById(503, 1, 0, 0), 1);
    ASSERT_EQ(core_->SelectItemById(203, 7, 0, 0), 1);
    EXPECT_EQ(Run({Click(2)}), 5);
    EXPECT_EQ(Out(503), 1u);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], S(7002));
}

}  // namespace
}  // namespace controls_test
