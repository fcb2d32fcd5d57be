// The stamp dialog (1218), the tint-block dialog (1219) and the
// security-string dialog (1242) on the sample model, opened the way their
// buttons open them (the mode flag, the {function, insertion point} pair),
// driven by their scripts; their controls' states, the preview's geometry
// and drawing, and the buttons that register, restore and open them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/commdlg.h"
#include "ui/controls/stampbuttons.h"
#include "ui/controls/stampcontrols.h"
#include "ui/controls/stampdialogs.h"
#include "ui/controls/stamppreview.h"
#include "ui/controls/stamptintcontrols.h"
#include "ui/controls/tests/controls_fixture.h"

namespace controls_test {
namespace {

using zv::InputStep;

// The dialog template ids. The same number picks the script a dialog plays, what CreateModalDialog
// builds and the registration TearDown takes back, so a further dialog id also belongs in
// TearDown's loop.
constexpr WORD kStamp = 1218, kTint = 1219, kField = 1242;

// A preview that counts its refreshes and what the stamp engine saw while
// it drew; it can fail the way an image that cannot draw fails.
class WatchedPreview {
public:
    // Raised by MapState. Compare two readings taken in the same Run, since the preview is made
    // anew for another dialog and starts again at 0.
    int refreshes = 0;
    int draws = 0;
    bool fail = false;
    // Called from inside DrawStamp, the moment at which the preview's temporary settings are in
    // force.
    std::function<void()> whileDrawing;
};
// Wraps either preview class. The counters live in WatchedPreview and not in the template, so the
// fixture can set up both instantiations through one pointer type.
template <class Base>
class TestPreview : public Base, public WatchedPreview {
public:
    using Base::Base;
    int MapState(int state) override {
        ++refreshes;
        return Base::MapState(state);
    }
    // The hook runs before the failure is thrown, so a test can still read the temporary settings
    // of a draw that fails. The exception then leaves through the preview's own drawing code,
    // which has to put the settings back on that path too.
    HBITMAP DrawStamp(Stamp::CStampImage* image, HDC dc) override {
        ++draws;
        if (whileDrawing) whileDrawing();
        if (fail) throw std::runtime_error("the image cannot draw");
        return Base::DrawStamp(image, dc);
    }
};

// A 32-bit surface on a memory DC, white.
struct Surface {
    Surface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height asks GDI for a top-down bitmap, with row 0 at the top.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The DC's former bitmap is kept because a bitmap cannot be deleted while it is selected
        // into a DC. The destructor selects the old one back first, then deletes the bitmap and
        // the DC.
        old = SelectObject(dc, bitmap);
        const RECT all{0, 0, w, h};
        // FillRect takes a system colour index plus one in place of a brush. The background is
        // therefore whatever COLOR_WINDOW is, and the tests compare untouched pixels with
        // GetSysColor(COLOR_WINDOW) and not with a fixed white.
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(intptr_t(COLOR_WINDOW + 1)));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would release the same DC and bitmap a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

// What value and text mean depends on the operation: the answer for AnswerBox, the result for End,
// the virtual key for Key, the characters for Type and SetText. For AnswerFile, 0 confirms with
// the path in text and 1 cancels.
InputStep Step(InputStep::Op op, int control, int value = 0, const std::u16string& text = u"") {
    InputStep s;
    s.op = op;
    s.control = control;
    s.value = value;
    s.text = text;
    return s;
}
InputStep Click(int id) { return Step(InputStep::Click, id); }
// Serves as a marker: the observers in these tests call their look function when they see a Hover
// step. It still counts as one of the test's own steps.
InputStep Look() { return Step(InputStep::Hover, 1); }
// Goes in front of the click that raises the box. The box is modal, so the click cannot finish
// before an answer is there.
InputStep Yes() { return Step(InputStep::AnswerBox, 0, IDYES); }
InputStep SetText(int id, const std::u16string& text) { return Step(InputStep::SetText, id, 0, text); }
InputStep Focus(int id) { return Step(InputStep::Focus, id); }
// Closes the dialog from the script. A Run that returns 5 means that nothing in the test's steps
// closed the dialog, which is how the tests recognise a refused OK.
InputStep EndWith(int result) { return Step(InputStep::End, 0, result); }

class StampDialogs : public Controls {
public:
    // Set in the constructor so that it is in place when Controls::SetUp runs. The fixture builds
    // its manager itself, after it has changed the driver file.
    StampDialogs() { ownManager_ = true; }
    // The order is fixed: the XML is changed and written, the manager is built on it, the user's
    // marks go into the live core, and last come the dialog classes and the control factory.
    void SetUp() override {
        Controls::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be asked for here before going on.
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // Marks of every band: 767 built in, 768 the unsaved settings, 769
        // and 770 registered (also in the registered list); the built-in
        // DRAFT (2) carries the values its definition applies.
        Replace(c, "<E a=\"3\" j=\"2383\" _603=\"COPY\"",
                "<E a=\"767\" j=\"2383\"/><E a=\"768\" j=\"2383\"/>\n      <E a=\"3\" j=\"2383\" _603=\"COPY\"");
        // Mark 2 becomes an entry whose definition sets function 529 to item 1. The entry that
        // carried the DRAFT text follows it under id 9. The Default button test sets 529 to 2
        // first and expects 1 afterwards.
        Replace(c, "<E a=\"2\" j=\"2382\" _603=\"DRAFT\"",
                "<E a=\"2\" j=\"2382\"><R><E b=\"529\" a=\"1\"/></R></E>\n      <E a=\"9\" j=\"2382\" _603=\"DRAFT\"");
        Replace(c, "<E a=\"2\" j=\"2392\" _614=\"Internal Use Only\" _227=\"2\"/>",
                "<E a=\"2\" j=\"2392\" _614=\"Internal Use Only\" _227=\"2\"/><E a=\"768\" j=\"2392\"/>");
        // Colours 3 to 7 of the watermark for the swatches.
        Replace(c, "<E a=\"2\" j=\"2133\" E=\"0\" G=\"0\" R=\"255\"/>\n    </F>",
                "<E a=\"2\" j=\"2133\" E=\"0\" G=\"0\" R=\"255\"/><E a=\"3\" j=\"2133\"/><E a=\"4\" j=\"2133\"/>"
                "<E a=\"5\" j=\"2133\"/><E a=\"6\" j=\"2133\"/><E a=\"7\" j=\"2133\"/>\n    </F>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        // Done on the finished file, so any further Replace belongs above the WriteText call.
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
        core_ = ui_->Manager().Creator().XmlCore();
        ASSERT_NE(core_, nullptr);
        ASSERT_EQ(core_->SelectItemById(594, 1, 0, 0), 1);  // administrator
        // The marks the user registered: 769 and 770 of the stamps, 769 of
        // the tint blocks, in the lists and the choices.
        for (DWORD f : {238u, 210u, 249u}) {
            // 769 goes in before 770. The delete test relies on this neighbourhood: with 770 gone,
            // 769 has to be the current mark.
            AddUserMark(f, 769, u"Mine");
            AddUserMark(f, 770, u"Other");
        }
        for (DWORD f : {239u, 211u, 250u}) AddUserMark(f, 769, u"Secret");
        // AddUserMark asserts inside a helper, which ends only the helper. Without this check the
        // setup would go on with marks missing.
        if (HasFatalFailure()) return;
        UIProc::InstallStampDialogs();
        // Codes 16703 and 16780 get a watched preview, other codes go on to CreateSettingsControl.
        // failDrawing_ and whileDrawing_ are copied when the control is made, so a test must set
        // them before Run; a change made while the dialog is open does not reach the preview.
        UIProc::SetControlFactory([this](DWORD code, UIProc::CPsDlgObj* owner) -> UIProc::IComCtrl* {
            CComCtrl* made = nullptr;
            if (code == 16703) made = stampPreview_ = new TestPreview<UIProc::CPreviewStamp>(owner, 16703);
            if (code == 16780) made = tintPreview_ = new TestPreview<UIProc::CPreviewTint>(owner, 16780);
            if (made == nullptr) return UIProc::CreateSettingsControl(code, owner);
            // The two pointers have different types, so one arm is cast to the shared base and the
            // other converts to match.
            WatchedPreview* w = code == 16703 ? static_cast<WatchedPreview*>(stampPreview_) : tintPreview_;
            w->fail = failDrawing_;
            w->whileDrawing = whileDrawing_;
            // Called by hand because a control made here does not pass through
            // CreateSettingsControl.
            made->BindItem();
            return made;
        });
    }
    void TearDown() override {
        // A test that stopped at an ASSERT can leave an observer behind that refers to its dead
        // locals, so it is taken off before anything else.
        zv::SetInputObserver(nullptr);
        for (WORD t : {kStamp, kTint, kField}) UIProc::RegisterModalDialogClass(t, nullptr);
        // The kept dialog was built on the manager, so it has to go before the manager does.
        last_.reset();
        ui_.reset();
        Controls::TearDown();
    }

    // Gives the id of a function's current item: after Sel(213, 2) it returns 2.
    DWORD V(DWORD f) { return UIProc::GetFunctionValue(ui_->Core(), f); }
    // Builds the entry and hands it to the core with AddItem; it is not deleted here. The name
    // goes into z, the text that GetZText reads back, and names such as "Mine" and "Secret" are
    // what the name-in-use checks run into.
    void AddUserMark(DWORD f, LONG id, const std::u16string& name) {
        auto* item = new UICore::CCoreItemInfo();
        item->SetTagName(u"E");
        item->SetAttributeInt(nullptr, u"a", id);
        item->SetAttributeInt(nullptr, u"j", 0);
        item->SetText(u"z", name.c_str());
        ASSERT_EQ(core_->AddItem(f, item, 1, 0), 1) << f << " " << id;
    }
    // A failing ASSERT leaves only this helper. The test is marked as failed but carries on with
    // its next line.
    void Sel(DWORD f, DWORD item) { ASSERT_EQ(core_->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    std::u16string Str(DWORD f) {
        std::u16string t;
        UIProc::GetFunctionString(ui_.get(), f, &t);
        return t;
    }
    // Writes straight to the core, with no control or dialog taking part, so a test can start from
    // texts that the edits would not let a user type.
    void SetStr(DWORD f, const std::u16string& t) { ASSERT_EQ(core_->SetCurrentItemText(f, t.c_str()), 1) << f; }
    std::u16string UiS(DWORD id) {
        std::u16string t;
        ui_->Resources().GetString(id, &t);
        return t;
    }

    // Runs a dialog as its button does; at every "hover" step, look sees it.
    INT_PTR Run(WORD templateId, LPARAM parameter, std::vector<InputStep> steps,
                std::function<void(UIProc::CPsDlgObj*, HWND)> look = nullptr) {
        // Counted before the vector is moved away. It separates the test's own steps from the
        // closing step that comes behind them.
        const size_t own = steps.size();
        ScriptModal(templateId, std::move(steps));
        // Scripts for dialogs that this one opens have to be in place before DoModal, because they
        // are played from within it. They are cleared, so they serve a single Run.
        for (zv::InputScript& s : also_) zv::SetDialogInput(std::move(s));
        also_.clear();
        // The snapshot slot handed to the dialog. The observer deletes the same slot, so the two
        // must agree.
        constexpr LONG kSlot = 1;
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(ui_.get(), templateId, kSlot, parameter));
        // A number the tests never expect as a result, so a dialog that could not be made shows up
        // as a failed comparison and not as a crash.
        if (dialog == nullptr) return -99;
        UIProc::CPsDlgObj* running = dialog.get();
        size_t played = 0;
        zv::SetInputObserver([&](HWND window, const InputStep& s) {
            // Steps played in a dialog opened from this one arrive here as well. Counting them
            // would reach own too early and drop the snapshot while the test's steps are still
            // running.
            if (zv::DialogTemplateId(window) != templateId) return;
            if (s.op == InputStep::Hover && look) look(running, window);
            // The dialog is still open after the test's own steps: what they
            // did stays, as after OK (the end with 5 would roll it back).
            if (++played == own) core_->DeleteSnapshot(kSlot);
        });
        const INT_PTR r = dialog->DoModal(nullptr);
        // The observer refers to locals of this function, so it must not outlive the modal loop.
        zv::SetInputObserver(nullptr);
        // Kept so that a test can still question the dialog object after it has closed, as with
        // InsertionPoint(). The next Run replaces it.
        last_ = std::move(dialog);
        return r;
    }
    // A second script, for a dialog the next Run opens.
    void AlsoScript(WORD templateId, std::vector<InputStep> steps) {
        // Makes sure the second dialog ends even if the given steps do not close it; otherwise its
        // modal loop would keep the whole test waiting.
        steps.push_back(EndWith(5));
        zv::InputScript s;
        s.templateId = templateId;
        s.steps = std::move(steps);
        also_.push_back(std::move(s));
    }
    // Taking the events also empties the record, so a call reports only what came since the one
    // before. Call it once after a Run and keep the result.
    std::vector<zv::WindowEvent> Boxes() {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox || e.kind == zv::WindowEvent::OpenFile) out.push_back(e);
        return out;
    }
    static std::u16string Text(HWND dialog, int id) {
        // A longer text is cut to 255 characters, well above the 63 that the stamp text accepts.
        WCHAR b[256] = {};
        GetWindowTextW(GetDlgItem(dialog, id), b, 256);
        return b;
    }
    // Fills the pair that travels through LPARAM: the function first, then the insertion point. A
    // point of -1 is stored as 0xFFFFFFFF and has to be read back as a signed number. The dialog
    // receives the address of the array, so the array must live until Run returns.
    static DWORD Request(DWORD* pair, DWORD function, LONG point) {
        pair[0] = function;
        pair[1] = DWORD(point);
        return 0;
    }

    std::unique_ptr<CUIProcMgr> ui_;
    // Borrowed from the manager and of no use once ui_ is reset.
    UICore::CUICore* core_ = nullptr;
    std::unique_ptr<UIProc::CPsDlgObj> last_;
    std::vector<zv::InputScript> also_;
    // These two point to the preview made last. The factory hands the control over to the dialog,
    // so read them from a look function, while that dialog exists.
    TestPreview<UIProc::CPreviewStamp>* stampPreview_ = nullptr;
    TestPreview<UIProc::CPreviewTint>* tintPreview_ = nullptr;
    bool failDrawing_ = false;
    std::function<void()> whileDrawing_;
};

// --- The field's line -----------------------------------------------------------

TEST(SecurityFieldLine, TheFieldAlwaysTakesALineOfItsOwn) {
    // point goes in as the caret and wantPoint is the place just behind the field. In "ABC\r\nDEF"
    // with the caret at 1, the next line break ends at 5, the four characters of 'pc' go in there,
    // and the new point is 9. Where the field is appended to "AB", the sum is 2 + 2 + 4 = 8.
    struct Case {
        const char16_t* text;
        const char16_t* field;
        LONG point;
        const char16_t* want;
        LONG wantPoint;
    } cases[] = {
        {u"", u"'user'", 0, u"'user'", 6},
        {u"ABC\r\nDEF", u"'pc'", 1, u"ABC\r\n'pc'\r\nDEF", 9},
        {u"ABC\r\nDEF", u"'pc'", 5, u"ABC\r\n'pc'\r\nDEF", 9},  // just behind the line break
        {u"ABC\r\n\r\n", u"'pc'", -1, u"ABC\r\n'pc'", 9},       // trailing breaks go first
        {u"ABC", u"'pc'", 0, u"'pc'\r\nABC", 4},
        {u"ABC", u"'pc'", 2, u"ABC\r\n'pc'", 9},                // no break after the point: appended
        {u"ABC\r\nDEF\r\n", u"'ip'", 9, u"ABC\r\nDEF\r\n'ip'", 14},
        {u"ABC\r\n\r\n", u"'pc'", 7, u"ABC\r\n'pc'", 9},        // a caret the trimming left behind appends
        {u"AB", u"'pc'", 400, u"AB\r\n'pc'", 8},
        {u"", u"'date'", -1, u"'date'", 6},
    };
    for (const Case& c : cases) {
        // A copy, because InsertFieldLine changes the point and the messages below still need the
        // one from the table.
        LONG point = c.point;
        EXPECT_EQ(UIProc::InsertFieldLine(c.text, c.field, &point), c.want) << zv::ToUtf8(c.text) << " " << c.point;
        EXPECT_EQ(point, c.wantPoint) << zv::ToUtf8(c.text) << " " << c.point;
    }
    // With the flag set, characters above U+00FF count double: 32 of them make 64. U+00FF itself
    // counts once and U+0100 twice, which gives the 3 two lines below.
    EXPECT_EQ(UIProc::CountedLength(std::u16string(32, u'\u4E00'), true), 64u);
    EXPECT_EQ(UIProc::CountedLength(std::u16string(32, u'\u4E00'), false), 32u);
    EXPECT_EQ(UIProc::CountedLength(u"\u00FF\u0100", true), 3u);
    // Spaces, the ideographic space U+3000 and complete CR LF pairs count as blank. A line feed
    // without its carriage return counts as content.
    EXPECT_TRUE(UIProc::IsBlankName(u"   \u3000"));
    EXPECT_TRUE(UIProc::IsBlankName(u" \r\n\u3000\r\n"));
    EXPECT_FALSE(UIProc::IsBlankName(u" \n "));
    EXPECT_FALSE(UIProc::IsBlankName(u" a"));
}

// --- The security-string dialog ----------------------------------------------------

TEST_F(StampDialogs, TheFieldDialogWritesTheTargetAndItsMirror) {
    DWORD pair[2];
    SetStr(620, u"ABC\r\nDEF");
    // Point 1 lies inside the first line, so the field goes behind that line's break, and the new
    // point is 5 + 4 = 9.
    Request(pair, 620, 1);
    EXPECT_EQ(Run(kField, reinterpret_cast<LPARAM>(pair), {Click(16842)}), 1);
    EXPECT_EQ(Str(620), u"ABC\r\n'pc'\r\nDEF");
    EXPECT_EQ(Str(603), u"ABC\r\n'pc'\r\nDEF") << "620 mirrors into 603";
    EXPECT_EQ(dynamic_cast<UIProc::CAddSecurityStringDlg*>(last_.get())->InsertionPoint(), 9);

    // The tint text at the bottom keeps three lines: the fourth goes first.
    Sel(227, 2);
    // ba is the number of lines allowed. Four lines are cut to three and the field makes the
    // fourth again, which fits into 5.
    ASSERT_EQ(core_->SetItemAttributeInt(614, 0, u"ba", 5), 1);
    SetStr(614, u"A\r\nB\r\nC\r\nD");
    Request(pair, 614, -1);
    EXPECT_EQ(Run(kField, reinterpret_cast<LPARAM>(pair), {Click(16841)}), 1);
    EXPECT_EQ(Str(614), u"A\r\nB\r\nC\r\n'user'");

    // Too many lines: result 2, nothing changed.
    ASSERT_EQ(core_->SetItemAttributeInt(614, 0, u"ba", 3), 1);
    SetStr(614, u"A\r\nB\r\nC");
    EXPECT_EQ(Run(kField, reinterpret_cast<LPARAM>(pair), {Click(16841)}), 2);
    EXPECT_EQ(Str(614), u"A\r\nB\r\nC");

    // 32 characters above U+00FF count 64 against the cap of 63.
    ASSERT_EQ(core_->SetItemAttributeInt(620, 0, u"an", 1), 1);
    SetStr(620, u"");
    Request(pair, 620, -1);
    int answer = -1;
    // The look calls InsertField directly to pass a text of chosen length. The script has no
    // closing click, so the result 2 shows that the refused insertion ended the dialog itself;
    // otherwise Run would return 5.
    EXPECT_EQ(Run(kField, reinterpret_cast<LPARAM>(pair), {Look()},
                  [&](UIProc::CPsDlgObj* d, HWND) {
                      answer = dynamic_cast<UIProc::CAddSecurityStringDlg*>(d)->InsertField(
                          std::u16string(32, u'\u4E00'));
                  }),
              2);
    // A return of 1 does not mean that the field went in: the text below is still empty.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Str(620), u"");

    // A function without a current item leaves the dialog open.
    Request(pair, 9999, -1);
    EXPECT_EQ(Run(kField, reinterpret_cast<LPARAM>(pair), {Click(16841)}), 5);
}

TEST_F(StampDialogs, TitlesByModeAndTheFocusFlagOfTheAddButton) {
    struct Case {
        WORD dialog;
        LPARAM mode;
        DWORD title;
    } cases[] = {{kStamp, 0, 60117}, {kStamp, 1, 60118}, {kTint, 0, 60119}, {kTint, 1, 60120}};
    for (const Case& c : cases) {
        std::u16string title;
        Run(c.dialog, c.mode, {Look()}, [&](UIProc::CPsDlgObj*, HWND w) {
            WCHAR b[128] = {};
            GetWindowTextW(w, b, 128);
            title = b;
        });
        EXPECT_EQ(title, UiS(c.title)) << c.dialog << " " << c.mode;
        // Two empty strings would be equal as well, so a title that was never read or a missing
        // resource string must not pass.
        EXPECT_FALSE(title.empty());
    }
    // Leaving the stamp text sets the flag; the next handled command clears it.
    std::vector<int> flags;
    Sel(813, 1);
    // The focus enters the multi-line text 16711 and moves on to the name 16706, so the first look
    // finds the flag at 1. The click on the text radio 16715 is the handled command that brings it
    // back to 0.
    Run(kStamp, 1, {Focus(16711), Focus(16706), Look(), Click(16715), Look()},
        [&](UIProc::CPsDlgObj* d, HWND) {
            flags.push_back(dynamic_cast<UIProc::ITextFocusFlag*>(d->FindControl(16713))->TextFocusFlag());
        });
    EXPECT_EQ(flags, (std::vector<int>{1, 0}));
}

TEST_F(StampDialogs, TheAddButtonInsertsAtTheCaretAndScrollsToIt) {
    // Button 16713 works only under these conditions: the text kind, a mark above 768 and 212 at
    // 0. The state table further down shows it unavailable when one of them is missing.
    Sel(813, 1);
    Sel(210, 769);
    Sel(212, 0);  // the field buttons are offered
    SetStr(620, u"ABC\r\nDEF");
    AlsoScript(kField, {Look(), Click(16841)});
    LONG caret = -1;
    // The second script is played inside Click(16713), so by the time of the look the field dialog
    // has closed and its text has been taken over.
    Run(kStamp, 0,
        {Focus(16711), Step(InputStep::Key, 16711, 0x23 /* End */), Click(16713), Look()},
        [&](UIProc::CPsDlgObj* d, HWND w) {
            DWORD s = 0, e = 0;
            SendMessageW(GetDlgItem(w, 16711), EM_GETSEL, WPARAM(&s), LPARAM(&e));
            caret = LONG(e);
            (void)d;
        });
    // Checked first because npos plus 6 wraps round to 5 and would make the caret comparison
    // misleading.
    EXPECT_EQ(Str(620).find(u"'user'") != std::u16string::npos, true) << zv::ToUtf8(Str(620));
    const std::u16string text = Str(620);
    // 6 is the length of 'user' with its quotes. The place is searched for in the text, so the
    // check does not depend on which line took the field.
    EXPECT_EQ(caret, LONG(text.find(u"'user'") + 6)) << zv::ToUtf8(text);
    EXPECT_EQ(Str(603), text);
}

TEST_F(StampDialogs, StampOnlyFieldsAreHiddenForTheTintText) {
    Sel(813, 1);
    Sel(212, 0);
    for (WORD opener : {kStamp, kTint}) {
        std::vector<bool> shown;
        Sel(opener == kStamp ? 210 : 211, 769);
        AlsoScript(kField, {Look(), EndWith(2)});
        // Run passes over the steps of other dialogs, but here the look belongs to the field
        // dialog. The test therefore does Run's work itself, with an observer that listens to
        // kField.
        ScriptModal(opener, {Click(opener == kStamp ? 16713 : 16788)});
        for (zv::InputScript& s : also_) zv::SetDialogInput(std::move(s));
        also_.clear();
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(ui_.get(), opener, 1, 0));
        zv::SetInputObserver([&](HWND w, const InputStep& s) {
            // The loop reads each control's own WS_VISIBLE bit. IsWindowVisible would also depend
            // on whether the parent windows are shown.
            if (s.op == InputStep::Hover && zv::DialogTemplateId(w) == kField)
                for (int id : {16841, 16844, 16847})
                    shown.push_back((GetWindowLongW(GetDlgItem(w, id), GWL_STYLE) & WS_VISIBLE) != 0);
        });
        dialog->DoModal(nullptr);
        zv::SetInputObserver(nullptr);
        const bool stamp = opener == kStamp;
        EXPECT_EQ(shown, (std::vector<bool>{true, stamp, stamp})) << opener;
    }
}

// --- The preview -----------------------------------------------------------------

TEST(StampPreviewGeometry, TheMiniatureIsScaledAndCentred) {
    UIProc::PreviewGeometry g;
    // One pixel of border on each side leaves 198 by 98. The height is the tighter limit, so the
    // width is 2100 * 98 / 2970 = 69.3, cut to 69, and the page starts at 1 + (198 - 69) / 2 = 65.
    ASSERT_TRUE(UIProc::ComputePreviewGeometry(RECT{0, 0, 200, 100}, 2100, 2970, &g));
    EXPECT_DOUBLE_EQ(g.scale, 98.0 / 2970.0);
    EXPECT_EQ(g.page.left, 65);
    EXPECT_EQ(g.page.top, 1);
    EXPECT_EQ(g.page.right - g.page.left, 69);
    EXPECT_EQ(g.page.bottom - g.page.top, 98);
    ASSERT_TRUE(UIProc::ComputePreviewGeometry(RECT{0, 0, 200, 100}, 2970, 2100, &g));
    EXPECT_EQ(g.page.right - g.page.left, 138);  // 2970 * 98 / 2100 = 138.6
    EXPECT_EQ(g.page.left, 1 + (198 - 138) / 2);
    // No page comes out of a paper without width, nor out of a control of 2 by 2, where the border
    // leaves nothing inside.
    EXPECT_FALSE(UIProc::ComputePreviewGeometry(RECT{0, 0, 200, 100}, 0, 2970, &g));
    EXPECT_FALSE(UIProc::ComputePreviewGeometry(RECT{0, 0, 2, 2}, 2100, 2970, &g));
}

TEST_F(StampDialogs, ThePreviewMeasuresThePageAndRestoresWhatItChangesToDraw) {
    UICore::CCoreItemInfo* paper = core_->GetCurrentItem(203);
    ASSERT_NE(paper, nullptr);
    paper->SetAttributeInt(nullptr, u"I", 2100);
    paper->SetAttributeInt(nullptr, u"F", 2970);
    Sel(210, 2);
    Sel(213, 2);
    Sel(801, 1);  // monochrome: the colour is black while drawing
    // 99 is not an item used here, so a hook that never ran cannot be taken for black, which is 0.
    DWORD during = 99;
    whileDrawing_ = [&] { during = V(213); };
    struct Seen {
        RECT page;
        SIZE size;
    };
    std::vector<Seen> seen;
    std::vector<COLORREF> pixels;
    auto look = [&](UIProc::CPsDlgObj* d, HWND) {
        auto* preview = dynamic_cast<UIProc::CStampTintPreview*>(d->FindControl(16703));
        // The control gets the size used in the geometry test, so the page is again 65 to 134 by 1
        // to 99. Initialize has to follow the move for the preview to measure the new size.
        MoveWindow(preview->GetCtrlHwnd(), 0, 0, 200, 100, FALSE);
        preview->Initialize();
        seen.push_back({preview->PageRect(), preview->PageSize()});
        // Draw it into a surface of its own.
        Surface surface(200, 100);
        HDC dc = surface.dc;
        RECT all{0, 0, 200, 100};
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_STATIC;
        di.CtlID = 16703;
        di.hwndItem = preview->GetCtrlHwnd();
        di.hDC = dc;
        di.rcItem = all;
        // The structure is filled in as an owner-draw message would bring it, which lets the test
        // call Draw on a bitmap it can read back.
        EXPECT_EQ(preview->Draw(&di), 1);
        pixels.clear();
        // In order: two opposite corners on the frame, a point well beside the page, one inside
        // it, and the columns just left and right of it. The page covers 65 to 133, since its
        // right edge 134 is exclusive.
        for (POINT p : std::vector<POINT>{{0, 0}, {199, 99}, {10, 50}, {100, 50}, {64, 50}, {134, 50}})
            pixels.push_back(GetPixel(dc, p.x, p.y));
    };
    Run(kStamp, 0, {Look()}, look);
    // Checked with an ASSERT because the lines below index into the vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].page.left, 65);
    EXPECT_EQ(seen[0].page.top, 1);
    EXPECT_EQ(seen[0].page.right, 65 + 69);
    EXPECT_EQ(seen[0].page.bottom, 99);
    EXPECT_EQ(seen[0].size.cx, 2100);
    EXPECT_EQ(seen[0].size.cy, 2970);
    EXPECT_EQ(during, 0u) << "black while drawing in monochrome";
    EXPECT_EQ(V(213), 2u) << "restored after drawing";
    ASSERT_EQ(pixels.size(), 6u);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(pixels[0], frame);
    EXPECT_EQ(pixels[1], frame);
    EXPECT_EQ(pixels[2], GetSysColor(COLOR_WINDOW)) << "beside the miniature nothing is drawn";
    EXPECT_NE(pixels[3], face) << "the miniature is the stamp engine's bitmap";

    // Landscape: 800 differs from the portrait radio's item.
    const DWORD portrait = UIProc::GetControlItemValue(ui_.get(), 10103);
    Sel(800, portrait == 1 ? 2 : 1);
    seen.clear();
    Run(kStamp, 0, {Look()}, look);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size.cx, 2970);
    EXPECT_EQ(seen[0].size.cy, 2100);

