// Dialog templates and control tables built from the dialog-template XML:
// the blocks against what the resource compiler makes of the same dialogs,
// the control tables, the language passes, the mnemonics and the page data's
// control bindings.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/window/commctrl.h"
#include "ui/core/coreelements.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/pagedata.h"
#include "platform/window/dlgtemplate.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CConvDlgTmpl;
using UIProc::CUIPageResource;

namespace {

std::filesystem::path Fixtures() { return uicore_test::SourceDir() / "ui/ddi/tests/templates"; }

std::u16string U16Path(const std::filesystem::path& p) { return zv::ToU16(p.string()); }

// A converter over the fixture document and a resource with its strings.
struct Fixture {
    explicit Fixture(LANGID language, const std::filesystem::path& doc = Fixtures() / "DLG.XML") : path(U16Path(doc)) {
        res.SetStringData(U16Path(Fixtures() / "DLGS.XML"), language);
        conv.SetSource(nullptr, nullptr, nullptr, language);
    }
    std::vector<BYTE> Template(DWORD id) {
        if (!conv.FindTemplate(id) && !conv.BuildFromXML(&res, id, CConvDlgTmpl::kModeTemplate, path.c_str()))
            return {};
        const std::vector<BYTE>* t = conv.FindTemplate(id);
        return t ? *t : std::vector<BYTE>{};
    }
    std::vector<ControlTableEntry> Table(DWORD id) {
        std::vector<ControlTableEntry> out;
        const ControlTableEntry* t = res.FindControlTable(id);
        for (; t != nullptr; ++t) {
            out.push_back(*t);
            if (t->controlId == 0) break;
        }
        return out;
    }
    std::u16string path;
    CUIPageResource res;
    CConvDlgTmpl conv;
};

std::string Describe(const ControlTableEntry& e) {
    char b[128];
    std::snprintf(b, sizeof b, "{%u, %u, %u, %u, %u, %u, %u}", e.controlId, e.companionId, e.helpId, e.helpIdAlt,
                  e.tooltipId, e.create, e.kind);
    return b;
}

void ExpectTable(const std::vector<ControlTableEntry>& got, const std::vector<ControlTableEntry>& want) {
    std::string g, w;
    for (const auto& e : got) g += Describe(e) + "\n";
    for (const auto& e : want) w += Describe(e) + "\n";
    EXPECT_EQ(g, w);
}

std::string Windres() {
    for (const char* tool : {"/usr/bin/x86_64-w64-mingw32-windres", "/usr/bin/windres"})
        if (std::filesystem::exists(tool)) return tool;
    return {};
}

}  // namespace

// The fixture dialogs equal, byte for byte, the RT_DIALOG data the resource
// compiler makes of DLG.rc; beyond its data only the zero padding of the
// size rule follows.  It writes class names in capitals (window class names
// are compared without regard to case), so those compare so.
TEST(ConvDlgTmpl, AgreesWithTheResourceCompiler) {
    Fixture f(0x409);
    for (DWORD id : {1105u, 1106u}) {
        SCOPED_TRACE(id);
        const std::vector<BYTE> block = f.Template(id);
        ASSERT_FALSE(block.empty());
        const zv::dlg::Template t = zv::dlg::Walk(block);
        EXPECT_EQ(t.error, "");
        EXPECT_EQ(block.size(), t.sizeRule);
        EXPECT_NE(t.style & UIProc::DS_SETFONT, 0u);
    }
    const std::string windres = Windres();
    if (windres.empty()) GTEST_SKIP() << "the resource compiler (binutils-mingw-w64-x86-64) is not installed";
    auto dir = uicore_test::ScratchDir("convdlgtmpl_windres");
    const std::string res = (dir / "dlg.res").string();
    uicore_test::RunCapture(windres + " --preprocessor=cat -i " + (Fixtures() / "DLG.rc").string() + " -o " + res +
                            " -O res && python3 -S -I " + (uicore_test::SourceDir() / "ui/ddi/tests/resdialogs.py").string() +
                            " " + res + " " + dir.string());
    for (DWORD id : {1105u, 1106u}) {
        SCOPED_TRACE(id);
        const std::string ref = uicore_test::ReadFile(dir / ("dialog_" + std::to_string(id) + ".bin"));
        ASSERT_FALSE(ref.empty());
        std::vector<BYTE> ours = f.Template(id);
        for (const zv::dlg::Item& it : zv::dlg::Walk(ours).items)
            for (size_t i = 0; i < it.className.size(); ++i)
                ours[it.classNameOffset + 2 * i] = BYTE(std::toupper(ours[it.classNameOffset + 2 * i]));
        ASSERT_GE(ours.size(), ref.size());
        EXPECT_EQ(std::string(ours.begin(), ours.begin() + ptrdiff_t(ref.size())), ref);
        EXPECT_LT(ours.size() - ref.size(), 4u);
        for (size_t i = ref.size(); i < ours.size(); ++i) EXPECT_EQ(ours[i], 0);
    }
}

