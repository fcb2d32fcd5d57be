// The overlay-form request built from the sample's settings, and the form
// items of 230 from the overlay-form library (the stand-in, and in-process
// libraries that answer what a sound library would not).
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/controls/formcontrols.h"
#include "ui/controls/formrequest.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/framework/formservices.h"

namespace controls_test {
namespace {

using UIProc::kFormRequestBytes;

// One paper record as worked out by hand.
struct Paper {
    // Sizes are in tenths of a millimetre, so A4's 210 x 297 mm is 2100 x 2970, which fits a WORD.
    WORD width, length, id;
    const char* name;
};
struct Expect {
    // The document paper's record starts at byte 8 of the request and the output paper's at byte
    // 48.
    Paper document, output;
    WORD pages, zoom, resolution, colour, colourWord, mode;
};

// Builds the full expected image of a request. Whatever is not written here stays 0, so a
// whole-buffer comparison also catches stray values in the gaps. The name pointers at bytes 24 and
// 64 stay 0 too, because their addresses differ from run to run; a caller has to blank or skip
// those bytes on its own side before comparing.
std::vector<BYTE> Bytes(const Expect& e) {
    std::vector<BYTE> r(kFormRequestBytes, 0);
    r[0] = 1;  // portrait, set by the caller
    // Both paper records share one layout: width at +0, length at +2, id at +8 and the name
    // pointer at +16. For the record at 8 that puts the pointer at 24, for the one at 48 at 64.
    auto paper = [&r](size_t at, const Paper& p) {
        zv::le::put16(r.data(), at, p.width);
        zv::le::put16(r.data(), at + 2, p.length);
        zv::le::put16(r.data(), at + 8, p.id);
    };
    paper(8, e.document);
    zv::le::put16(r.data(), 32, e.pages);
    zv::le::put16(r.data(), 40, e.zoom);
    paper(48, e.output);
    zv::le::put16(r.data(), 72, e.resolution);
    // The 2 at byte 74 does not vary with the settings; it is expected in all the cases.
    zv::le::put16(r.data(), 74, 2);
    zv::le::put16(r.data(), 76, e.colour);
    zv::le::put16(r.data(), 78, e.colourWord);
    zv::le::put16(r.data(), 80, e.mode);
    return r;
}

class FormRequest : public Controls {
public:
    // The builder, the observer and the environment belong to the process, not to the fixture, so
    // they would leak into the next test if left set. A new variable used by a test must be added
    // to the list below.
    void TearDown() override {
        UIProc::SetFormRequestBuilder(nullptr, nullptr);
        zv::SetInputObserver(nullptr);
        for (const char* v : {"ZV_PANE5_FORMS", "ZV_PANE5_TRANSCRIPT", "ZV_PANE5_CONFIRM", "ZV_PANE5_SERVICE",
                              "ZV_PANE5_DETAILS", "ZV_PANE5_CREATE", "ZV_PANE5_EDIT"})
            unsetenv(v);
        // The second manager was built on the fixture's printer_, so it goes before the base class
        // takes its own state down.
        forms_.reset();
        Controls::TearDown();
    }
    // A second manager over a model whose 230 has the no-form item 5000
    // only, with the overlay-form stand-in in the driver folder; the
    // overlay dialog is the sample's (the form combo, the three buttons, OK
    // and Cancel).
    void OpenWithLibrary() {
        // The settings file must be edited, written and stamped before the manager below is
        // initialized on it, so that 230 starts with nothing but the no-form item.
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        Replace(c, "<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"0\" A=\"l\" j=\"2301\"/><E a=\"5000\" j=\"2301\"/></F>",
                "<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"5000\" A=\"l\" j=\"2300\"/></F>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        std::error_code ec;
        // copy_file without options fails when the target exists, so this helper can run once per
        // driver folder.
        std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
        ASSERT_FALSE(ec) << ec.message();
        forms_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(forms_->Initialize(nullptr, 1), 1);
        // Callers dereference FormLibrary() without a check of their own and rely on this
        // assertion.
        ASSERT_NE(forms_->FormLibrary(), nullptr);
    }
    UICore::CUICore* FormsCore() { return forms_->Manager().Creator().XmlCore(); }
    // The forms of 230 other than 5000: id and name.
    std::vector<std::pair<LONG, std::u16string>> Forms() {
        std::vector<std::pair<LONG, std::u16string>> out;
        std::vector<UICore::CCoreItemInfo*> items;
        FormsCore()->GetItems(230, items);
        for (UICore::CCoreItemInfo* i : items) {
            LONG id = 0;
            i->GetId(&id);
            if (id == 5000) continue;
            const UICore::CCoreBaseInfo* z = i->FindChild(u"z");
            out.emplace_back(id, z != nullptr ? z->Text() : u"(none)");
        }
        return out;
    }
    // The id comes back unsigned: a form with id -4 reads as 4294967292, that is UINT32_MAX - 3.
    DWORD Form() { return UIProc::GetFunctionValue(forms_->Core(), 230); }
    void SetForms(DWORD f, DWORD item) { ASSERT_EQ(FormsCore()->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    // Runs the overlay dialog with the steps (ended with 5 when still open):
    // its result.
    INT_PTR Run(std::vector<zv::InputStep> steps) {
        ScriptModal(1221, std::move(steps));
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(forms_.get(), 1221, -1, 0));
        return dialog != nullptr ? dialog->DoModal(nullptr) : -99;
    }
    static zv::InputStep Click(int id) {
        zv::InputStep s;
        s.op = zv::InputStep::Click;
        s.control = id;
        return s;
    }
    // A hover presses nothing; the combo test's observer takes it as the cue to read the control
    // while the dialog is open.
    static zv::InputStep Look(int id) {
        zv::InputStep s;
        s.op = zv::InputStep::Hover;
        s.control = id;
        return s;
    }
    // The transcript's last line of a call.
    std::string LastCall(const std::string& name) {
        std::string found, line;
        std::istringstream lines(settings_test::ReadText(transcript_));
        while (std::getline(lines, line))
            if (line.rfind(name + " ", 0) == 0 || line == name) found = line;
        return found;
    }
    std::string transcript_;
    std::unique_ptr<CUIProcMgr> forms_;
};

TEST_F(FormRequest, TheRequestFromTheSettings) {
    // A paper the user named: the custom size's sizes, id 256, its own name.
    ASSERT_EQ(Xml()->AddItemCopy(200, 1001, 256, u"Postcard", 1, 0), 1);
    // The postcard has the same sizes as A4, so only the id 256 and the name show that the user's
    // paper was taken.
    const Paper a4{2100, 2970, 9, "A4"}, letter{2159, 2794, 1, "Letter"}, postcard{2100, 2970, 256, "Postcard"};
    // How settings become numbers, read from the cases: 306's x counts only while 503 is at 1, so
    // x = 150 gives 150 in the third case but 100 in the first. With 500 at 1, 806 at 2 means 2
    // pages and at 3 means 4; a booklet (507 at 1) gives 2. 801 at 1 turns the colour pair 1,
    // 0x4001 into 2, 3.
    struct Case {
        const char* what;
        std::vector<std::pair<DWORD, DWORD>> set;  // function, item
        LONG zoom;                                 // "x" of 306's item 0
        Expect expect;
    } const cases[] = {
        {"the defaults: one page, 100 %, colour", {}, 150, {a4, a4, 0, 100, 600, 1, 0x4001, 2}},
        {"a user-named paper; 2 up", {{200, 1001}, {203, 1}, {500, 1}, {806, 2}}, 100,
         {postcard, letter, 2, 100, 600, 1, 0x4001, 2}},
        {"4 up, reduce/enlarge at 150 %, greyscale toner saving", {{500, 1}, {806, 3}, {503, 1}, {801, 1}, {815, 2}},
         150, {a4, a4, 4, 150, 600, 2, 3, 0x10}},
        {"a booklet, 1200 dpi, greyscale 815 at 3", {{507, 1}, {419, 3}, {801, 1}, {815, 3}, {220, 2}}, 100,
         {a4, a4, 2, 100, 1200, 2, 3, 0x20}},
        {"neither layout: 0; 503 off keeps 100 %", {{500, 2}, {507, 2}, {503, 2}}, 250, {a4, a4, 0, 100, 600, 1, 0x4001, 2}},
        {"220 at 0: mode 3 in greyscale", {{220, 0}, {801, 1}}, 100, {a4, a4, 0, 100, 600, 2, 3, 3}},
        {"220 at 0: mode 3 in colour", {{220, 0}}, 100, {a4, a4, 0, 100, 600, 1, 0x4001, 3}},
        {"220 above 2: mode left 0", {{220, 3}, {801, 1}}, 100, {a4, a4, 0, 100, 600, 2, 3, 0}},
    };
    // The last case selects item 3 of 220, so the item has to be added before the loop.
    ASSERT_EQ(Xml()->AddItemCopy(220, 3, 1, u"", 1, 0), 1);
    UIProc::InstallFormRequestBuilder();
    // The cases share one manager and settings persist between them, so this list must name every
    // function that any case sets; otherwise one case's choice would carry over into the next.
    const std::vector<std::pair<DWORD, DWORD>> defaults = {{200, 9}, {203, 9}, {500, 2}, {507, 2}, {806, 1}, {503, 2},
                                                           {801, 2}, {815, 1}, {419, 2}, {220, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [f, item] : defaults) Set(f, item);
        for (auto [f, item] : c.set) Set(f, item);
        ASSERT_EQ(Xml()->FindItem(306, 0)->SetXValue(c.zoom), 1);
        // The 0xEE filling exposes bytes the builder fails to write: they would differ from the
        // zeros in the expected image.
        std::vector<BYTE> r(kFormRequestBytes, 0xEE);
        ASSERT_EQ(UIProc::MakeFormRequest(manager_.get(), r.data()), 1);
        EXPECT_STREQ(UIProc::FormRequestPaperName(r.data() + 8), c.expect.document.name);
        EXPECT_STREQ(UIProc::FormRequestPaperName(r.data() + 48), c.expect.output.name);
        // The pointers are blanked in a copy because r must keep the real ones for
        // ReleaseFormRequest.
        std::vector<BYTE> bytes = r;
        std::memset(bytes.data() + 24, 0, 8);  // the pointers, compared by their names above
        std::memset(bytes.data() + 64, 0, 8);
        EXPECT_EQ(bytes, Bytes(c.expect));
        UIProc::ReleaseFormRequest(r.data());
        // Release also clears both pointers, which is what makes the repeated free further down
        // harmless.
        EXPECT_EQ(zv::le::get64(r.data(), 24), 0u);
        EXPECT_EQ(zv::le::get64(r.data(), 64), 0u);
    }
    // Landscape is the caller's first word.
    Set(800, 2);
    std::vector<BYTE> r(kFormRequestBytes, 0);
    ASSERT_EQ(UIProc::MakeFormRequest(manager_.get(), r.data()), 1);
    // Portrait is 1 in the same byte, as Bytes() expects for the cases above.
    EXPECT_EQ(r[0], 2);
    UIProc::ReleaseFormRequest(r.data());
    // Freeing twice, and a request without names, frees nothing more.
    UIProc::FreeFormRequest(r.data());
    UIProc::FreeFormRequest(nullptr);
    EXPECT_EQ(UIProc::BuildFormRequest(r.data(), nullptr), 0);
}

TEST_F(FormRequest, FormItemsFromTheLibraryKeepTheCurrentForm) {
    OpenWithLibrary();
    // An ASSERT inside OpenWithLibrary returns from that helper alone, so the test has to stop
    // itself here before it uses forms_.
    if (HasFatalFailure()) return;
    // Entries are separated by commas, with the id first and the name last. The negative id checks
    // that the sign survives the way into the item list.
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,7:0:0:Beta,-2:0:0:Gamma", 1);
    ASSERT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), 1);
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{3, u"Alpha"}, {7, u"Beta"}, {-2, u"Gamma"}}));
    ASSERT_EQ(UIProc::SelectForm(forms_.get(), 7), 1);
    // The library's list changes: 7 stays and stays current, 3 goes.
    setenv("ZV_PANE5_FORMS", "7:0:0:Beta2,8:0:0:Delta", 1);
    UIProc::RefreshFormItems(forms_.get(), nullptr);
    // Items are matched by id, not by name: 7 is kept but takes the new name Beta2, while 3 and -2
    // are dropped and 8 is added.
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{7, u"Beta2"}, {8, u"Delta"}}));
    EXPECT_EQ(Form(), 7u);
    // The current form is no longer listed: no form.
    setenv("ZV_PANE5_FORMS", "8:0:0:Delta", 1);
    UIProc::RefreshFormItems(forms_.get(), nullptr);
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{8, u"Delta"}}));
    EXPECT_EQ(Form(), 5000u);
    // A library without forms answers 0 and leaves none.
    unsetenv("ZV_PANE5_FORMS");
    UIProc::RefreshFormItems(forms_.get(), nullptr);
    EXPECT_TRUE(Forms().empty());
    // An empty list from a library gives 0, while having no library at all counts as success and
    // gives 1.
    EXPECT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), 0);
    // Without a library there is nothing to load.
    EXPECT_EQ(UIProc::LoadFormItemsFromModule(manager_.get(), nullptr, 0), 1);
    // Unnamed forms and forms added by hand.
    ASSERT_EQ(UIProc::AddFormItem(forms_.get(), -9, nullptr), 1);
    // A null name adds the item without a "z" child, which Forms() shows as "(none)".
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{-9, u"(none)"}}));
    EXPECT_EQ(UIProc::AddFormItem(nullptr, 1, u"x"), 0);
}