    // A stamp image that fails or throws: the values come back all the same
    // and the page is the button face.
    failDrawing_ = true;
    Sel(800, portrait);
    // Set back to 99, or the 0 from the earlier runs would pass even if the failing draw never
    // reached the hook.
    during = 99;
    Run(kStamp, 0, {Look()}, look);
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(V(213), 2u);
    ASSERT_EQ(pixels.size(), 6u);
    EXPECT_EQ(pixels[3], face);
    // The same point kept the surface's colour after a good draw. After a failure the button face
    // covers the area beside the page as well.
    EXPECT_EQ(pixels[2], face);
}

TEST_F(StampDialogs, TheTintPreviewDrawsThreeLinesAndTurnsForBooklets) {
    UICore::CCoreItemInfo* paper = core_->GetCurrentItem(203);
    ASSERT_NE(paper, nullptr);
    paper->SetAttributeInt(nullptr, u"I", 2100);
    paper->SetAttributeInt(nullptr, u"F", 2970);
    Sel(211, 769);
    Sel(227, 2);
    // One line more than the dialog shows, so that the shown, the previewed and the stored text
    // can be told apart.
    SetStr(614, u"A\r\nB\r\nC\r\nD");
    Sel(811, 2);
    Sel(801, 1);
    std::u16string text;
    DWORD colour = 0;
    whileDrawing_ = [&] {
        // Read in the midst of drawing, when 614 holds the shortened text for the stamp engine.
        // After Run it has to be back to four lines.
        text = Str(614);
        colour = V(811);
    };
    SIZE size{};
    std::u16string shown;
    Run(kTint, 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND w) {
        auto* preview = dynamic_cast<UIProc::CStampTintPreview*>(d->FindControl(16780));
        shown = Text(w, 16787);
        Surface surface(120, 160);
        DRAWITEMSTRUCT di{};
        di.hDC = surface.dc;
        di.hwndItem = preview->GetCtrlHwnd();
        preview->Draw(&di);
        size = preview->PageSize();
    });
    EXPECT_EQ(shown, u"A\r\nB\r\nC") << "shown with three lines";
    EXPECT_EQ(text, u"A\r\nB\r\nC") << "previewed with three lines";
    EXPECT_EQ(Str(614), u"A\r\nB\r\nC\r\nD") << "stored with four";
    (void)colour;  // the monochrome colour is control 15820's item, which the sample's pages lack
    EXPECT_EQ(V(811), 2u);
    EXPECT_EQ(size.cx, 2100);