TEST(ConvDlgTmpl, TemplateContents) {
    Fixture f(0x409);
    const zv::dlg::Template t = zv::dlg::Walk(f.Template(1105));
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.caption, u"Fixture dialog") << "from the chosen variant, resolved in its language";
    EXPECT_EQ(t.face, u"Tahoma");
    EXPECT_EQ(t.pointSize, 9) << "a point size read from a string";
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.cx, 300);
    EXPECT_EQ(t.exStyle, 8u);
    ASSERT_EQ(t.count, 31);
    EXPECT_EQ(t.items[0].text, u"Print(&P)");
    EXPECT_EQ(t.items[1].text, u"Open(&O)...");
    EXPECT_EQ(t.items[2].text, u"Save &As");
    EXPECT_EQ(t.items[3].text, u"Save As");
    EXPECT_EQ(t.items[4].text, u"Go(&G)");
    for (DWORD n = 128; n <= 151; ++n) {
        const zv::dlg::Item& it = t.items[5 + n - 128];
        SCOPED_TRACE(n);
        EXPECT_EQ(it.id, 1100 + n);
        if (n < 134) {
            EXPECT_TRUE(it.isAtom);
            EXPECT_EQ(it.atom, n);
        } else {
            EXPECT_EQ(it.className, UIProc::CommonControlClass(n));
        }
    }
    EXPECT_EQ(UIProc::CommonControlClass(144), std::u16string(u"SysListView32"));
    EXPECT_EQ(t.items[29].atom, 200);
    const zv::dlg::Item& none = t.items[30];
    EXPECT_EQ(none.id, 1030);
    EXPECT_EQ(none.text, u"No language");
    EXPECT_EQ(none.x + none.y + none.cx + none.cy, 0) << "a control without a variant";
    // Every class of 134-151 asked for its common-controls family.
    EXPECT_EQ(zv::CommonControlsRequested() & 0x1FFFu, 0x1FFFu);

    // German: the caption, the face and the texts of that language.
    Fixture de(0x407);
    const zv::dlg::Template g = zv::dlg::Walk(de.Template(1105));
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.caption, u"Testdialog");
    EXPECT_EQ(g.face, u"Arial");
    EXPECT_EQ(g.pointSize, 10);
    EXPECT_EQ(g.items[0].text, u"Drucken(&D)");
    EXPECT_EQ(g.items[1].text, u"Open(&O)...") << "no German variant: the English one in the last pass";
    EXPECT_EQ(g.items[5].text, u"Klasse 128");
}