// In-process libraries with answers a sound library would not give.
LONG g_count = 0, g_writeBack = 0;
// Num and List are plain functions behind the library's function pointers and cannot capture
// anything, so each case passes its behaviour through these globals.
bool g_throw = false;
LONG Num() {
    if (g_throw) throw std::runtime_error("library");
    return g_count;
}
// Fills the slots 0 to last inclusive, then reports g_writeBack as the count whatever was filled.
// With last = 4 the ids are 100 to 104 and the names are 25 times A, F1, an empty one, F3 and F4.
LONG List(HWND, LONG, LONG last, LONG, LONG* count, LONG* ids, char* names) {
    for (LONG i = 0; i <= last; ++i) {
        ids[i] = 100 + i;
        // Names lie in fixed slots of 25 bytes, with no gap between them.
        char* n = names + i * 25;
        // The first name fills its slot completely, so a reader that looked for a terminator would
        // run on into the second slot and return the A's followed by F1.
        if (i == 0) std::memset(n, 'A', 25);  // no terminator
        else if (i == 2) n[0] = 0;             // the third name is empty
        else std::snprintf(n, 25, "F%ld", long(i));
    }
    *count = g_writeBack;
    return 1;
}

TEST_F(FormRequest, AHostileLibrarysListIsReadWithinItsBounds) {
    OpenWithLibrary();
    if (HasFatalFailure()) return;
    UIProc::CFormDll& library = *forms_->FormLibrary();
    // The original entry points are kept so that the end of the test can put them back.
    const auto num = library.getFormListNum;
    const auto list = library.getFormList;
    library.getFormListNum = Num;
    library.getFormList = List;
    struct Case {
        const char* what;
        LONG count, writeBack;
        bool throws;
        int result;
        size_t forms;
    } const cases[] = {
        {"the third name empty: two forms", 5, 5, false, 1, 2},
        {"a count raised during the list: no more than allocated", 1, 1000, false, 1, 1},
        {"a library that throws: 0", 5, 5, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refresh against an empty list removes the forms of the previous case. g_throw still
        // has the previous case's value at this point, so the throwing case stands last in the
        // table.
        g_count = 0;  // the list emptied first
        UIProc::RefreshFormItems(forms_.get(), nullptr);
        ASSERT_TRUE(Forms().empty());
        g_count = c.count;
        g_writeBack = c.writeBack;
        g_throw = c.throws;
        EXPECT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), c.result);
        const auto forms = Forms();
        // In the first case the list ends at the empty third name: 100 and 101 remain, and F3 and
        // F4 behind it are dropped although they were filled in. In the second, one slot was asked
        // for, so the reported 1000 must not lead to more than one form.
        ASSERT_EQ(forms.size(), c.forms);
        if (!forms.empty()) {
            // Exactly 25 characters: the whole slot is used and nothing from the next one.
            EXPECT_EQ(forms[0], (std::pair<LONG, std::u16string>{100, std::u16string(25, u'A')}));
        }
        if (forms.size() > 1) {
            EXPECT_EQ(forms[1], (std::pair<LONG, std::u16string>{101, u"F1"}));
        }
    }
    g_throw = false;
    library.getFormListNum = num;
    library.getFormList = list;
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

