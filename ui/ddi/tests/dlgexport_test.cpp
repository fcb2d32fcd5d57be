// The export forms: dialog resources and string tables as XML, the CSV
// lines of a dialog-template table, the text-check collection and the file
// writer. The dialog resources are what windres compiles from
// tests/export/dialogs.rc; the XML is read back by xmllint, the tables by
// iconv, and one plain dialog built again by the converter.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/window/dlgtemplate.h"
#include "ui/core/tests/testsupport.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/dlgexport.h"
#include "ui/ddi/pagedata.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CConvDlgTmpl;
using UIProc::CUIPageResource;

namespace {

namespace fs = std::filesystem;

std::u16string U(const std::string& s) { return zv::ToU16(s); }
std::u16string U16Path(const fs::path& p) { return U(p.string()); }

// The file holds the raw template bytes with nothing of the module around them, so the tests that
// use it need no resource lookup. The same bytes serve as the reference when the converter
// rebuilds dialog 1105.
std::string DialogBytes(DWORD id) {
    return uicore_test::ReadFile(fs::path(ZV_EXPORT_DIALOG_DIR) / ("dialog_" + std::to_string(id) + ".bin"));
}

// Runs the byte-level export on one fixture and returns the XML as UTF-8, so the expected text can
// be written as ordinary literals. The check on the result is not fatal: after a failed export the
// text is still returned, and the caller's comparison reports its own mismatch as well.
std::string Export(DWORD id, LANGID language, const ControlTableEntry* table = nullptr,
                   CUIPageData* pageData = nullptr) {
    const std::string bytes = DialogBytes(id);
    std::u16string out;
    EXPECT_EQ(1, UIProc::ExportDialogBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), id, language,
                                           table, pageData, out));
    return zv::ToUtf8(out);
}

// The text as xmllint reads it back: empty when it is not well-formed.
bool WellFormed(const fs::path& file) {
    // The shell appends the exit status to whatever xmllint printed, and 2>&1 folds its messages
    // into the same output. Equality with rc=0 therefore asks for a zero status and for silence,
    // so a mere warning fails it too.
    return uicore_test::RunCapture("xmllint --noout " + file.string() + " 2>&1; echo rc=$?") == "rc=0\n";
}

TEST(ExportForms, EscapeText) {
    struct Case {
        std::u16string in;
        // Decides what becomes of a doubled ampersand: when true both are written as entities,
        // when false both vanish. A single ampersand is removed with the flag set, as "Save &As"
        // shows.
        bool keep;
        std::u16string out;
    };
    // The result is limited to 1023 UTF-16 units and is cut only between whole pieces. After 1020
    // letters an "&amp;" would end at 1025, so it is left out entirely. After 1022 letters a
    // surrogate pair would end at 1024 and is dropped, while after 1021 it ends at exactly 1023
    // and stays. Lone surrogates and the control character 0x01 become U+FFFD, but a tab passes
    // unchanged.
    const Case cases[] = {
        {u"Print(&P)", true, u"Print"},
        {u"Save &As", true, u"Save As"},
        {u"A&&B", true, u"A&amp;&amp;B"},
        {u"A&&B", false, u"AB"},
        {u"a\nb\r", true, u"a&#10;b&#13;"},
        {u"<'\">", true, u"&lt;&apos;&quot;&gt;"},
        {u"x(&", true, u"x"},   // the group ends with the text
        {u"x(&P", true, u"x"},
        {u"(&P)tail", true, u"tail"},
        {std::u16string(1020, u'a') + u"&&", true, std::u16string(1020, u'a')},  // no "&am"
        {std::u16string(1022, u'a') + u"<", true, std::u16string(1022, u'a')},
        {std::u16string(1022, u'a') + u"\U0001F600", true, std::u16string(1022, u'a')},  // no half pair
        {std::u16string(1021, u'a') + u"\U0001F600", true, std::u16string(1021, u'a') + u"\U0001F600"},
        {std::u16string(2000, u'b'), true, std::u16string(1023, u'b')},
        {std::u16string{u'a', 0x01, u'\t', u'b', 0xD800, u'c', 0xDC00}, true, u"a\uFFFD\tb\uFFFDc\uFFFD"},
    };
    for (const Case& c : cases) {
        std::u16string t = c.in;
        UIProc::EscapeText(t, c.keep);
        // The label is cut to 40 bytes so that a failure on one of the very long inputs stays
        // readable.
        EXPECT_EQ(c.out, t) << zv::ToUtf8(c.in).substr(0, 40);
    }
    WCHAR buffer[1024];
    // The return value is the length of the source, 2000, not the number of units stored. The
    // buffer of 1024 takes 1023 of them and the terminating zero, so a caller can detect
    // truncation by comparing the two.
    EXPECT_EQ(2000u, UIProc::CopyText(buffer, std::u16string(2000, u'c')));
    EXPECT_EQ(std::u16string(1023, u'c'), std::u16string(buffer));
    // The buffer is still full of the earlier text here. Reading back just "abc" proves that the
    // shorter copy writes its own terminator.
    EXPECT_EQ(3u, UIProc::CopyText(buffer, u"abc"));
    EXPECT_EQ(u"abc", std::u16string(buffer));
}

