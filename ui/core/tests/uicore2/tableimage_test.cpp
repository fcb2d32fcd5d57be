// The kept tables of the cache files: a core that copies them is the core
// that decodes the files, and a file rewritten in place (same size, same
// second) is decoded afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The maps of the function and attribute tables are shared by the copies of
// a kept table until one is written: every write of one core (the core that
// decoded the files and stored them, and a core copied from the kept tables)
// is that core's alone; the other core, the kept tables and the next core
// read what the files hold.
TEST_F(TableImages, WritesOfOneCoreReachNoOtherCoreNorTheKeptTables) {
    struct Snapshot {
        std::map<DWORD, std::vector<DWORD>> items;
        std::map<DWORD, DWORD> defaults, currents, flags, stringIds;
        std::map<DWORD, std::u16string> valueTexts;
        std::map<RuleKey, std::u16string> itemTexts;
        std::map<RuleKey, AttributeInfo::Pairs> attrs;
        std::map<DWORD, std::u16string> strings;
        explicit Snapshot(const CUICore2& c)
            : items(c.functions.items), defaults(c.functions.defaults), currents(c.functions.currents),
              flags(c.functions.flags), stringIds(c.functions.stringIds), valueTexts(c.functions.valueTexts),
              itemTexts(c.functions.itemTexts), attrs(c.attributes.attrs), strings(c.attributes.strings) {}
        bool operator==(const Snapshot&) const = default;
    };
    for (int writer : {0, 1}) {
        ClearTableImages();
        CUICore2 first, second;
        ASSERT_EQ(first.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
        ASSERT_EQ(second.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
        const Snapshot asLoaded(first);
        ASSERT_TRUE(asLoaded == Snapshot(second));
        CUICore2& w = writer == 0 ? first : second;
        const CUICore2& other = writer == 0 ? second : first;
        std::vector<DWORD> papers;
        ASSERT_EQ(w.GetItemIds(200, papers), 1);
        ASSERT_GE(papers.size(), 2u);
        // Every kind of write a core makes: a current value, an added item
        // with its text and attributes (a text among them), an item's text,
        // the flags, defaults and value texts, and an added item removed.
        EXPECT_EQ(w.SelectValue(200, papers.back(), 0, 0, 0), 1);
        EXPECT_EQ(w.AddNewItem(200, 4001, u"added", 0, 0), 1);
        EXPECT_EQ(w.AddNewItem(200, 4002, u"removed", 0, 0), 1);
        const std::vector<CUICore2::ItemAttribute> list = {{u"h", u"l", 0}, {u"c", nullptr, 2100}};
        EXPECT_EQ(w.SetItemAttributes(200, 4001, list), 1);
        EXPECT_EQ(w.SetItemAttribute(200, papers.front(), u"N", u"0x5"), 1);
        EXPECT_EQ(w.SetItemText(200, papers.front(), u"changed"), 1);
        EXPECT_EQ(w.RemoveAddedItem(200, 4002), 1);
        w.functions.AddFlags(200, 0x100);
        w.functions.defaults[200] = papers.back();
        w.functions.SetValueText(0x1FFFF, u"value");
        EXPECT_FALSE(asLoaded == Snapshot(w)) << "the writes are in the writer";
        EXPECT_TRUE(asLoaded == Snapshot(other)) << "writer " << writer << ": the other core is as loaded";
        // The kept tables are the files' bytes still, and so is a new core.
        for (const char16_t* tag : {u"FuncInfo", u"AttrInfo"}) {
            const std::vector<uint8_t> bytes = Bytes(CacheFile("ZVP4500", tag));
            const std::u16string source = u"file:ZVP4500\\" + std::u16string(tag) + u".bin";
            std::shared_ptr<const ICFXClassInfo> kept =
                FindTableImage(source, tag[0] == u'F' ? static_cast<const ICFXClassInfo&>(w.functions)
                                                      : static_cast<const ICFXClassInfo&>(w.attributes),
                               bytes);
            ASSERT_TRUE(kept) << zv::ToUtf8(tag);
            EXPECT_EQ(kept->SaveBinary(), bytes) << zv::ToUtf8(tag);
        }
        CUICore2 third;
        ASSERT_EQ(third.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
        EXPECT_TRUE(asLoaded == Snapshot(third)) << "writer " << writer;
        ExpectTablesOf(third, Bin("ZVP4500"), 21);
        // The writer's own tables go on taking its writes.
        DWORD current = 0;
        EXPECT_EQ(w.functions.GetCurrentValue(200, &current), 1);
        EXPECT_EQ(current, papers.back());
        EXPECT_EQ(w.functions.itemTexts.at(MakeRuleKey(200, 4001)), u"added");
        EXPECT_EQ(w.functions.itemTexts.count(MakeRuleKey(200, 4002)), 0u);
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