TEST(ConvDlgTmpl, ControlTables) {
    Fixture f(0x409);
    ASSERT_FALSE(f.Template(1105).empty());
    std::vector<ControlTableEntry> want = {
        {1105, 1105, 500, 500, 0, 0, 0},
        {1, 0, 0, 0, 600, 0, 3},
        {10001, 0, 0, 0, 0, 1, 0},
        {2, 0, 7002, 7002, 0, 0, 0},
    };
    for (DWORD n = 128; n <= 151; ++n) want.push_back({1100 + n, 0, 1100 + n, 1100 + n, 2000 + n, 0, 0});
    want.push_back({1300, 0, 1300, 1300, 2200, 0, 0});
    want.push_back({});
    ExpectTable(f.Table(1105), want);
    ExpectTable(f.conv.LastControlTable(), want);

    // Five companions each get their entry; an "E" before the chosen "h" is
    // not written; a control with nothing to keep leaves no entry and its
    // kind is not inherited; without an entry for id 2 one is added.
    ASSERT_FALSE(f.Template(1106).empty());
    want = {{1106, 1106, 0, 0, 0, 0, 0}};
    for (DWORD i = 0; i < 5; ++i) {
        want.push_back({3001 + i, 0, 0, 0, 0, 0, 7 + i});
        want.push_back({4001 + i, 0, 0, 0, 0, 1, 0});
    }
    want.push_back({3011, 0, 78, 78, 0, 0, 0});
    want.push_back({2, 0, 0, 0, 0, 1, 0});
    want.push_back({});
    ExpectTable(f.Table(1106), want);
    const zv::dlg::Template t = zv::dlg::Walk(*f.conv.FindTemplate(1106));
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.count, 7) << "the count of the controls written";
    EXPECT_EQ(t.items[0].id, 3001);
}

TEST(ConvDlgTmpl, DialogPairAndRequests) {
    Fixture f(0x409);
    const std::vector<BYTE> pair = f.Template(2105);
    ASSERT_FALSE(pair.empty());
    ASSERT_NE(f.res.FindControlTable(2105), nullptr);
    const ControlTableEntry first = f.res.FindControlTable(2105)[0];
    EXPECT_EQ(first.controlId, 1105u);
    EXPECT_EQ(first.companionId, 2105u);
    EXPECT_EQ(f.conv.FindTemplate(1105), nullptr) << "kept under the id asked for";
    EXPECT_EQ(pair, Fixture(0x409).Template(1105));

    // Once open, the document serves GetDlgTemplate; a second request is a
    // lookup.
    const BYTE* block = nullptr;
    size_t size = 0;
    ASSERT_EQ(f.conv.GetDlgTemplate(&f.res, 1106, &block, &size), 1);
    EXPECT_EQ(size, f.conv.FindTemplate(1106)->size());
    const BYTE* again = nullptr;
    ASSERT_EQ(f.conv.GetDlgTemplate(&f.res, 1106, &again), 1);
    EXPECT_EQ(again, block);
    EXPECT_EQ(f.conv.GetDlgTemplate(&f.res, 1999, &block), 0);
    EXPECT_EQ(f.conv.GetDlgTemplate(&f.res, 1106, nullptr), 0);

    // All dialogs at once: each under its own id.
    Fixture all(0x409);
    ASSERT_EQ(all.conv.BuildFromXML(&all.res, 0, CConvDlgTmpl::kModeTemplate, all.path.c_str()), 1);
    EXPECT_NE(all.conv.FindTemplate(1105), nullptr);
    EXPECT_NE(all.conv.FindTemplate(1106), nullptr);

    CConvDlgTmpl none;
    EXPECT_EQ(none.BuildFromXML(nullptr, 1105, CConvDlgTmpl::kModeTemplate, f.path.c_str()), 0) << "mode 1 needs a resource";
    EXPECT_EQ(none.BuildFromXML(&f.res, 1105, CConvDlgTmpl::kModeTemplate, u"C:\\nowhere\\DLG.XML"), 0);
    EXPECT_EQ(none.BuildFromXML(&f.res, 1105, CConvDlgTmpl::kModeTemplate, nullptr), 0) << "no source";
    const std::u16string longPath(260, u'a');
    EXPECT_EQ(none.BuildFromXML(&f.res, 1105, CConvDlgTmpl::kModeTemplate, longPath.c_str()), 0);
}