TEST(ExportForms, PlainAndExtendedDialogs) {
    // Position and size are H, V, U and f, that is x, y, width and height. A bj value starting
    // with # is an index, not a character: counted from zero, 5 is the A in "Save As". The
    // attribute is left out for controls without a mnemonic, and an empty text is still written as
    // T=''.
    EXPECT_EQ(Export(1105, 0x409),
              "\t<F a='1105' O='0x80C800C0' >\r\n"
              "\t\t<h a='0x409' ad='Tahoma' T='Plain dialog' B='9' H='10' V='20' U='200' f='100' />\r\n"
              "\t\t<E a='1' n='128' O='0x50010001'>\r\n"
              "\t\t\t<h a='0x409' T='Print' H='5' V='6' U='50' f='14' bj='P'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1003' n='130' O='0x50000000'>\r\n"
              "\t\t\t<h a='0x409' T='Save As' H='5' V='30' U='60' f='10' bj='#5'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1004' n='130' O='0x50000000'>\r\n"
              "\t\t\t<h a='0x409' T='A&amp;&amp;B' H='5' V='40' U='60' f='10'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1005' n='128' O='0x50010000'>\r\n"
              "\t\t\t<h a='0x409' T='Open...' H='60' V='6' U='50' f='14' bj='O'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1006' n='144' O='0x50000000'>\r\n"
              "\t\t\t<h a='0x409' T='List' H='64' V='40' U='40' f='12'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1007' n='129' O='0x50810080'>\r\n"
              "\t\t\t<h a='0x409' T='' H='4' V='65' U='40' f='12'/>\r\n\t\t</E>\r\n"
              "\t</F>\r\n");
    // The language is the one passed in, repeated on the dialog and on each control. The line
    // break has to be written as &#10; because an XML parser turns a bare newline inside an
    // attribute into a space, which would lose it on the way back.
    EXPECT_EQ(Export(1106, 0x411),
              "\t<F a='1106' O='0x80C800C8' >\r\n"
              "\t\t<h a='0x411' ad='MS Shell Dlg' T='AB, &quot;quoted&quot;' B='8' H='0' V='0' U='180' f='90' />\r\n"
              "\t\t<E a='1101' n='130' O='0x50000000'>\r\n"
              "\t\t\t<h a='0x411' T='Line one&#10;line two' H='5' V='5' U='100' f='20'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1102' n='128' O='0x50010000'>\r\n"
              "\t\t\t<h a='0x411' T='Say &quot;hi&quot;' H='5' V='30' U='60' f='14'/>\r\n\t\t</E>\r\n"
              "\t\t<E a='1103' n='141' O='0x50000000'>\r\n"
              "\t\t\t<h a='0x411' T='Tip&apos;s &lt;b&gt;' H='5' V='50' U='80' f='14'/>\r\n\t\t</E>\r\n"
              "\t</F>\r\n");
}