    // Duplex booklets turn the rule round: the portrait radio's item is
    // landscape.
    Sel(501, 1);
    Sel(507, 1);
    Sel(800, UIProc::GetControlItemValue(ui_.get(), 10103));
    Run(kTint, 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND) {
        size = dynamic_cast<UIProc::CStampTintPreview*>(d->FindControl(16780))->PageSize();
    });
    // The long edge is now the width, although the paper entry still says 2100 by 2970.
    EXPECT_EQ(size.cx, 2970);
}

// --- States ----------------------------------------------------------------------

TEST_F(StampDialogs, TheLockRuleAndTheDisplayRules) {
    struct Row {
        WORD control;
        DWORD mark;
        DWORD lock;   // 1 locked
        DWORD admin;  // 594
        bool add;
        DWORD kind;   // 813: 1 text, 2 bitmap
        DWORD placement;  // 212
        // The answer of MapState: 0 is enabled and 2 disabled. 1 is for a control that does not
        // apply to the dialog as it stands, such as the delete button in add mode or the open-file
        // button with the text kind.
        int want;
    } rows[] = {
        // The text label: marks up to 768 disabled in settings mode.
        {16734, 768, 2, 1, false, 1, 0, 2},
        {16734, 769, 2, 1, false, 1, 0, 0},
        {16734, 769, 1, 1, false, 1, 0, 2},
        {16734, 769, 2, 2, false, 1, 0, 2},
        {16734, 0, 2, 1, true, 1, 0, 0},
        // The text edit: 768 enabled, 767 disabled, everything in add mode.
        {16711, 767, 2, 1, false, 1, 0, 2},
        {16711, 768, 2, 1, false, 1, 0, 0},
        {16711, 767, 2, 1, true, 1, 0, 0},
        // The delete button.
        {16708, 768, 2, 1, false, 1, 0, 2},
        {16708, 769, 2, 1, false, 1, 0, 0},
        {16708, 769, 1, 1, false, 1, 0, 2},
        {16708, 769, 2, 2, false, 1, 0, 2},
        {16708, 769, 2, 1, true, 1, 0, 1},
        // The stamp's security-string add button.
        {16713, 769, 2, 1, false, 2, 0, 1},
        {16713, 768, 2, 1, false, 1, 0, 2},
        {16713, 769, 2, 1, false, 1, 0, 0},
        {16713, 769, 2, 1, false, 1, 1, 2},
        {16713, 0, 2, 1, true, 1, 0, 0},
        {16713, 769, 1, 1, false, 1, 0, 2},
        // The file-name label and the open-file button.
        {16709, 768, 2, 1, false, 2, 0, 2},
        {16709, 769, 2, 1, false, 2, 0, 0},
        {16709, 0, 2, 1, true, 2, 0, 0},
        {16712, 769, 2, 1, false, 2, 0, 0},
        {16712, 769, 2, 1, false, 1, 0, 1},
        {16712, 769, 1, 1, false, 2, 0, 2},
        // The bitmap radio: 768 enabled, 767 disabled.
        {16716, 767, 2, 1, false, 1, 0, 2},
        {16716, 768, 2, 1, false, 1, 0, 0},
        {16716, 767, 2, 1, true, 1, 0, 0},
        // The tint's security-string add button.
        {16788, 768, 2, 1, false, 1, 0, 2},
        {16788, 769, 2, 1, false, 1, 0, 0},
        {16788, 768, 2, 1, true, 1, 0, 0},
        {16788, 769, 2, 2, false, 1, 0, 2},
    };
    // Each dialog is opened once per mode, four runs in all, and a run goes through only the rows
    // that fit it.
    for (bool add : {false, true})
        for (WORD dialog : {kStamp, kTint}) {
            Run(dialog, add ? 1 : 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND) {
                for (const Row& r : rows) {
                    // Control ids from 16780 on belong to the tint dialog, smaller ones to the
                    // stamp dialog.
                    if (r.add != add || (r.control >= 16780) != (dialog == kTint)) continue;
                    const DWORD mark = dialog == kTint ? 211 : 210;
                    // The settings are changed in the core under the open dialog and MapState is
                    // then asked directly, so the result does not depend on the dialog noticing
                    // the change. The lock is function 515 for tint blocks and 516 for stamps.
                    ASSERT_EQ(core_->SelectItemById(mark, r.mark, 0, 0), 1) << r.mark;
                    core_->SelectItemById(dialog == kTint ? 515 : 516, r.lock, 0, 0);
                    core_->SelectItemById(594, r.admin, 0, 0);
                    core_->SelectItemById(813, r.kind, 0, 0);
                    core_->SelectItemById(212, r.placement, 0, 0);
                    // Keeps 586 out of the table, because at 1 it disables the delete button
                    // whatever the row says. That case has its own check at the end.
                    core_->SelectItemById(586, 2, 0, 0);
                    UIProc::IComCtrl* c = d->FindControl(r.control);
                    ASSERT_NE(c, nullptr) << r.control;
                    EXPECT_EQ(c->MapState(0), r.want) << r.control << " mark " << r.mark << " lock " << r.lock
                                                      << " admin " << r.admin << " add " << r.add << " kind "
                                                      << r.kind << " 212 " << r.placement;
                }
                // The last row of a run can leave 594 at 2 or a lock at 1, and Run keeps what a
                // look changed. Without these lines the next dialog would open under those
                // settings.
                core_->SelectItemById(594, 1, 0, 0);
                core_->SelectItemById(516, 2, 0, 0);
                core_->SelectItemById(515, 2, 0, 0);
            });
        }
    // 586 at 1 disables the delete button.
    Sel(210, 769);
    Sel(586, 1);
    int state = -1;
    Run(kStamp, 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND) { state = d->FindControl(16708)->MapState(0); });
    EXPECT_EQ(state, 2);
}