// The language passes: exact, primary language, then 1033.
TEST(ConvDlgTmpl, LanguagePasses) {
    auto dir = uicore_test::ScratchDir("convdlgtmpl_lang");
    uicore_test::WriteFile(dir / "lang.xml",
                           "<T>"
                           "<F a='1200' O='0x40'><h a='0x411' H='1'/><h a='0x409' H='2'/>"
                           "<E a='5' n='130'><h a='0x809' H='3'/><h a='0x409' H='4'/></E></F>"
                           "<F a='1201' O='0x40'><h a='0x409' H='5'/><h a='0x809' H='6'/><h a='0x80C' H='7'/></F>"
                           "<F a='1202' O='0x40'><h a='0x411' H='8'/></F>"
                           "</T>");
    struct Case {
        LANGID language;
        DWORD dialog;
        int x;        // of the dialog
        int control;  // x of the control of 1200
    };
    const Case cases[] = {
        {0x407, 1200, 2, 3},  // the third pass: the first of 1033's primary language
        {0x809, 1200, 2, 3},  // the same primary language before 1033
        {0x409, 1200, 2, 4},
        {0x809, 1201, 6, -1},  // exact wins wherever it stands
        {0x40C, 1201, 7, -1},
        {0xC0C, 1201, 7, -1},
        {0x407, 1202, -1, -1},  // no variant: no template
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.dialog);
        Fixture f(c.language, dir / "lang.xml");
        const std::vector<BYTE> block = f.Template(c.dialog);
        if (c.x < 0) {
            EXPECT_TRUE(block.empty());
            continue;
        }
        const zv::dlg::Template t = zv::dlg::Walk(block);
        ASSERT_EQ(t.error, "");
        EXPECT_EQ(t.x, c.x);
        if (c.control >= 0) {
            ASSERT_EQ(t.items.size(), 1u);
            EXPECT_EQ(t.items[0].x, c.control);
        }
    }
}

TEST(ConvDlgTmpl, Mnemonics) {
    struct Case {
        const char16_t* text;
        const char16_t* mnemonic;
        const char16_t* want;
    };
    const Case cases[] = {
        {u"Print", u"P", u"Print(&P)"},
        {u"Open...", u"O", u"Open(&O)..."},
        {u"Save As", u"#5", u"Save &As"},
        {u"Save As", u"#9", u"Save As"},
        {u"Save As", u"#7", u"Save As"},
        {u"Save As", u"#0", u"&Save As"},
        {u"OK", u"O", u"OK(&O)"},
        {u"...", u"X", u"...(&X)"},
        {u"Long", u"ABCDEFG", u"Long(&ABCDE"},
        {u"", u"A", u"(&A)"},
        {u"Text", u"", u"Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.text) + " " + zv::ToUtf8(c.mnemonic));
        EXPECT_EQ(UIProc::ApplyMnemonic(c.text, c.mnemonic), c.want);
    }
}

// Mode 4: the control bindings of every dialog go into the page data, which
// the UI core hands its root information to.
TEST(ConvDlgTmpl, PageDataBindings) {
    auto dir = uicore_test::ScratchDir("convdlgtmpl_bindings");
    uicore_test::WriteFile(dir / "bind.xml",
                           "<T>"
                           "<F a='1300'><h a='0x409'/>"
                           "<E a='10' b='200' bo='9'><h a='0x409'/></E>"
                           "<E a='11' b='201'><h a='0x409'/></E>"
                           "<E a='12'><h a='0x409'/></E>"
                           "<E a='13' b='202'><h a='0x411'/></E>"
                           "<E a='10' b='300' bo='1'><h a='0x409'/></E></F>"
                           "<F a='1301'><h a='0x409'/><E a='11' b='400'><h a='0x409'/></E><E a='14' b='0x10' bo='-1'><h a='0x409'/></E></F>"
                           "</T>");
    uicore_test::WriteFile(dir / "model.xml", "<n xmlns='urn:x'><i><a/></i><g><F a='1' n='0'><E a='0' A='l'/></F></g></n>");
    uicore_test::FixedFilePath fp(dir / "model.xml");
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));

    CConvDlgTmpl conv;
    conv.SetSource(nullptr, nullptr, nullptr, 0x409);
    CUIPageData page;
    EXPECT_EQ(conv.ConvertXMLToCtrlTbl(nullptr, &core), 0);
    EXPECT_EQ(conv.ConvertXMLToCtrlTbl(&page, nullptr), 0);
    // The document: opened by a first build with its path.
    ASSERT_EQ(conv.BuildFromXML(nullptr, 0, CConvDlgTmpl::kModePageData, U16Path(dir / "bind.xml").c_str()), 1);
    ASSERT_EQ(conv.ConvertXMLToCtrlTbl(&page, &core), 1);
    EXPECT_NE(page.Root(), nullptr);
    struct Case {
        DWORD control, function, value;
    };
    const Case cases[] = {
        {10, 200, 9}, {11, 201, DWORD(-1)}, {12, 0, 0}, {13, 0, 0}, {14, 16, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const ControlBinding b = page.GetControlData(c.control);
        EXPECT_EQ(b.controlId, c.function ? c.control : 0u);
        EXPECT_EQ(b.functionId, c.function);
        EXPECT_EQ(b.itemValue, c.value);
    }
}

