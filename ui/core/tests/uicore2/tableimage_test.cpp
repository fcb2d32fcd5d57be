// The kept tables of the cache files: a core that copies them is the core
// that decodes the files, and a file rewritten in place (same size, same
// second) is decoded afresh.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/core/tableimage.h"
#include "ui/core/tests/uicore2/uicore2_fixture.h"

using namespace UICore;
using namespace uicore2_test;

namespace {

class TableImages : public Core2Folders {
protected:
    void SetUp() override {
        Core2Folders::SetUp();
        ClearTableImages();
        InstallSample(u"ZVP4500");
    }
    void TearDown() override { ClearTableImages(); }
    static void Rewrite(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
        uicore_test::WriteFile(p, std::string(bytes.begin(), bytes.end()));
    }
};

// Each table of a loaded core saved again: the bytes it was loaded from.
void ExpectTablesOf(CUICore2& core, const std::filesystem::path& bin, DWORD type) {
    std::vector<ICFXClassInfo*> tables = {&core.hideRules, &core.strings, &core.model};
    if (type == 21)
        tables.insert(tables.end(), {&core.functions, &core.attributes, &core.recommendations, &core.prohibitions,
                                     &core.priorities, &core.disableRules});
    else
        tables.insert(tables.end(), {&core.subsetFunctions, &core.subsetAttributes});
    for (ICFXClassInfo* t : tables) {
        const std::u16string tag = t->GetTagName();
        EXPECT_EQ(t->SaveBinary(), Bytes(bin / (zv::ToUtf8(tag) + ".bin")))
            << zv::ToUtf8(tag) << " of type " << type;
    }
}

}  // namespace

TEST_F(TableImages, ACoreOfKeptTablesIsTheCoreThatDecodesTheFiles) {
    for (DWORD type : {21u, 20u}) {
        const size_t before = TableImagesStored();
        CUICore2 decoded;
        ASSERT_EQ(decoded.LoadCache(nullptr, u"ZVP4500", nullptr, type, nullptr), 1);
        // The subset core (type 20) reads three files the full one read
        // before it: the hidden rules, the strings and the model record.
        const size_t tables = type == 21 ? 9 : 2;
        EXPECT_EQ(TableImagesStored(), before + tables) << "every table decoded once and kept";
        CUICore2 copied;
        ASSERT_EQ(copied.LoadCache(nullptr, u"ZVP4500", nullptr, type, nullptr), 1);
        EXPECT_EQ(TableImagesStored(), before + tables) << "the second core decodes nothing";
        ExpectTablesOf(copied, Bin("ZVP4500"), type);
        // The copy is the core's own: changing it leaves the kept table and
        // the next core as the file has them.
        copied.SetItemText(200, 1, u"changed");
        copied.attributes.attrs.clear();
        CUICore2 third;
        ASSERT_EQ(third.LoadCache(nullptr, u"ZVP4500", nullptr, type, nullptr), 1);
        ExpectTablesOf(third, Bin("ZVP4500"), type);
    }
}