// --- Shared controls -------------------------------------------------------------

TEST_F(StampDialogs, DeleteSelectsThePredecessorAndMakesOkTheDefault) {
    Sel(210, 770);
    std::vector<DWORD> marks;
    std::vector<LRESULT> defaults;
    Run(kStamp, 0, {Yes(), Click(16708), Look(), Yes(), Click(16708), Look()},
        [&](UIProc::CPsDlgObj*, HWND w) {
            marks.push_back(V(210));
            // DM_GETDEFID returns the button's id in the low word and a flag in the high word.
            defaults.push_back(LOWORD(SendMessageW(w, DM_GETDEFID, 0, 0)));
        });
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], 769u) << "the predecessor of 770";
    // Only an upper bound, since the neighbour of 769 comes from the marks in the driver file. It
    // has to be one that the user did not register.
    EXPECT_LT(marks[1], 769u) << "the predecessor of 769";
    // With no registered mark left the delete button is disabled, so it cannot remain the button
    // that Enter presses.
    EXPECT_EQ(defaults[1], IDOK);
    // A deleted mark has to vanish from the choice and from both lists that go with it.
    for (DWORD f : {210u, 238u, 249u})
        for (DWORD id : {769u, 770u}) EXPECT_EQ(core_->FindItem(f, id), nullptr) << f << " " << id;
    // Without a yes nothing goes.
    Sel(211, 769);
    Run(kTint, 0, {Step(InputStep::AnswerBox, 0, IDNO), Click(16785)});
    EXPECT_NE(core_->FindItem(211, 769), nullptr);
}