// The bindings of a document walked once are taken again by the next
// converter of the same document bytes and language, and only by it: a
// changed document, or another language, is walked afresh.
TEST(ConvDlgTmpl, PageDataOfAChangedDocument) {
    auto dir = uicore_test::ScratchDir("convdlgtmpl_rebind");
    uicore_test::WriteFile(dir / "model.xml", "<n xmlns='urn:x'><i><a/></i><g><F a='1' n='0'><E a='0' A='l'/></F></g></n>");
    uicore_test::FixedFilePath fp(dir / "model.xml");
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));
    auto document = [](const char* function) {
        return std::string("<T><F a='1300'><h a='0x409'/>") + "<E a='10' b='" + function +
               "' bo='9'><h a='0x409'/></E><E a='13' b='202'><h a='0x411'/></E></F></T>";
    };
    // The functions of controls 10 and 13 as a fresh converter binds them.
    auto bound = [&](LANGID language) {
        CConvDlgTmpl conv;
        conv.SetSource(nullptr, nullptr, nullptr, language);
        CUIPageData page;
        EXPECT_EQ(conv.BuildFromXML(nullptr, 0, CConvDlgTmpl::kModePageData, U16Path(dir / "bind.xml").c_str()), 1);
        EXPECT_EQ(conv.ConvertXMLToCtrlTbl(&page, &core), 1);
        return std::vector<DWORD>{page.GetControlData(10).functionId, page.GetControlData(13).functionId};
    };
    struct Step {
        const char* function;
        LANGID language;
        std::vector<DWORD> want;
    };
    const Step steps[] = {
        {"200", 0x409, {200, 0}}, {"200", 0x409, {200, 0}}, {"250", 0x409, {250, 0}},
        {"250", 0x411, {250, 202}}, {"200", 0x409, {200, 0}}, {"0x2C", 0x409, {44, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.function << " " << s.language);
        uicore_test::WriteFile(dir / "bind.xml", document(s.function));
        EXPECT_EQ(bound(s.language), s.want);
    }
}

namespace {

// A converter of its own kind, which builds every template afresh: what a
// plain converter's kept builds are checked against.
class FreshConverter : public CConvDlgTmpl {};

}  // namespace

