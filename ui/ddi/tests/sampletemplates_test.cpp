// The sample model's dialog templates: every dialog builds in both languages
// into a sound block of the size rule, every "#" text names a string of the
// sample's string data in both languages, every binding names a function of
// the sample model, and the dependency data read as written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"
#include "platform/window/dlgtemplate.h"
#include "ui/ddi/uipageresource.h"
#include "ui/ddi/xmltostl.h"

namespace {

std::filesystem::path Sample(const char* file) { return uicore_test::SourceDir() / "samples/model" / file; }
std::u16string U16(const std::filesystem::path& p) { return zv::ToU16(p.string()); }

const DWORD kSampleDialogs[] = {1000, 1001, 1003, 1004, 1008, 1101, 1103, 1006, 1007, 1207,
                                1218, 1219, 1238, 1240, 1242, 1243, 1247, 1254};

}  // namespace

TEST(SampleTemplates, EveryDialogInBothLanguages) {
    for (LANGID language : {LANGID(0x409), LANGID(0x407)}) {
        UIProc::CUIPageResource res;
        res.SetStringData(U16(Sample("ZVP4500S.XML")), language);
        UIProc::CConvDlgTmpl conv;
        conv.SetSource(nullptr, nullptr, nullptr, language);
        const std::u16string path = U16(Sample("ZVP4500D.XML"));
        for (DWORD id : kSampleDialogs) {
            SCOPED_TRACE(testing::Message() << language << " " << id);
            ASSERT_EQ(conv.BuildFromXML(&res, id, UIProc::CConvDlgTmpl::kModeTemplate, path.c_str()), 1);
            const zv::dlg::Template t = zv::dlg::Walk(*conv.FindTemplate(id));
            EXPECT_EQ(t.error, "");
            EXPECT_EQ(conv.FindTemplate(id)->size(), t.sizeRule);
            EXPECT_FALSE(t.caption.empty());
            for (const zv::dlg::Item& it : t.items) {
                if (it.isAtom && it.atom == 128) {  // every button is labelled
                    EXPECT_FALSE(it.text.empty()) << it.id;
                }
            }
            ASSERT_NE(res.FindControlTable(id), nullptr);
        }
        // Page 1000 has the window items 10015 and 10020; page 1008 the
        // show-first check box.
        auto has = [&](DWORD dialog, WORD control) {
            for (const zv::dlg::Item& it : zv::dlg::Walk(*conv.FindTemplate(dialog)).items)
                if (it.id == control) return true;
            return false;
        };
        EXPECT_TRUE(has(1000, 10015));
        EXPECT_TRUE(has(1000, 10020));
        EXPECT_TRUE(has(1008, 10702));
    }
}

namespace {

// A converter of its own kind builds every template afresh.
class FreshSampleConverter : public UIProc::CConvDlgTmpl {};

}  // namespace

// The templates a plain converter takes from the builds kept for the process
// (a second converter of the same document, language and strings) are those
// a fresh build makes, byte for byte, with the same control tables.
TEST(SampleTemplates, KeptBuildsEqualFreshOnes) {
    const std::u16string path = U16(Sample("ZVP4500D.XML"));
    for (LANGID language : {LANGID(0x409), LANGID(0x407)}) {
        auto build = [&](UIProc::CConvDlgTmpl& conv, DWORD id) {
            UIProc::CUIPageResource res;
            res.SetStringData(U16(Sample("ZVP4500S.XML")), language);
            conv.SetSource(nullptr, nullptr, nullptr, language);
            std::vector<std::vector<DWORD>> out;
            if (!conv.BuildFromXML(&res, id, UIProc::CConvDlgTmpl::kModeTemplate, path.c_str())) return out;
            const std::vector<BYTE>* block = conv.FindTemplate(id);
            if (block == nullptr) return out;
            out.emplace_back(block->begin(), block->end());
            for (const ControlTableEntry* t = res.FindControlTable(id); t != nullptr; ++t) {
                out.push_back({t->controlId, t->companionId, t->helpId, t->helpIdAlt, t->tooltipId, t->create, t->kind});
                if (t->controlId == 0) break;
            }
            return out;
        };
        for (DWORD id : kSampleDialogs) {
            SCOPED_TRACE(testing::Message() << language << " " << id);
            FreshSampleConverter fresh;
            UIProc::CConvDlgTmpl first, second;
            const auto want = build(fresh, id);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(build(first, id), want);
            EXPECT_EQ(build(second, id), want);
        }
    }
}