TEST(ExportForms, TableAndPageDataAttributes) {
    // The table is passed without a length, so the zero row at the end is what stops the search.
    // The row for control 1 holds nothing but its id, so the bp='10001' expected on that control
    // comes from the row for 10001. For 1003 the third value, 71, is the one written as bi, not
    // the 72 beside it.
    const ControlTableEntry table[] = {{1105, 1105, 55, 55, 0, 0, 0},
                                       {1, 0, 0, 0, 0, 0, 0},
                                       {10001, 0, 0, 0, 0, 1, 0},
                                       {1003, 0, 71, 72, 9, 1, 3},
                                       {}};
    CUIPageData data;
    // The last argument becomes bo, split into its high and low words: 0x20003 gives 2:3. With a
    // zero high word only the low one is written, so 4 stays 4, and DWORD(-1) means no value,
    // which leaves the attribute out.
    data.AddControlData(1004, 1105, 12, 0x20003);
    data.AddControlData(1005, 1105, 13, 4);
    data.AddControlData(1006, 1105, 14, DWORD(-1));
    const std::string xml = Export(1105, 0x409, table, &data);
    EXPECT_NE(xml.find("U='200' f='100' bi='55' />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<E a='1' n='128' O='0x50010001' bk='m' bp='10001'>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<E a='1003' n='130' O='0x50000000' bk='l' bh='9' bi='71'>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<E a='1004' n='130' O='0x50000000' b='12' bo='2:3'>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<E a='1005' n='128' O='0x50010000' b='13' bo='4'>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<E a='1006' n='144' O='0x50000000' b='14'>"), std::string::npos) << xml;

    // From 2000 up the dialog id is less 1000 and the help id is the
    // alternate one, on the control's variant.
    const ControlTableEntry pair[] = {{1105, 2105, 0, 0, 0, 0, 0}, {1, 0, 5, 6, 0, 1, 0}, {}};
    EXPECT_EQ(Export(2105, 0x409, pair),
              "\t<F a='1105' O='0x80C800C0' >\r\n"
              "\t\t<h a='0x409' ad='Tahoma' T='Second of a pair' B='9' H='0' V='0' U='100' f='50' />\r\n"
              "\t\t<E a='1' n='128' O='0x50010001' bk='l'>\r\n"
              "\t\t\t<h a='0x409' T='OK' H='5' V='6' U='50' f='14' bi='6'/>\r\n\t\t</E>\r\n"
              "\t</F>\r\n");
}

TEST(ExportForms, DamagedDialogsAppendNothing) {
    const std::string good = DialogBytes(1106);
    // Guarantees that the loop below has sizes to try and that the bytes at 16 and 17 exist before
    // they are overwritten.
    ASSERT_GT(good.size(), 40u);
    // One string is shared by all the failing calls and never reset, so a partial append by any of
    // them would show in the single comparison at the end.
    std::u16string out = u"kept";
    // Every cut of the template short of its last item's end is refused.
    for (size_t size = 0; size + 4 < good.size(); size += 3)
        EXPECT_EQ(0, UIProc::ExportDialogBytes(reinterpret_cast<const BYTE*>(good.data()), size, 1106, 0x409,
                                               nullptr, nullptr, out))
            << size;
    // An item count beyond the data.
    std::string many = good;
    // Offset 16 is the item count of an extended template, a 16-bit field. Setting both bytes
    // claims 65535 items while the data stays the same length.
    many[16] = char(0xFF);
    many[17] = char(0xFF);
    EXPECT_EQ(0, UIProc::ExportDialogBytes(reinterpret_cast<const BYTE*>(many.data()), many.size(), 1106, 0x409,
                                           nullptr, nullptr, out));
    EXPECT_EQ(u"kept", out);
}