TEST_F(StampDialogs, TextLimitsAngleAndCamouflage) {
    Sel(813, 1);
    // 229 at 2 is what the camouflage icon at the end of the test shows.
    Sel(229, 2);
    std::u16string name, text, angle1, angle2;
    int slider = -1;
    DWORD icon = 0;
    // An edit's length limit holds for typed characters, not for a text set by the program. The
    // fields are therefore emptied with SetText and filled with Type: 40 characters stop at 31 and
    // 70 stop at 63. The lone "-" has to be left alone as the start of a number, while 999 is
    // brought down to 359.
    Run(kStamp, 1,
        {SetText(16706, u""), Step(InputStep::Type, 16706, 0, std::u16string(40, u'n')), SetText(16711, u""),
         Step(InputStep::Type, 16711, 0, std::u16string(70, u't')), SetText(16752, u""),
         Step(InputStep::Type, 16752, 0, u"-"), Look(), SetText(16752, u""), Step(InputStep::Type, 16752, 0, u"999"),
         Look()},
        [&](UIProc::CPsDlgObj*, HWND w) {
            name = Text(w, 16706);
            text = Text(w, 16711);
            // Tells the first look from the second. It works because the first reads "-", which is
            // not empty.
            if (angle1.empty())
                angle1 = Text(w, 16752);
            else
                angle2 = Text(w, 16752);
            slider = int(SendMessageW(GetDlgItem(w, 16756), TBM_GETPOS, 0, 0));
        });
    EXPECT_EQ(name.size(), 31u);
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(angle1, u"-");
    EXPECT_EQ(angle2, u"359");
    EXPECT_EQ(slider, 359);
    LONG angle = 0;
    // The angle is kept as the X value of item 0 of function 404.
    ASSERT_NE(core_->FindItem(404, 0), nullptr);
    core_->FindItem(404, 0)->GetXValue(&angle);
    EXPECT_EQ(angle, 359);
    Run(kTint, 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND) {
        icon = dynamic_cast<UIProc::CCamouflageIcon*>(d->FindControl(16784))->ShownIcon();
    });
    EXPECT_EQ(icon, 3201u);
}