// Every "#" text of the templates names a string of both languages; every
// tooltip too.
TEST(SampleTemplates, EveryTextHasItsStrings) {
    CXmlToSTL doc;
    ASSERT_EQ(doc.Load(U16(Sample("ZVP4500D.XML")).c_str()), 1);
    ASSERT_EQ(doc.SetQuery(u"//T/F//*[@T or @bh]"), 1);
    ASSERT_EQ(doc.SelectNodes(), 1);
    std::set<DWORD> ids;
    for (LONG i = 0; i < doc.GetCount(); ++i) {
        ASSERT_EQ(doc.GetItem(i), 1);
        std::u16string text;
        if (doc.GetAttrText(u"T", &text)) {
            ASSERT_FALSE(text.empty());
            ASSERT_EQ(text[0], u'#') << zv::ToUtf8(text);
            ids.insert(CXmlToSTL::ParseNumber(text.substr(1)));
        }
        DWORD tip = 0;
        if (doc.GetAttrInt(u"bh", &tip)) ids.insert(tip);
        doc.ReleaseItem();
    }
    EXPECT_GT(ids.size(), 50u);
    UIProc::CUIPageResource res;
    res.SetStringData(U16(Sample("ZVP4500S.XML")), 0x409);
    for (DWORD id : ids)
        for (LANGID language : {LANGID(0x409), LANGID(0x407)}) {
            std::u16string s;
            EXPECT_EQ(res.GetString(id, &s, language), 1) << id << " in " << language;
            EXPECT_FALSE(s.empty());
        }
}

// Mode 4 over the sample: every control with "b" is bound, to a function of
// the sample model.
TEST(SampleTemplates, BindingsNameFunctionsOfTheModel) {
    uicore_test::FixedFilePath fp(Sample("ZVP4500C.XML"));
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));
    std::vector<DWORD> functions;
    core.GetFunctionIds(functions);
    const std::set<DWORD> known(functions.begin(), functions.end());

    UIProc::CConvDlgTmpl conv;
    conv.SetSource(nullptr, nullptr, nullptr, 0x409);
    ASSERT_EQ(conv.BuildFromXML(nullptr, 0, UIProc::CConvDlgTmpl::kModePageData, U16(Sample("ZVP4500D.XML")).c_str()), 1);
    CUIPageData page;
    ASSERT_EQ(conv.ConvertXMLToCtrlTbl(&page, &core), 1);

    CXmlToSTL doc;
    ASSERT_EQ(doc.Load(U16(Sample("ZVP4500D.XML")).c_str()), 1);
    ASSERT_EQ(doc.SetQuery(u"//T/F/E[@b]"), 1);
    ASSERT_EQ(doc.SelectNodes(), 1);
    ASSERT_GT(doc.GetCount(), 20);
    for (LONG i = 0; i < doc.GetCount(); ++i) {
        ASSERT_EQ(doc.GetItem(i), 1);
        DWORD id = 0, function = 0, value = DWORD(-1);
        doc.GetAttrInt(u"a", &id);
        doc.GetAttrInt(u"b", &function);
        doc.GetAttrInt(u"bo", &value);
        doc.ReleaseItem();
        SCOPED_TRACE(id);
        const ControlBinding b = page.GetControlData(id);
        EXPECT_EQ(b.controlId, id);
        EXPECT_EQ(b.functionId, function);
        EXPECT_EQ(b.itemValue, value);
        EXPECT_TRUE(known.count(function)) << "function " << function;
        if (value != DWORD(-1)) {
            std::vector<DWORD> items;
            core.GetItemIds(function, items);
            EXPECT_NE(std::find(items.begin(), items.end(), value), items.end()) << "item " << value;
        }
    }
    EXPECT_EQ(page.GetControlData(10103).itemValue, 1u);
    EXPECT_EQ(page.GetControlData(10104).itemValue, 2u);
}

TEST(SampleTemplates, Dependencies) {
    CUIDependData d;
    ASSERT_EQ(d.LoadFile(U16(Sample("ZVP4500U.XML")).c_str()), 1);
    using V = std::vector<DWORD>;
    EXPECT_EQ(d.followersByDialog[1000], (V{10123, 12032}));
    EXPECT_EQ(d.leadersOf[12032], (V{10101}));
    EXPECT_EQ(d.followersByDialog[1001], (V{10209, 10210, 10169}));
    EXPECT_EQ(d.leadersOf[10123], (V{10121, 10122}));
    EXPECT_EQ(d.followersOf[10127], (V{10209, 10210}));
    EXPECT_EQ(d.followersOf[10167], (V{10169}));
    EXPECT_EQ(d.kinds[10169], 2u);
}