// The templates a build made are taken again by the next plain converter of
// the same document bytes, language and dialog whose resource answers the
// same UI strings, and by no other: a changed document, changed strings,
// another language or another dialog are built afresh.  Every step compares
// the block, the registered control table and the last control table with
// those of a fresh build.
TEST(ConvDlgTmpl, KeptTemplatesOfChangedDocumentsAndStrings) {
    auto dir = uicore_test::ScratchDir("convdlgtmpl_kept");
    auto document = [](const char* width, const char* text) {
        return std::string("<T><F a='1300' O='0x80C800C0'><h a='0x409' U='200' f='100' B='#30' T='#20' ad='Tahoma'/>"
                           "<h a='0x411' U='210' f='110' B='9' T='J' ad='Gothic'/>") +
               "<E a='10' n='139' O='0x50010000' bi='7' bp='11'><h a='0x409' H='5' V='6' U='" + width +
               "' f='14' T='" + text + "' bj='P'/><h a='0x411' U='40' f='12' T='#41'/></E>"
               "<E a='12' n='128' bh='8'><h a='0x409' U='50' f='14' T='Cancel'/></E></F>"
               "<F a='1301'><h a='0x409' U='90' f='60' T='Other'/><E a='2' n='141'><h a='0x409' U='9' f='9'/></E></F>"
               "</T>";
    };
    auto strings = [](const char* caption, const char* forty) {
        return std::string("<y><F a='0x409' A='l'><E a='20' w='") + caption + "'/><E a='30' w='8'/><E a='40' w='" +
               forty + "'/></F><F a='0x411'><E a='20' w='JC'/><E a='41' w='JT'/></F></y>";
    };
    struct Built {
        std::vector<BYTE> block;
        std::vector<std::string> table, last;  // the entries described
        bool operator==(const Built&) const = default;
    };
    auto build = [&](CConvDlgTmpl& conv, LANGID language, DWORD id) {
        CUIPageResource res;
        res.SetStringData(U16Path(dir / "S.XML"), language);
        conv.SetSource(nullptr, nullptr, nullptr, language);
        Built b;
        const BYTE* bytes = nullptr;
        size_t size = 0;
        EXPECT_EQ(conv.BuildFromXML(&res, id, CConvDlgTmpl::kModeTemplate, U16Path(dir / "D.XML").c_str()), 1);
        EXPECT_EQ(conv.GetDlgTemplate(&res, id, &bytes, &size), 1);
        if (bytes) b.block.assign(bytes, bytes + size);
        for (const ControlTableEntry* t = res.FindControlTable(id); t != nullptr; ++t) {
            b.table.push_back(Describe(*t));
            if (t->controlId == 0) break;
        }
        for (const ControlTableEntry& e : conv.LastControlTable()) b.last.push_back(Describe(e));
        return b;
    };
    struct Step {
        const char* width;
        const char* text;
        const char* caption;
        const char* forty;
        LANGID language;
        DWORD dialog;
    };
    const Step steps[] = {
        {"50", "#40", "Cap", "Go", 0x409, 1300},   {"50", "#40", "Cap", "Go", 0x409, 1300},
        {"51", "#40", "Cap", "Go", 0x409, 1300},   {"51", "#40", "Cap", "Go", 0x409, 1300},
        {"51", "#40", "Cap", "Run", 0x409, 1300},  {"51", "#40", "Caption", "Run", 0x409, 1300},
        {"51", "Plain", "Caption", "Run", 0x409, 1300}, {"51", "Plain", "Caption", "Run", 0x411, 1300},
        {"51", "Plain", "Caption", "Run", 0x409, 1301}, {"51", "Plain", "Caption", "Run", 0x409, 2301},
        {"50", "#40", "Cap", "Go", 0x409, 1300},
    };
    std::vector<BYTE> previous;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << " " << s.text << " " << s.caption << " " << s.forty << " "
                                        << s.language << " " << s.dialog);
        uicore_test::WriteFile(dir / "D.XML", document(s.width, s.text));
        uicore_test::WriteFile(dir / "S.XML", strings(s.caption, s.forty));
        CConvDlgTmpl kept;
        FreshConverter fresh;
        const Built want = build(fresh, s.language, s.dialog);
        ASSERT_FALSE(want.block.empty());
        EXPECT_EQ(build(kept, s.language, s.dialog), want);
        // A second plain converter takes what the first kept.
        CConvDlgTmpl again;
        EXPECT_EQ(build(again, s.language, s.dialog), want);
    }
}