// The installed families that are not raster fonts, once each; the chosen
// face is the font function's text.
int CountScalable(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM data) {
    if ((type & RASTER_FONTTYPE) == 0) ++*reinterpret_cast<int*>(data);
    // Returning 0 would end the enumeration after the first font.
    return 1;
}

TEST_F(StampDialogs, TheFontComboListsTheScalableFamilies) {
    // An empty face name together with DEFAULT_CHARSET asks for the families of all character
    // sets.
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    int scalable = 0;
    EnumFontFamiliesExW(nullptr, &all, &CountScalable, reinterpret_cast<LPARAM>(&scalable), 0);
    int entries = -1;
    std::u16string first;
    Run(kStamp, 0, {Step(InputStep::Choose, 16747, 0), Look()}, [&](UIProc::CPsDlgObj*, HWND w) {
        HWND combo = GetDlgItem(w, 16747);
        entries = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        WCHAR b[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, 0, LPARAM(b));
        first = b;
    });
    EXPECT_EQ(entries, scalable);
    // On a host without scalable fonts the list is empty, there is nothing to choose, and the
    // count above is the whole test.
    if (entries > 0) {
        EXPECT_EQ(Str(617), first);
    }
}

// --- Stamp controls --------------------------------------------------------------

TEST_F(StampDialogs, TheBitmapKindAndTheChooser) {
    Sel(210, 769);
    Sel(813, 1);
    // An empty path is what makes the bitmap radio open the file chooser; with a path in 607 it
    // only changes the kind.
    SetStr(607, u"");
    // Cancelled: the text kind stays and has the focus.
    bool focused = false;
    Run(kStamp, 0, {Step(InputStep::AnswerFile, 0, 1), Click(16716), Look()},
        [&](UIProc::CPsDlgObj*, HWND w) { focused = GetFocus() == GetDlgItem(w, 16715); });
    EXPECT_EQ(V(813), 1u);
    EXPECT_TRUE(focused);
    auto events = Boxes();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, zv::WindowEvent::OpenFile);
    EXPECT_EQ(events[0].caption, UiS(60084));
    EXPECT_EQ(events[0].extension, u"bmp");
    // The path buffer offered to the chooser, MAX_PATH characters.
    EXPECT_EQ(events[0].size, 260u);
    // The filter as pairs, each a label followed by its pattern.
    EXPECT_EQ(events[0].items,
              (std::vector<std::u16string>{u"BMP Files(*.bmp)", u"*.bmp", u"DIB Files(*.dib)", u"*.dib",
                                           u"All Files(*.*)", u"*.*"}));
    // With a path the kind changes without asking.
    SetStr(607, u"C:\\pictures\\logo.bmp");
    Run(kStamp, 0, {Click(16716)});
    EXPECT_EQ(V(813), 2u);
    EXPECT_TRUE(Boxes().empty());
    // Confirmed (the chooser takes only a file that exists): the chosen file
    // becomes the picture and the bitmap kind is taken; the open-file button
    // then offers the path to change it.
    for (const char* file : {"C:\\pictures\\seal.bmp", "D:\\art\\crest.dib"}) {
        // The dialogs use Windows paths, so the file has to be put at the place on the host that
        // the path is mapped to, folders included.
        const std::filesystem::path host = zv::MapPath(std::string_view(file));
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host) << "BM";
    }
    Sel(813, 1);
    SetStr(607, u"");
    Run(kStamp, 0, {Step(InputStep::AnswerFile, 0, 0, u"C:\\pictures\\seal.bmp"), Click(16716)});
    EXPECT_EQ(V(813), 2u);
    EXPECT_EQ(Str(607), u"C:\\pictures\\seal.bmp");
    bool shown = false;
    Run(kStamp, 0, {Step(InputStep::AnswerFile, 0, 0, u"D:\\art\\crest.dib"), Click(16712), Look()},
        [&](UIProc::CPsDlgObj*, HWND w) { shown = IsWindowVisible(GetDlgItem(w, 16712)) != FALSE; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(Str(607), u"D:\\art\\crest.dib");
    EXPECT_EQ(V(813), 2u);
    // Cancelled from the button: the picture stays.
    Run(kStamp, 0, {Step(InputStep::AnswerFile, 0, 1), Click(16712)});
    EXPECT_EQ(Str(607), u"D:\\art\\crest.dib");
}

TEST_F(StampDialogs, TheTextsMirrorAndTheSameFirstLineDoesNotRedraw) {
    Sel(210, 769);
    Sel(813, 1);
    // The single-line edit shows only the first of these lines. Setting "Top" again leaves it as
    // it was, while "Topper" replaces the whole text, second line included.
    SetStr(603, u"Top\r\nSecond");
    std::vector<int> counts;
    std::vector<std::u16string> single;
    Run(kStamp, 0, {Look(), SetText(16710, u"Top"), Look(), SetText(16710, u"Topper"), Look()},
        [&](UIProc::CPsDlgObj*, HWND w) {
            // Safe to compare between looks because the same preview lives through the whole Run.
            counts.push_back(stampPreview_->refreshes);
            single.push_back(Text(w, 16710));
        });
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(single[0], u"Top");
    EXPECT_EQ(counts[1], counts[0]) << "the same first line";
    EXPECT_GT(counts[2], counts[1]);
    EXPECT_EQ(Str(603), u"Topper");
    EXPECT_EQ(Str(620), u"Topper") << "the single-line text mirrors into 620";
    Run(kStamp, 0, {SetText(16711, u"One\r\nTwo")});
    EXPECT_EQ(Str(620), u"One\r\nTwo");
    EXPECT_EQ(Str(603), u"One\r\nTwo") << "the multi-line text mirrors into 603";
}

TEST_F(StampDialogs, ColourSwatchesOfTheColourCombo) {
    // Fixed metrics keep the text height, and with it the size and place of the swatches,
    // independent of the host's fonts.
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    struct Seen {
        DWORD item;
        COLORREF swatch;
        COLORREF beside;
    };
    std::vector<Seen> seen;
    LONG height = 0, unit = 0;
    Run(kStamp, 0, {Look()}, [&](UIProc::CPsDlgObj* d, HWND w) {
        auto* combo = dynamic_cast<UIProc::CColorCombo*>(d->FindControl(16736));
        ASSERT_NE(combo, nullptr);
        Surface surface(200, 20);
        HDC dc = surface.dc;
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        height = tm.tmHeight;
        unit = zv::DialogBaseUnits(w).cx;
        // Every entry is drawn onto the same surface, so a swatch also has to cover the one drawn
        // before it.
        for (const auto& [index, item] : combo->IndexMap()) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_COMBOBOX;
            di.itemID = UINT(index);
            di.hDC = dc;
            di.rcItem = RECT{0, 0, 200, 20};
            combo->Draw(&di);
            // The swatch is a square of the text height, centred in the row and starting near x =
            // 5. With a height of 16, y is 2 and the middle is read at (13, 10), while x = 3 lies
            // to the left of it.
            const int y = (20 - height) / 2;
            seen.push_back({item, GetPixel(dc, 5 + height / 2, y + height / 2), GetPixel(dc, 3, y + height / 2)});
        }
        DRAWITEMSTRUCT beyond{};
        beyond.itemID = 99;
        beyond.hDC = dc;
        // An index outside the list still counts as handled.
        EXPECT_EQ(combo->Draw(&beyond), 1);
    });
    // The two colours of the driver file plus the five that SetUp adds.
    ASSERT_GE(seen.size(), 7u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.swatch, UIProc::CColorCombo::SwatchColour(s.item)) << s.item;
        EXPECT_EQ(s.beside, GetSysColor(COLOR_WINDOW)) << s.item;
    }
    // A COLORREF keeps red in the lowest byte, so 0x0000FF is pure red.
    EXPECT_EQ(UIProc::CColorCombo::SwatchColour(4), COLORREF(0x0000FF));
    EXPECT_EQ(UIProc::CColorCombo::SwatchColour(7), COLORREF(0));
    EXPECT_GT(height, 0);
    EXPECT_GT(unit, 0);
}