class FormButtons : public FormRequest {
public:
    void SetUp() override {
        FormRequest::SetUp();
        if (HasFatalFailure()) return;
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the name, hence the removal of any leftover file next.
        transcript_ = (std::filesystem::temp_directory_path() / ("pane5-forms-" + std::to_string(getpid()) + ".txt")).string();
        std::filesystem::remove(transcript_);
        setenv("ZV_PANE5_TRANSCRIPT", transcript_.c_str(), 1);
        setenv("ZV_PANE5_SERVICE", "1", 1);
        UIProc::InstallFormRequestBuilder();
        // No check is needed after this call: googletest skips the test body when SetUp fails
        // fatally.
        OpenWithLibrary();
    }
    void TearDown() override {
        std::filesystem::remove(transcript_);
        FormRequest::TearDown();
    }
};

TEST_F(FormButtons, TheDecorationOkNeedsTheLibrarysConfirmationWhile511IsOn) {
    SetForms(511, 1);
    setenv("ZV_PANE5_CONFIRM", "0", 1);
    // Control 1 is OK. The result 5 comes from the step that Run's script ends with, so it shows
    // that the click did not close the dialog.
    EXPECT_EQ(Run({Click(1)}), 5) << "stays open";
    EXPECT_NE(LastCall("ZVSetFormConfirm"), "");
    setenv("ZV_PANE5_CONFIRM", "1", 1);
    EXPECT_EQ(Run({Click(1)}), IDOK);
    // 511 off: no question.
    SetForms(511, 2);
    setenv("ZV_PANE5_CONFIRM", "0", 1);
    // The transcript still holds the confirmation calls from above and would spoil the check for
    // an empty result. The answer 0 is set as well, so a question asked by mistake would also keep
    // the dialog open.
    std::filesystem::remove(transcript_);
    EXPECT_EQ(Run({Click(1)}), IDOK);
    EXPECT_EQ(LastCall("ZVSetFormConfirm"), "");
}

