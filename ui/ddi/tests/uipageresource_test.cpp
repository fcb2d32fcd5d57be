// The UI resources: the module loaded as a data file or as a module, strings
// by number (at most 519 characters), and the UI core's string source.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CUIPageResource;

namespace {

std::u16string ModulePath() { return zv::ToU16(ZV_UI_TEST_RESOURCES); }

}  // namespace

TEST(UIPageResource, StringsFromTheModule) {
    for (int dataFile : {1, 0}) {
        SCOPED_TRACE(dataFile);
        CUIPageResource res;
        std::u16string s = u"untouched";
        EXPECT_EQ(res.GetString(1200, &s), 0) << "nothing loaded";
        ASSERT_EQ(res.Load(ModulePath().c_str(), dataFile), 1);
        EXPECT_EQ(zv::IsDataModule(res.Module()), dataFile != 0);
        ASSERT_NE(res.GetString(1200, &s), 0);
        EXPECT_EQ(s, u"Paper Size");
        ASSERT_NE(res.GetString(7002, &s), 0);
        EXPECT_EQ(s, u"Gr\u00fc\u00dfe");
        ASSERT_NE(res.GetString(9999, &s), 0);
        EXPECT_EQ(s, std::u16string(519, u'L')) << "cut at 519 characters";
        s = u"untouched";
        EXPECT_EQ(res.GetString(4242, &s), 0);
        EXPECT_EQ(s, u"untouched");
        EXPECT_EQ(res.GetString(1200, nullptr), 0);
    }
}

TEST(UIPageResource, MissingModuleAndReload) {
    CUIPageResource res;
    EXPECT_EQ(res.Load(u"C:\\nowhere\\NOSUCH.DLL", 1), 0);
    EXPECT_EQ(res.Load(nullptr, 1), 0);
    EXPECT_EQ(res.Module(), nullptr);
    ASSERT_EQ(res.Load(ModulePath().c_str(), 1), 1);
    // Loading again replaces the module; a failed load leaves none.
    ASSERT_EQ(res.Load(ModulePath().c_str(), 1), 1);
    EXPECT_EQ(res.Load(u"C:\\nowhere\\NOSUCH.DLL", 1), 0);
    std::u16string s;
    EXPECT_EQ(res.GetString(1200, &s), 0);
}

// As the UI core's string source: a relation's "y" entry that names string
// 7001 puts that string into the target function's text.
TEST(UIPageResource, StringSourceOfTheUICore) {
    CUIPageResource res;
    ASSERT_EQ(res.Load(ModulePath().c_str(), 1), 1);
    auto dir = uicore_test::ScratchDir("uipageresource");
    auto model = dir / "model.xml";
    uicore_test::WriteFile(model,
                           "<n xmlns='urn:x'><g>"
                           "<F a='600' n='4'><E a='0' A='l'><y/></E></F>"
                           "<F a='1' n='0'><E a='1' A='l'/>"
                           "<E a='2'><R><E b='600' a='0'><y j='7001'>fallback</y></E></R></E></F>"
                           "</g></n>");
    uicore_test::FixedFilePath fp(model);
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));
    ASSERT_TRUE(core.SetStringSource(&res));
    ASSERT_TRUE(core.SelectItemById(1, 2, 1, 0));
    std::u16string text;
    ASSERT_TRUE(core.GetCurrentItemYString(600, &text, 0));
    EXPECT_EQ(text, u"Envelopes cannot be printed on both sides.");
}

// Strings come from the model's string data in the chosen language, and from
// the module when the data has no such string.
TEST(UIPageResource, StringDataBeforeTheModule) {
    auto dir = uicore_test::ScratchDir("uipageresource_strings");
    auto data = dir / "strings.xml";
    uicore_test::WriteFile(data,
                           "<y xmlns='urn:x'>"
                           "<F a='0x409' A='l'><E a='1200' w='Paper size (data)'/><E a='5' w='" +
                               std::string(600, 'W') +
                               "'/></F>"
                           "<F a='0x407'><E a='1200' w='Papierformat'/></F>"
                           "</y>");
    const std::u16string path = zv::ToU16(data.string());
    struct Case {
        LANGID wanted;
        LANGID chosen;
        const char16_t* text1200;
    };
    const Case cases[] = {
        {0x409, 0x409, u"Paper size (data)"},
        {0x407, 0x407, u"Papierformat"},
        {0x807, 0x407, u"Papierformat"},       // same primary language
        {0x411, 0x409, u"Paper size (data)"},  // not there: the default language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        CUIPageResource res;
        ASSERT_EQ(res.Load(ModulePath().c_str(), 1), 1);
        res.SetStringData(path, c.wanted);
        EXPECT_EQ(res.StringLanguage(), c.chosen);
        std::u16string s;
        ASSERT_NE(res.GetString(1200, &s), 0);
        EXPECT_EQ(s, c.text1200);
        ASSERT_NE(res.GetString(7001, &s), 0) << "not in the data: from the module";
        EXPECT_EQ(s, u"Envelopes cannot be printed on both sides.");
    }
    CUIPageResource res;
    res.SetStringData(path, 0x409);
    std::u16string s;
    ASSERT_NE(res.GetString(5, &s), 0);
    EXPECT_EQ(s.size(), 519u);
    EXPECT_EQ(res.GetString(7001, &s), 0) << "no module, no such string in the data";

    // The sample model's strings.
    CUIPageResource sample;
    sample.SetStringData(zv::ToU16((uicore_test::SourceDir() / "samples/model/ZVP4500S.XML").string()), 0x409);
    ASSERT_NE(sample.GetString(1200, &s), 0);
    EXPECT_EQ(s, u"Paper Size");

    // Unreadable data: the module answers alone.
    CUIPageResource broken;
    ASSERT_EQ(broken.Load(ModulePath().c_str(), 1), 1);
    uicore_test::WriteFile(dir / "broken.xml", "<y><F a='0x409'>");
    broken.SetStringData(zv::ToU16((dir / "broken.xml").string()), 0x409);
    EXPECT_EQ(broken.StringLanguage(), 0);
    ASSERT_NE(broken.GetString(1200, &s), 0);
    EXPECT_EQ(s, u"Paper Size");
}