// --- Dialog buttons --------------------------------------------------------------

TEST_F(StampDialogs, OkRefusesBlankTextsAndNamesInUse) {
    Sel(813, 1);
    Sel(210, 769);
    SetStr(620, u"   \u3000");
    // Control 1 is OK. The 5 shows that the dialog stayed open behind its message.
    EXPECT_EQ(Run(kStamp, 0, {Click(1)}), 5);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UiS(7009));
    // Another kind: the text is not checked.
    Sel(813, 2);
    SetStr(620, u"   \u3000");
    EXPECT_EQ(Run(kStamp, 0, {Click(1)}), IDOK);
    EXPECT_TRUE(Boxes().empty());

    // A name in use: 7010 with the name selected in its edit.
    Sel(813, 1);
    bool focused = false;
    // The start begins at 9 so that the expected 0 can only come from the edit. An end of 4 is the
    // length of "Mine", which means the whole name is selected.
    DWORD start = 9, end = 0;
    // The text is filled in first so that the blank-text check cannot answer before the name is
    // looked at.
    EXPECT_EQ(Run(kStamp, 1, {SetText(16711, u"Text"), SetText(16706, u"Mine"), Click(1), Look()},
                  [&](UIProc::CPsDlgObj*, HWND w) {
                      focused = GetFocus() == GetDlgItem(w, 16706);
                      SendMessageW(GetDlgItem(w, 16706), EM_GETSEL, WPARAM(&start), LPARAM(&end));
                  }),
              5);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UiS(7010));
    EXPECT_TRUE(focused);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
    // The tint dialog's messages: an empty name, a name in use.
    Sel(211, 769);
    SetStr(614, u"Secret text");
    EXPECT_EQ(Run(kTint, 1, {SetText(16783, u""), Click(1)}), 5);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UiS(7014));
    EXPECT_EQ(Run(kTint, 1, {SetText(16783, u"Secret"), Click(1)}), 5);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UiS(7012));
}

TEST_F(StampDialogs, RegisteringNumbersFromTheFirstFreeIdAndStoresTheName) {
    const std::u16string name = u"Draft";
    // The ids in use are passed in: 769 and 770 are taken, so the gap at 771 is used although 772
    // is in the list.
    ASSERT_EQ(UIProc::RegisterStampTintSetting(ui_.get(), core_, 210, 238, 249, kStamp, 1, &name, {769, 770, 772}),
              1);
    UICore::CCoreItemInfo* added = core_->FindItem(249, 771);
    ASSERT_NE(added, nullptr);
    std::u16string z;
    added->GetZText(&z);
    EXPECT_EQ(z, u"Draft");
    EXPECT_NE(core_->FindItem(238, 771), nullptr);
    EXPECT_EQ(V(210), 771u);
    EXPECT_NE(added->FindChild(u"R"), nullptr) << "the dialog's values recorded";

    // Through the dialog: registered under the next number, in the user data.
    Sel(813, 1);
    // This time the dialog collects the ids itself. 772 was only in the list passed above and not
    // in the core, so it is free.
    EXPECT_EQ(Run(kStamp, 1, {SetText(16706, u"Second"), SetText(16711, u"SECOND"), Click(1)}), IDOK);
    UICore::CCoreItemInfo* second = core_->FindItem(249, 772);
    ASSERT_NE(second, nullptr) << "the marks in use are 769 to 771";
    std::u16string z2;
    second->GetZText(&z2);
    EXPECT_EQ(z2, u"Second");
}

TEST_F(StampDialogs, AFailingRegistrationKeepsTheDialogOpen) {
    Sel(211, 769);
    SetStr(614, u"Secret text");
    // No entry of the registered list to start from.
    ASSERT_NE(core_->GetSelectedItem(250), nullptr);
    // After this change the item no longer counts as selected, which the next line makes sure of
    // before the dialog is tried.
    ASSERT_EQ(core_->GetSelectedItem(250)->SetAttribute(nullptr, u"A", u"m"), 1);
    ASSERT_EQ(core_->GetSelectedItem(250), nullptr);
    EXPECT_EQ(Run(kTint, 1, {SetText(16783, u"New"), Click(1)}), 5);
    EXPECT_EQ(V(211), 769u);
}