// The module loaded as a data file: dialogs found by id, the languages of
// the bilingual form, the string table, and the files as xmllint reads them.
TEST(ExportForms, ModuleResourcesAndFiles) {
    const fs::path dir = uicore_test::ScratchDir("dlgexport_module");
    CUIPageResource res;
    ASSERT_EQ(1, res.Load(U16Path(ZV_EXPORT_MODULE).c_str(), 1));
    CConvDlgTmpl conv;
    // 0x409 is the language asked of this converter; the exports below depend on it, so it is set
    // before the first of them.
    conv.SetSource(nullptr, nullptr, nullptr, 0x409);
    std::u16string out;
    // An id the module does not have gives 0 and leaves the output empty, so a caller can go on
    // with the next dialog.
    EXPECT_EQ(0, UIProc::ExportDialog(conv, res, 1999, nullptr, nullptr, out, false));
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(1, UIProc::ExportDialog(conv, res, 2105, nullptr, nullptr, out, true));
    // Comparing the position with 0 requires the output to begin with this text. The id is reduced
    // from 2105 to 1105 even though no control table is given.
    EXPECT_EQ(0u, out.find(u"\t<F a='1105' O='0x80C800C0' >\r\n\t\t<h a='0x409' "));
    // The export appends to its output, so without clearing it the next check would still find the
    // previous dialog at the start.
    out.clear();
    ASSERT_EQ(1, UIProc::ExportDialog(conv, res, 1105, nullptr, nullptr, out, true));
    // With the last argument true, dialog 1105 starts with its 0x411 variant although the
    // converter was set to 0x409. Dialog 2105 above began with 0x409 under the same flag.
    EXPECT_EQ(0u, out.find(u"\t<F a='1105' O='0x80C800C0' >\r\n\t\t<h a='0x411' "));

    std::u16string strings;
    ASSERT_EQ(1, UIProc::ExportStrings(conv, res, strings, false));
    // Ids without a string, such as 3 to 6, get no element at all, and no empty one marks the gap.
    EXPECT_EQ(zv::ToUtf8(strings),
              "\t<F a='0x409' >\r\n"
              "\t\t<E a='0' w=\"Fixture strings\" />\r\n"
              "\t\t<E a='1' w=\"Fish  &lt;chips&gt; &quot;quoted&quot;\" />\r\n"
              "\t\t<E a='2' w=\"Line one&#10;line two\" />\r\n"
              "\t\t<E a='7' w=\" Print\" />\r\n"
              "\t</F>\r\n");
    strings.clear();
    ASSERT_EQ(1, UIProc::ExportStrings(conv, res, strings, true));
    const std::string both = zv::ToUtf8(strings);
    // In the bilingual form the 0x409 block holds only id 9000 and closes, and the strings from
    // the first form follow in a block for 0x411.
    EXPECT_EQ(0u, both.find("\t<F a='0x409' >\r\n\t\t<E a='9000' w=\"Below the string range\" />\r\n\t</F>\r\n"
                            "\t<F a='0x411' >\r\n\t\t<E a='0' w=\"Fixture strings\" />\r\n"))
        << both;
    EXPECT_EQ(std::string::npos, both.find("Above"));

    // Every dialog in one file, in the form the export tools write.
    std::u16string doc = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<T>\r\n";
    // Both dialogs are appended to the same text, which already holds the declaration and the
    // opening root tag. The root is closed only after the loop, or the file would not be
    // well-formed.
    for (DWORD id : {1105u, 1106u}) ASSERT_EQ(1, UIProc::ExportDialog(conv, res, id, nullptr, nullptr, doc, false));
    doc += u"</T>\r\n";
    const fs::path file = dir / "dialogs.xml";
    ASSERT_EQ(1, UIProc::WriteTextFile(file, doc, true));
    const std::string bytes = uicore_test::ReadFile(file);
    EXPECT_EQ("\xEF\xBB\xBF<?xml", bytes.substr(0, 8));
    // The UTF-8 form ends with one extra space after the text: four characters of the tag, two for
    // the line end and the space make the seven bytes compared. White space after the root element
    // is allowed in XML, so the parser still accepts the file.
    EXPECT_EQ("</T>\r\n ", bytes.substr(bytes.size() - 7));
    EXPECT_TRUE(WellFormed(file));

    // The plain dialog built again from its XML gives the resource's bytes
    // (class names compared without regard to case, as windows match them).
    CConvDlgTmpl again;
    // Nothing is loaded into this resource object, so the template has to come from the XML file.
    CUIPageResource none;
    again.SetSource(nullptr, nullptr, nullptr, 0x409);
    ASSERT_EQ(1, again.BuildFromXML(&none, 1105, CConvDlgTmpl::kModeTemplate, U16Path(file).c_str()));
    // A copy is taken because the class names are changed in place below.
    std::vector<BYTE> ours = *again.FindTemplate(1105);
    for (const zv::dlg::Item& it : zv::dlg::Walk(ours).items)
        for (size_t i = 0; i < it.className.size(); ++i)
            ours[it.classNameOffset + 2 * i] = BYTE(std::toupper(ours[it.classNameOffset + 2 * i]));
    const std::string ref = DialogBytes(1105);
    // The rebuilt template may be longer than the resource. Only the leading part is compared, and
    // this check keeps the end iterator below within the vector.
    ASSERT_GE(ours.size(), ref.size());
    EXPECT_EQ(std::string(ours.begin(), ours.begin() + ptrdiff_t(ref.size())), ref);
}

