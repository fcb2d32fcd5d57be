// The overlay-form request built from the sample's settings, and the form
// items of 230 from the overlay-form library (the stand-in, and in-process
// libraries that answer what a sound library would not).
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/controls/formrequest.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/framework/formservices.h"

namespace controls_test {
namespace {

using UIProc::kFormRequestBytes;

// One paper record as worked out by hand.
struct Paper {
    WORD width, length, id;
    const char* name;
};
struct Expect {
    Paper document, output;
    WORD pages, zoom, resolution, colour, colourWord, mode;
};

std::vector<BYTE> Bytes(const Expect& e) {
    std::vector<BYTE> r(kFormRequestBytes, 0);
    r[0] = 1;  // portrait, set by the caller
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
    zv::le::put16(r.data(), 74, 2);
    zv::le::put16(r.data(), 76, e.colour);
    zv::le::put16(r.data(), 78, e.colourWord);
    zv::le::put16(r.data(), 80, e.mode);
    return r;
}

class FormRequest : public Controls {
public:
    void TearDown() override {
        UIProc::SetFormRequestBuilder(nullptr, nullptr);
        unsetenv("ZV_PANE5_FORMS");
        unsetenv("ZV_PANE5_TRANSCRIPT");
        forms_.reset();
        Controls::TearDown();
    }
    // A second manager over a model whose 230 has the no-form item 5000
    // only, with the overlay-form stand-in in the driver folder.
    void OpenWithLibrary() {
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        Replace(c, "<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"0\" A=\"l\" j=\"2300\"/></F>",
                "<F a=\"230\" n=\"0\" j=\"2300\"><E a=\"5000\" A=\"l\" j=\"2300\"/></F>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        std::error_code ec;
        std::filesystem::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
        ASSERT_FALSE(ec) << ec.message();
        forms_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(forms_->Initialize(nullptr, 1), 1);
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
    DWORD Form() { return UIProc::GetFunctionValue(forms_->Core(), 230); }
    std::unique_ptr<CUIProcMgr> forms_;
};

TEST_F(FormRequest, TheRequestFromTheSettings) {
    // A paper the user named: the custom size's sizes, id 256, its own name.
    ASSERT_EQ(Xml()->AddItemCopy(200, 1001, 256, u"Postcard", 1, 0), 1);
    const Paper a4{2100, 2970, 9, "A4"}, letter{2159, 2794, 1, "Letter"}, postcard{2100, 2970, 256, "Postcard"};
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
    ASSERT_EQ(Xml()->AddItemCopy(220, 3, 1, u"", 1, 0), 1);
    UIProc::InstallFormRequestBuilder();
    const std::vector<std::pair<DWORD, DWORD>> defaults = {{200, 9}, {203, 9}, {500, 2}, {507, 2}, {806, 1}, {503, 2},
                                                           {801, 2}, {815, 1}, {419, 2}, {220, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [f, item] : defaults) Set(f, item);
        for (auto [f, item] : c.set) Set(f, item);
        ASSERT_EQ(Xml()->FindItem(306, 0)->SetXValue(c.zoom), 1);
        std::vector<BYTE> r(kFormRequestBytes, 0xEE);
        ASSERT_EQ(UIProc::MakeFormRequest(manager_.get(), r.data()), 1);
        EXPECT_STREQ(UIProc::FormRequestPaperName(r.data() + 8), c.expect.document.name);
        EXPECT_STREQ(UIProc::FormRequestPaperName(r.data() + 48), c.expect.output.name);
        std::vector<BYTE> bytes = r;
        std::memset(bytes.data() + 24, 0, 8);  // the pointers, compared by their names above
        std::memset(bytes.data() + 64, 0, 8);
        EXPECT_EQ(bytes, Bytes(c.expect));
        UIProc::ReleaseFormRequest(r.data());
        EXPECT_EQ(zv::le::get64(r.data(), 24), 0u);
        EXPECT_EQ(zv::le::get64(r.data(), 64), 0u);
    }
    // Landscape is the caller's first word.
    Set(800, 2);
    std::vector<BYTE> r(kFormRequestBytes, 0);
    ASSERT_EQ(UIProc::MakeFormRequest(manager_.get(), r.data()), 1);
    EXPECT_EQ(r[0], 2);
    UIProc::ReleaseFormRequest(r.data());
    // Freeing twice, and a request without names, frees nothing more.
    UIProc::FreeFormRequest(r.data());
    UIProc::FreeFormRequest(nullptr);
    EXPECT_EQ(UIProc::BuildFormRequest(r.data(), nullptr), 0);
}

TEST_F(FormRequest, FormItemsFromTheLibraryKeepTheCurrentForm) {
    OpenWithLibrary();
    if (HasFatalFailure()) return;
    setenv("ZV_PANE5_FORMS", "3:0:0:Alpha,7:0:0:Beta,-2:0:0:Gamma", 1);
    ASSERT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), 1);
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{3, u"Alpha"}, {7, u"Beta"}, {-2, u"Gamma"}}));
    ASSERT_EQ(UIProc::SelectForm(forms_.get(), 7), 1);
    // The library's list changes: 7 stays and stays current, 3 goes.
    setenv("ZV_PANE5_FORMS", "7:0:0:Beta2,8:0:0:Delta", 1);
    UIProc::RefreshFormItems(forms_.get(), nullptr);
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
    EXPECT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), 0);
    // Without a library there is nothing to load.
    EXPECT_EQ(UIProc::LoadFormItemsFromModule(manager_.get(), nullptr, 0), 1);
    // Unnamed forms and forms added by hand.
    ASSERT_EQ(UIProc::AddFormItem(forms_.get(), -9, nullptr), 1);
    EXPECT_EQ(Forms(), (std::vector<std::pair<LONG, std::u16string>>{{-9, u"(none)"}}));
    EXPECT_EQ(UIProc::AddFormItem(nullptr, 1, u"x"), 0);
}

// In-process libraries with answers a sound library would not give.
LONG g_count = 0, g_writeBack = 0;
bool g_throw = false;
LONG Num() {
    if (g_throw) throw std::runtime_error("library");
    return g_count;
}
LONG List(HWND, LONG, LONG last, LONG, LONG* count, LONG* ids, char* names) {
    for (LONG i = 0; i <= last; ++i) {
        ids[i] = 100 + i;
        char* n = names + i * 25;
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
        g_count = 0;  // the list emptied first
        UIProc::RefreshFormItems(forms_.get(), nullptr);
        ASSERT_TRUE(Forms().empty());
        g_count = c.count;
        g_writeBack = c.writeBack;
        g_throw = c.throws;
        EXPECT_EQ(UIProc::LoadFormItemsFromModule(forms_.get(), nullptr, 0), c.result);
        const auto forms = Forms();
        ASSERT_EQ(forms.size(), c.forms);
        if (!forms.empty()) EXPECT_EQ(forms[0], (std::pair<LONG, std::u16string>{100, std::u16string(25, u'A')}));
        if (forms.size() > 1) EXPECT_EQ(forms[1], (std::pair<LONG, std::u16string>{101, u"F1"}));
    }
    g_throw = false;
    library.getFormListNum = num;
    library.getFormList = list;
}

}  // namespace
}  // namespace controls_test