TEST_F(FormButtons, TheComboListsTheLibrarysFormsButNeverNoForm) {
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,7:0:0:Beta", 1);
    std::vector<std::u16string> texts;
    // CB_GETCURSEL gives -1 when nothing is selected, so -2 left over would mean that the observer
    // never ran.
    int selected = -2;
    // The observer refers to this test's local variables, so dialogs must run within the test;
    // TearDown removes the observer.
    zv::SetInputObserver([&](HWND dlg, const zv::InputStep& s) {
        if (s.op != zv::InputStep::Hover) return;
        HWND combo = GetDlgItem(dlg, 17301);
        texts.clear();
        const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXT is given no buffer size, so the buffer must be large enough for the
            // longest name plus its terminator.
            WCHAR buffer[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(buffer));
            texts.push_back(buffer);
        }
        selected = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    });
    // No form current and none with an id below 1: the first entry.
    ASSERT_EQ(Form(), 5000u);
    // The test never loads the forms itself: opening the dialog brings the library's list into
    // 230.
    Run({Look(17301)});
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(selected, 0);
    // A form the library made (a negative id) is the fallback.
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,-5:0:0:Made,7:0:0:Beta", 1);
    Run({Look(17301)});
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Alpha", u"Made", u"Beta"}));
    // Made is at index 1. It is preferred to the first entry because its id, -5, is below 1, while
    // 5000 is still the current item.
    EXPECT_EQ(selected, 1);
    // The current form is selected.
    ASSERT_EQ(UIProc::SelectForm(forms_.get(), 7), 1);
    Run({Look(17301)});
    // This is the position in the list, not the id: form 7 is the third entry.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(Form(), 7u);
}