TEST(ExportForms, WriteTextFile) {
    const fs::path dir = uicore_test::ScratchDir("dlgexport_write");
    // An empty text in the UTF-16 form returns 0 but still creates the file, with no byte order
    // mark in it. The result alone therefore does not tell whether a file was left behind.
    EXPECT_EQ(0, UIProc::WriteTextFile(dir / "empty.txt", u"", false));
    EXPECT_TRUE(fs::exists(dir / "empty.txt"));
    EXPECT_EQ(0u, fs::file_size(dir / "empty.txt"));
    EXPECT_EQ(1, UIProc::WriteTextFile(dir / "one.txt", u"\u00e9", false));
    // The length is given explicitly because the expected bytes end in a zero, which would
    // otherwise end the literal early. They are the little-endian mark followed by U+00E9.
    EXPECT_EQ(std::string("\xFF\xFE\xE9\x00", 4), uicore_test::ReadFile(dir / "one.txt"));
    EXPECT_EQ(1, UIProc::WriteTextFile(dir / "empty.xml", u"", true));
    // Unlike the UTF-16 form, the UTF-8 form succeeds on an empty text, since the mark and the
    // trailing space are still written.
    EXPECT_EQ("\xEF\xBB\xBF ", uicore_test::ReadFile(dir / "empty.xml"));
    // A missing parent directory is not created; the write fails with 0.
    EXPECT_EQ(0, UIProc::WriteTextFile(dir / "no" / "such.txt", u"x", false));
}