TEST_F(TableImages, AFileRewrittenInPlaceIsDecodedAgain) {
    {
        CUICore2 core;
        ASSERT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    }
    // The strings table with one character of its last text changed: the
    // same size, written within the same second as the kept one was read.
    const std::filesystem::path file = CacheFile("ZVP4500", u"StrInfo");
    const std::vector<uint8_t> old = Bytes(file);
    std::vector<uint8_t> changed = old;
    ASSERT_GE(changed.size(), 4u);
    size_t at = changed.size() - 4;  // a code unit before the last terminator
    changed[at] = changed[at] == 'x' ? 'y' : 'x';
    ASSERT_NE(changed, old);
    Rewrite(file, changed);
    const size_t before = TableImagesStored();
    CUICore2 core;
    ASSERT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    EXPECT_EQ(core.strings.SaveBinary(), changed);
    EXPECT_EQ(TableImagesStored(), before + 1) << "only the changed table is decoded";
    const std::u16string source = u"file:ZVP4500\\StrInfo.bin";
    EXPECT_FALSE(FindTableImage(source, core.strings, old)) << "the older content's table is dropped";
    EXPECT_TRUE(FindTableImage(source, core.strings, changed));
    // Back to the old bytes: decoded again, not taken from a stale table.
    Rewrite(file, old);
    CUICore2 again;
    ASSERT_EQ(again.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    EXPECT_EQ(again.strings.SaveBinary(), old);
    EXPECT_EQ(TableImagesStored(), before + 2);
}

TEST_F(TableImages, KeptTablesAreFoundByFileKindAndBytesAndBounded) {
    // One file's bytes as two kinds of table (the hidden and the disabled
    // rules share a layout) and in two sub-folders: each its own table.
    const std::vector<uint8_t> bytes = Bytes(CacheFile("ZVP4500", u"HideInfo"));
    HideInfo hide(1), disable(0);
    ASSERT_EQ(hide.LoadBinary(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(disable.LoadBinary(bytes.data(), bytes.size()), 1);
    StoreTableImage(u"a", hide, bytes);
    EXPECT_TRUE(FindTableImage(u"a", hide, bytes));
    EXPECT_FALSE(FindTableImage(u"a", disable, bytes));
    EXPECT_FALSE(FindTableImage(u"b", hide, bytes));
    // Copies go only between tables of one kind.
    FunctionInfo functions;
    EXPECT_FALSE(CopyTable(hide, &functions));
    HideInfo into(1);
    EXPECT_TRUE(CopyTable(hide, &into));
    EXPECT_EQ(into.SaveBinary(), bytes);
    // Many files: the oldest tables go.
    PriorityInfo priorities;
    const std::vector<uint8_t> prio = {6, 0, 0, 0, 0, 0};
    ASSERT_EQ(priorities.LoadBinary(prio.data(), prio.size()), 1);
    for (int i = 0; i < 200; ++i) StoreTableImage(u"p" + zv::ToU16(std::to_string(i)), priorities, prio);
    EXPECT_FALSE(FindTableImage(u"a", hide, bytes));
    EXPECT_FALSE(FindTableImage(u"p0", priorities, prio));
    EXPECT_TRUE(FindTableImage(u"p199", priorities, prio));
}

// Several attributes set at once leave an item as setting them one by one
// does: texts get the same string ids (also when the next id is taken),
// names already there are replaced in place, new ones appended in order; for
// a short list, one as long as a form item's (names found through a table of
// their positions) and one too long for that table.
TEST_F(TableImages, AttributesSetAtOnceAreTheAttributesSetOneByOne) {
    using A = CUICore2::ItemAttribute;
    const std::vector<A> shortList = {{u"h", u"l", 0},      {u"c", nullptr, 2100}, {u"N", u"0x0", 0},
                                      {u"c", nullptr, 2970}, {u"an", nullptr, 1},   {u"N", u"0x1", 0},
                                      {nullptr, nullptr, 5}};
    // Names of one to three letters, each written twice (a text, then a
    // number), with the model's own names among them.
    std::vector<std::u16string> names;
    for (char16_t a = u'a'; a <= u'z'; ++a) {
        names.push_back(std::u16string(1, a));
        names.push_back(std::u16string{a, u'x'});
        names.push_back(std::u16string{u'c', a, u'y'});
    }
    auto listOf = [&](size_t count) {
        std::vector<A> list;
        for (size_t i = 0; i < count; ++i) {
            const std::u16string& name = names[i % names.size()];
            if ((i / names.size()) % 2 == 0) list.push_back(A{name.c_str(), i % 3 == 0 ? u"0x1" : u"text", 0});
            else list.push_back(A{name.c_str(), nullptr, LONG(i)});
        }
        return list;
    };
    for (const std::vector<A>& list : {shortList, listOf(2 * names.size()), listOf(300)}) {
        for (DWORD type : {21u, 20u}) {
            CUICore2 one, all;
            ASSERT_EQ(one.LoadCache(nullptr, u"ZVP4500", nullptr, type, nullptr), 1);
            ASSERT_EQ(all.LoadCache(nullptr, u"ZVP4500", nullptr, type, nullptr), 1);
            AttributeInfo& a1 = type == 21 ? one.attributes : one.subsetAttributes;
            AttributeInfo& a2 = type == 21 ? all.attributes : all.subsetAttributes;
            // The id after the next one is taken: the second text finds its
            // first choice used.
            for (AttributeInfo* a : {&a1, &a2}) a->strings.emplace(DWORD(a->strings.size()) + 2, u"taken");
            // A paper of the model (attributes there already) and a new item.
            for (DWORD iid : {1u, 4001u}) {
                for (const A& a : list) {
                    if (a.text != nullptr) one.SetItemAttribute(200, iid, a.name, a.text);
                    else if (a.name != nullptr) one.SetItemAttributeInt(200, iid, a.name, a.number);
                }
                EXPECT_EQ(all.SetItemAttributes(200, iid, list), 1);
            }
            EXPECT_EQ(a2.attrs, a1.attrs) << "type " << type << ", " << list.size() << " attributes";
            EXPECT_EQ(a2.strings, a1.strings) << "type " << type << ", " << list.size() << " attributes";
            EXPECT_EQ(a2.SaveBinary(), a1.SaveBinary()) << "type " << type;
            if (list.size() == shortList.size()) {
                WCHAR text[8] = {};
                ASSERT_EQ(all.GetItemAttribute(200, 4001, u"h", text, 8), 1);
                EXPECT_EQ(std::u16string(text), u"l");
            }
        }
    }
}