TEST_F(FormButtons, TheDetailsButtonHandsTheLibraryTheRequestAndTakesItsForm) {
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha", 1);
    // With 822 at 1 the details button keeps its incoming state; at 2 it would map 0 to 2, as the
    // last test shows.
    SetForms(822, 1);
    // All 16 bits are set here so that the transcript shows which ones are removed on the way:
    // 0xffff arrives as 0xe7ff, without the bits of 0x1800.
    forms_->SetFormOption(0xFFFF);
    ASSERT_EQ(UIProc::AddFormItem(forms_.get(), 3, u"Alpha"), 1);
    ASSERT_EQ(UIProc::SelectForm(forms_.get(), 3), 1);
    // The library answers 0: nothing changes.
    setenv("ZV_PANE5_DETAILS", "0:99", 1);
    Run({Click(17303)});
    EXPECT_EQ(Form(), 3u);
    const std::string line = LastCall("ZVFormDetailsDlg");
    // The request: portrait, A4 (2100 x 2970, 9) on A4, one page, 100 %, 600 dpi, colour.
    Expect e{{2100, 2970, 9, "A4"}, {2100, 2970, 9, "A4"}, 0, 100, 600, 1, 0x4001, 2};
    std::vector<BYTE> bytes = Bytes(e);
    std::string hex;
    // Two hex digits and the terminator.
    char b[3];
    for (BYTE v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        hex += b;
    }
    ASSERT_EQ(line.rfind("ZVFormDetailsDlg request=", 0), 0u) << line;
    // 176 digits are 88 bytes. The comparisons leave out digits 48 to 63 and 128 to 143, which are
    // bytes 24 to 31 and 64 to 71, the two name pointers; the names themselves are checked through
    // paper= and output= below.
    const std::string sent = line.substr(std::string("ZVFormDetailsDlg request=").size(), 176);
    EXPECT_EQ(sent.substr(0, 48), hex.substr(0, 48));
    EXPECT_EQ(sent.substr(64, 64), hex.substr(64, 64));
    EXPECT_EQ(sent.substr(144), hex.substr(144));
    const std::string folder = forms_->FormLibrary()->ZvuiPath();
    EXPECT_NE(line.find(" paper=A4 output=A4 option=0xe7ff printer=ZV-P4500 folder=" + folder + " port="), std::string::npos)
        << line;
    EXPECT_NE(line.find(" form=3 last=0"), std::string::npos) << line;
    // A form the library made (and lists from then on): chosen; the search
    // follows.
    setenv("ZV_PANE5_DETAILS", "1:-4", 1);
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,-4:0:0:Made", 1);
    SetForms(511, 1);
    // Cleared so that the search found below can only come from the next run.
    std::filesystem::remove(transcript_);
    Run({Click(17303)});
    EXPECT_EQ(Form(), UINT32_MAX - 3);  // -4
    EXPECT_NE(LastCall("ZVSearchForm"), "");
    // 834 at 2: no option word.
    SetForms(834, 2);
    Run({Click(17303)});
    // The 0xFFFF given to SetFormOption still stands, so the zero is the effect of 834 alone. The
    // earlier details call is in the transcript too, but LastCall returns the latest.
    EXPECT_NE(LastCall("ZVFormDetailsDlg").find(" option=0x0000 "), std::string::npos);
}