TEST_F(StampDialogs, DefaultCancelAndTheThreeLineTint) {
    // Default on a built-in stamp applies its definition and leaves the list.
    Sel(210, 2);
    Sel(529, 2);
    // Mark 2 has the definition that SetUp planted, so 529 goes from 2 to 1. Run drops the
    // snapshot after the click, which is why the value can still be read afterwards.
    EXPECT_EQ(Run(kStamp, 0, {Click(10004)}), 5);
    EXPECT_EQ(V(529), 1u) << "the definition's value";
    EXPECT_EQ(core_->FindItem(249, 2), nullptr);
    // Cancel puts the settings back and selects the list's default entry.
    Sel(210, 769);
    Sel(529, 2);
    // Cancel is the last of the test's own steps, so the snapshot is still there when the dialog
    // needs it for going back.
    EXPECT_EQ(Run(kStamp, 0, {Click(16717), Click(2)}), IDCANCEL);
    EXPECT_EQ(V(529), 2u);
    EXPECT_EQ(V(210), 1u);
    // Starts at -1 so that a missing attribute is not mistaken for a stored 0.
    LONG cl = -1;
    core_->FindItem(249, 1)->GetAttributeInt(nullptr, u"cl", &cl);
    EXPECT_EQ(cl, 0);
    // A five-line tint text at the bottom is cut to three by OK.
    Sel(211, 769);
    Sel(227, 2);
    SetStr(614, u"1\r\n2\r\n3\r\n4\r\n5");
    EXPECT_EQ(Run(kTint, 0, {Click(1)}), IDOK);
    EXPECT_EQ(Str(614), u"1\r\n2\r\n3");
}

// --- The layout page's buttons ---------------------------------------------------

TEST_F(StampDialogs, TheLayoutPagesAddAndSetButtons) {
    // The layout page, open beside the test as the sheet shows it.
    constexpr WORD kLayoutPage = 1001;
    auto page = std::make_unique<UIProc::CNormalDlg>(ui_.get(), kLayoutPage, -1);
    page->SetControlTable(UIProc::FindDialogResource(kLayoutPage, ui_.get()));
    const BYTE* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(ui_->Templates().GetDlgTemplate(&ui_->Resources(), kLayoutPage, &bytes, &size));
    // A window class stays registered for the life of the process and a second registration under
    // the same name fails, so a repeated test must not try again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"stamp_dialogs_frame";
        registered = RegisterClassW(&wc) != 0;
    }
    HWND frame = CreateWindowExW(0, u"stamp_dialogs_frame", u"frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr,
                                 nullptr, nullptr);
    // The page object travels in the dialog parameter, through which ModalDlgProc finds it. The
    // window is modeless, so the test keeps control and can press buttons.
    HWND window = zv::CreateDialogFromBytes(nullptr, bytes, size, frame, UIProc::ModalDlgProc,
                                            UIProc::DialogParam(page.get()));
    ASSERT_NE(window, nullptr);
    // Returns only after a dialog opened by the button has closed, so its script has to be set
    // before the press.
    auto press = [&](int id) {
        ASSERT_TRUE(zv::PerformInputStep(window, Click(id))) << id;
    };
    struct Row {
        WORD control;
        // The add buttons 15824 and 15825 are disabled when 594 is 2, when their lock is 1 or when
        // 586 is 1. The set buttons 10601 and 15822 are disabled while the mark is 0.
        DWORD admin, lock, colourLock, mark;
        int want;
    } rows[] = {
        {15824, 1, 2, 2, 0, 0}, {15824, 2, 2, 2, 0, 2}, {15824, 1, 1, 2, 0, 2}, {15824, 1, 2, 1, 0, 2},
        {15825, 1, 2, 2, 0, 0}, {15825, 2, 2, 2, 0, 2}, {15825, 1, 1, 2, 0, 2}, {15825, 1, 2, 1, 0, 2},
        {10601, 1, 2, 2, 0, 2}, {10601, 1, 2, 2, 2, 0}, {15822, 1, 2, 2, 0, 2}, {15822, 1, 2, 2, 1, 0},
    };
    for (const Row& r : rows) {
        const bool tint = r.control == 15825 || r.control == 15822;
        core_->SelectItemById(594, r.admin, 0, 0);
        core_->SelectItemById(tint ? 515 : 516, r.lock, 0, 0);
        core_->SelectItemById(586, r.colourLock, 0, 0);
        core_->SelectItemById(tint ? 211 : 210, r.mark, 0, 0);
        UIProc::IComCtrl* c = page->FindControl(r.control);
        ASSERT_NE(c, nullptr) << r.control;
        EXPECT_EQ(c->MapState(0), r.want) << r.control << " admin " << r.admin << " lock " << r.lock << " 586 "
                                          << r.colourLock << " mark " << r.mark;
    }
    // The rows leave their last values behind, and the add button needs all four of these to work.
    Sel(594, 1);
    Sel(515, 2);
    Sel(516, 2);
    Sel(586, 2);

    // Room for more: the stamp dialog opens in add mode, the list's entry
    // marked; without a limit the list counts as full.
    std::vector<DWORD> modes, marked;
    zv::SetInputObserver([&](HWND w, const InputStep& s) {
        if (s.op != InputStep::Hover) return;
        const UINT t = zv::DialogTemplateId(w);
        if (t != kStamp && t != kTint) return;
        // The button creates the dialog, so the test has no pointer to it and looks it up in the
        // manager's window list.
        for (UIProc::IPsDlgObj* o : *ui_->GetWindowList())
            if (auto* d = dynamic_cast<UIProc::CStampTintDlg*>(o)) modes.push_back(d->Mode());
        // Without an entry or the attribute, -1 is recorded as a large DWORD and cannot pass for
        // the expected 1.
        LONG cl = -1;
        if (UICore::CCoreItemInfo* i = core_->GetSelectedItem(t == kStamp ? 249 : 250))
            i->GetAttributeInt(nullptr, u"cl", &cl);
        marked.push_back(DWORD(cl));
    });
    ScriptModal(kStamp, {Look(), EndWith(2)});
    press(15824);
    EXPECT_EQ(modes, std::vector<DWORD>{1});
    EXPECT_EQ(marked, std::vector<DWORD>{1});
    EXPECT_TRUE(Boxes().empty());

    // The limit is attribute bc of item 249 in function 997. With it gone, the press has to end in
    // message 7007 and no dialog may open.
    ASSERT_EQ(core_->FindItem(997, 249)->RemoveAttribute(u"bc"), 1);
    modes.clear();
    ScriptModal(kStamp, {Look(), EndWith(2)});
    press(15824);
    EXPECT_TRUE(modes.empty());
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UiS(7007));
    EXPECT_EQ(boxes[0].caption, UiS(2001));

    // With 586 at 1 a tint pattern is printed in monochrome, a stamp mark in
    // colour; the set buttons open their dialogs in settings mode.
    Sel(586, 1);
    // Both marks differ from 0, otherwise the two set buttons would be disabled.
    Sel(211, 1);
    Sel(210, 2);
    Sel(801, 2);
    std::vector<DWORD> colours;
    modes.clear();
    // The tint button comes first. 801 starts at 2, goes to 1 for the tint block and back to 2 for
    // the stamp, so both presses have to change it.
    for (WORD button : {15822, 10601}) {
        ScriptModal(button == 15822 ? kTint : kStamp, {Look(), EndWith(2)});
        press(button);
        colours.push_back(V(801));
    }
    EXPECT_EQ(colours, (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(modes, (std::vector<DWORD>{0, 0}));
    // The observer refers to the local vectors, so it goes first. The window goes before the page
    // object that its procedure works with, and the frame, as its parent, goes last.
    zv::SetInputObserver(nullptr);
    DestroyWindow(window);
    page.reset();
    DestroyWindow(frame);
}
}  // namespace
}  // namespace controls_test