// Modes 2 and 8 of the converter over a small document: the CSV table (read
// back with iconv) and the collected texts.
TEST(ExportForms, CsvTableAndTextCollection) {
    const fs::path dir = uicore_test::ScratchDir("dlgexport_csv");
    // Dialog 1300 takes its texts by number or literally and sets nearly every optional attribute
    // on control 10, while controls 12 and 13 leave them out to show the defaults. Dialog 1301 has
    // no controls.
    uicore_test::WriteFile(
        dir / "T.XML",
        "<T><F a='1300' O='0x80C800C0' n='7' bh='3'>"
        "<h a='0x409' T='#120' ad='Tahoma' B='9' H='1' V='2' U='30' f='40' bi='5'/>"
        "<E a='10' n='128' O='0x50010000' bp='11' bk='l' b='4' bo='7' cc='2' bh='6' bi='8'>"
        "<h a='0x409' T='#121' H='3' V='4' U='5' f='6' bj='#2'/></E>"
        "<E a='12' n='130' O='0x50000000'><h a='0x409' T='Say \"hi\"' H='1' V='1' U='1' f='1'/></E>"
        "<E a='13' n='129' O='0x50000000'><h a='0x409' T='edit' H='1' V='1' U='1' f='1'/></E>"
        "</F>"
        "<F a='1301' O='0x80C800C0'><h a='0x409' T='One, two' ad='Tahoma' B='8' H='0' V='0' U='10' f='10'/></F>"
        "</T>");
    CConvDlgTmpl conv;
    conv.SetSource(nullptr, nullptr, nullptr, 0x409);
    conv.SetExportPath(U16Path(dir / "T.0x409.txt"));
    // A dialog id of 0 converts the whole document, so one call writes the rows of both dialogs.
    // The export path must be set beforehand, as this call writes the file.
    ASSERT_EQ(1, conv.BuildFromXML(nullptr, 0, CConvDlgTmpl::kModeCsv, U16Path(dir / "T.XML").c_str()));
    // A text such as #121 goes to the number column as 121 and leaves the text column empty; a
    // literal text is quoted, with inner quotes doubled, and gets number 0. The sizes come in
    // reverse, so f, U, V, H give 6,5,4,3. A missing bo becomes -1, other missing numbers 0, and
    // bk='l' becomes 1. iconv uses up the byte order mark, so none is expected here.
    EXPECT_EQ(uicore_test::RunCapture("iconv -f UTF-16 -t UTF-8 " + (dir / "T.0x409.txt").string()),
              ",7,,120,,1300,,,,40,30,2,1,0x80C800C0,5,3,9,Tahoma,,\r\n"
              ",128,\"\",121,#2,10,11,4,7,6,5,4,3,0x50010000,8,6,,,1,2\r\n"
              ",130,\"Say \"\"hi\"\"\",0,,12,0,0,-1,1,1,1,1,0x50000000,0,0,,,0,0\r\n"
              ",129,\"edit\",0,,13,0,0,-1,1,1,1,1,0x50000000,0,0,,,0,0\r\n"
              ",0,\"One, two\",0,,1301,,,,10,10,0,0,0x80C800C0,0,0,8,Tahoma,,\r\n");

    CConvDlgTmpl texts;
    texts.SetSource(nullptr, nullptr, nullptr, 0x409);
    ASSERT_EQ(1, texts.BuildFromXML(nullptr, 0, CConvDlgTmpl::kModeTexts, U16Path(dir / "T.XML").c_str()));
    const auto& map = texts.CollectedTexts();
    // The map is keyed by dialog id. Dialog 1301 has no control to collect from, so it gets no
    // entry rather than an empty list.
    ASSERT_EQ(1u, map.size());
    const auto& list = map.at(1300);
    ASSERT_EQ(2u, list.size());  // the edit is not collected
    EXPECT_EQ(10u, list[0].id);
    EXPECT_EQ(6u, list[0].cy);
    EXPECT_EQ(5u, list[0].cx);
    EXPECT_EQ(3u, list[0].x);
    EXPECT_EQ(4u, list[0].y);
    // The reference is kept as written in the XML and not resolved to a string; the mnemonic keeps
    // its # form in the same way.
    EXPECT_EQ(u"#121", list[0].text);
    EXPECT_EQ(u"#2", list[0].mnemonic);
    EXPECT_EQ(u"Say \"hi\"", list[1].text);
}

}  // namespace