TEST_F(FormButtons, TheSettingAndEditButtonsTakeTheFormTheLibraryGives) {
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,8:0:0:Eight", 1);
    // With 822 at 2 the setting button keeps the incoming state 0, the reverse of the details
    // button.
    SetForms(822, 2);
    setenv("ZV_PANE5_CREATE", "1:-6", 1);
    // The form being made must be in the list as well, since a refresh drops a current form that
    // the library does not list and falls back to 5000.
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,8:0:0:Eight,-6:0:0:Made", 1);
    Run({Click(17305)});
    EXPECT_EQ(Form(), UINT32_MAX - 5);  // -6
    const std::string create = LastCall("ZVCreateFormDlg");
    EXPECT_NE(create.find(" printer=ZV-P4500 "), std::string::npos) << create;
    EXPECT_NE(create.find(" out=0 inout=0 last=0"), std::string::npos) << create;
    // The edit's form is chosen whatever the library answers.
    setenv("ZV_PANE5_EDIT", "0:8", 1);
    Run({Click(17306)});
    EXPECT_EQ(Form(), 8u);
    // The edit call receives the form current at the click, -6, written with its sign; 8 becomes
    // current only through the library's reply.
    EXPECT_NE(LastCall("ZVEntryFormEditDlg").find(" form=" + std::to_string(-6) + " last=0"), std::string::npos);
}

TEST_F(FormButtons, StatesAndTheButtonsWithoutALibrary) {
    // The dialogs are constructed but not run, so the buttons' mapping and click handling are
    // called directly.
    UIProc::CNormalDlg withLibrary(forms_.get(), 1221, -1);
    UIProc::CNormalDlg without(manager_.get(), 1221, -1);
    UIProc::CFormDetailsButton details(&withLibrary, 17303);
    UIProc::CFormSettingButton setting(&withLibrary, 17305);
    SetForms(822, 1);
    // With 822 at 1 the details button passes 0 and 1 through, while the setting button turns 0
    // into 2. With 822 at 2 the roles swap. An incoming 1, which means hidden, is kept by both
    // here.
    EXPECT_EQ(details.MapState(0), 0);
    EXPECT_EQ(details.MapState(1), 1);
    EXPECT_EQ(setting.MapState(0), 2);
    EXPECT_EQ(setting.MapState(1), 1);
    SetForms(822, 2);
    EXPECT_EQ(details.MapState(0), 2);
    EXPECT_EQ(setting.MapState(0), 0);
    EXPECT_EQ(setting.MapState(2), 0) << "an incoming 2 is replaced";
    setenv("ZV_PANE5_SERVICE", "0", 1);
    EXPECT_EQ(setting.MapState(0), 1) << "the library's service hides it";
    // Without the library: nothing done, the setting button hidden.
    UIProc::CFormDetailsButton noDetails(&without, 17303);
    UIProc::CFormSettingButton noSetting(&without, 17305);
    UIProc::CFormEditButton noEdit(&without, 17306);
    // All three click handlers answer 1 when the manager has no library, the same value
    // LoadFormItemsFromModule gives in that situation.
    EXPECT_EQ(noDetails.OnClicked(), 1);
    EXPECT_EQ(noSetting.OnClicked(), 1);
    EXPECT_EQ(noEdit.OnClicked(), 1);
    EXPECT_EQ(noSetting.MapState(0), 1);
}

}  // namespace
}  // namespace controls_test
