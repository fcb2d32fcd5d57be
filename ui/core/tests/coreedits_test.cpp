// Item list edits, saved snapshots and collections of current items.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;

namespace {

const char* kModel = R"(<n xmlns="urn:zv-test">
  <g>
    <F a="200" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="201" n="0"><E a="1" A="l"/><E a="2"><H><C><E b="200" a="3"/></C></H></E></F>
    <F a="238" n="0"><E a="0" A="l"/><E a="1"/><E a="2"/></F>
    <F a="210" n="0"><E a="0" A="l"/></F>
    <F a="300" n="2"><E a="0" A="l"><x s="1" ak="99">1</x></E></F>
    <F a="801" n="0" i="m"><E a="1" A="l"/><E a="2"/></F>
    <F a="900" n="0"/>
    <F a="1000" n="0"><E a="0" A="l"/></F>
  </g>
</n>)";

std::vector<DWORD> Ids(CUICore& core, DWORD fid) {
    std::vector<DWORD> ids;
    core.GetItemIds(fid, ids);
    return ids;
}

DWORD Current(CUICore& core, DWORD fid) {
    DWORD id = 0xDEAD;
    core.GetCurrentItemId(fid, &id);
    return id;
}

class Edits : public ::testing::Test {
protected:
    void SetUp() override {
        dir = uicore_test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        uicore_test::WriteFile(dir / "model.xml", kModel);
        path = std::make_unique<FixedFilePath>(dir / "model.xml", dir / "user.xml");
        ASSERT_TRUE(core.Initialize(path.get(), &user, &replacement, nullptr));
    }
    std::filesystem::path dir;
    std::unique_ptr<FixedFilePath> path;
    uicore_test::PlainFile user, replacement;
    CUICore core;
};

}  // namespace

TEST_F(Edits, RemovingItems) {
    // Model items (no "k") cannot be removed.
    EXPECT_EQ(core.RemoveItemById(200, 2, 0), 0);
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{1, 2, 3}));
    // Removing the current user item selects the default again.
    ASSERT_TRUE(core.AddNewItem(200, 7, u"user", 1, 0));
    ASSERT_TRUE(core.SelectItemById(200, 7, 0, 0));
    ASSERT_EQ(core.IsItemVisible(201, 2, 1, 0), 1);  // the rules snapshot records 200/7
    EXPECT_EQ(core.RemoveItemById(200, 7, 0), 1);
    EXPECT_EQ(Current(core, 200), 1u);
    EXPECT_EQ(core.IsItemVisible(201, 2, 1, 0), 1);
    EXPECT_EQ(core.RemoveItemById(200, 7, 0), 0) << "already gone";
    // Replacing the default by a user item and removing it leaves no current item.
    ASSERT_TRUE(core.AddNewItem(200, 1, u"user default", 1, 0));
    EXPECT_EQ(core.RemoveItemById(200, 1, 0), 0) << "removed, but no default item to select";
    EXPECT_EQ(core.GetCurrentItem(200), nullptr);
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{2, 3}));
    // The rules see no item for 200: the clause takes the missing value.
    EXPECT_EQ(core.IsItemVisible(201, 2, 1, 0), 0);
    EXPECT_EQ(core.IsItemVisible(201, 2, 0, 0), 1);
    // Selecting again puts 200 back into the rules.
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    EXPECT_EQ(core.IsItemVisible(201, 2, 1, 0), 1);
}

TEST_F(Edits, MovingItems) {
    CCoreFunction* fn = core.FindFunction(200);
    std::vector<CCoreItemInfo*> items;
    ASSERT_TRUE(fn->GetItems(items));
    EXPECT_EQ(core.MoveItem(200, items[0], -1), 0);
    EXPECT_EQ(core.MoveItem(200, items[2], 1), 0);
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(core.MoveItem(200, items[0], 2), 1);
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{2, 3, 1}));
    CCoreItemInfo stranger;
    EXPECT_EQ(core.MoveItem(200, &stranger, 0), 0);
    EXPECT_EQ(core.MoveItem(4242, items[0], 0), 0);
}

TEST_F(Edits, CopyingAListKeepsTheCurrentId) {
    ASSERT_TRUE(core.IsItemVisible(201, 2, 1, 0));  // live snapshot exists
    ASSERT_TRUE(core.CopyItems(238, 210));
    EXPECT_EQ(Ids(core, 210), (std::vector<DWORD>{0, 1, 2}));
    EXPECT_EQ(Current(core, 210), 0u);
    EXPECT_EQ(core.LiveSnapshot()->Find(210), core.GetCurrentItem(210));
    ASSERT_TRUE(core.SelectItemById(210, 2, 0, 0));
    ASSERT_TRUE(core.CopyItems(238, 210));
    EXPECT_EQ(Current(core, 210), 2u);
    EXPECT_NE(core.FindItem(210, 2), core.FindItem(238, 2)) << "copies, not shared items";
    EXPECT_EQ(core.CopyItems(238, 4242), 0);
    EXPECT_EQ(core.CopyItems(900, 210), 1) << "an empty source changes nothing";
    EXPECT_EQ(Ids(core, 210), (std::vector<DWORD>{0, 1, 2}));
}

TEST_F(Edits, SnapshotsRestoreCurrentItems) {
    ASSERT_TRUE(core.SelectItemById(200, 3, 0, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 42));
    ASSERT_TRUE(core.SaveSnapshot(999));
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 7));
    ASSERT_TRUE(core.AddNewItem(200, 9, u"later", 1, 0));
    ASSERT_TRUE(core.RestoreSnapshot(999));
    EXPECT_EQ(Current(core, 200), 3u);
    LONG x = 0;
    core.GetCurrentItemXValue(300, &x, 0);
    EXPECT_EQ(x, 42);
    EXPECT_NE(core.FindItem(200, 9), nullptr) << "an item added after the snapshot stays";
    EXPECT_EQ(core.IsItemVisible(201, 2, 1, 0), 0) << "the rules see the restored paper";
    // The saved snapshot stays and can be restored again.
    ASSERT_TRUE(core.SelectItemById(200, 1, 0, 0));
    ASSERT_TRUE(core.RestoreSnapshot(999));
    EXPECT_EQ(Current(core, 200), 3u);
    EXPECT_EQ(core.DeleteSnapshot(999), 1);
    EXPECT_EQ(core.RestoreSnapshot(999), 0);
    EXPECT_EQ(core.DeleteSnapshot(999), 0);
}

// A restore after writes gives back exactly the saved items; writes after it
// reach neither the snapshot nor another core of the same model; a save
// made over a deleted snapshot's storage holds the items of its own time.
TEST_F(Edits, RestoreGivesBackTheSavedItemsAndLaterWritesStayApart) {
    uicore_test::PlainFile otherUser, otherReplacement;
    CUICore other;
    ASSERT_TRUE(other.Initialize(path.get(), &otherUser, &otherReplacement, nullptr));
    LONG x = 0;
    auto xValue = [&x](CUICore& c) {
        x = -1;
        c.GetCurrentItemXValue(300, &x, 0);
        return x;
    };

    ASSERT_TRUE(core.SelectItemById(200, 3, 0, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 42));
    ASSERT_TRUE(core.GetCurrentItem(200)->SetAttribute(nullptr, u"zz", u"saved"));
    CCoreItemInfo saved200, saved300;
    ASSERT_TRUE(saved200.CopyFrom(core.GetCurrentItem(200)));
    ASSERT_TRUE(saved300.CopyFrom(core.GetCurrentItem(300)));
    ASSERT_TRUE(core.SaveSnapshot(5));

    // Writes of every kind over the saved items.
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 7));
    CCoreItemInfo* three = core.FindItem(200, 3);
    ASSERT_TRUE(three->SetAttribute(nullptr, u"zz", u"written over the saved value"));
    ASSERT_TRUE(three->AddAttribute(u"zy", u"added"));
    ASSERT_TRUE(three->AppendChild(new CCoreBaseInfo()));
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    ASSERT_TRUE(core.RestoreSnapshot(5));
    EXPECT_EQ(Current(core, 200), 3u);
    EXPECT_TRUE(core.GetCurrentItem(200)->SameAs(&saved200));
    EXPECT_TRUE(core.GetCurrentItem(300)->SameAs(&saved300));
    EXPECT_EQ(xValue(core), 42);
    EXPECT_EQ(core.LiveSnapshot()->Find(200), core.GetCurrentItem(200)) << "the rules see the restored items";

    // A write after the restore: the snapshot and the other core keep theirs.
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 9));
    ASSERT_TRUE(core.GetCurrentItem(200)->SetAttribute(nullptr, u"zz", u"after"));
    EXPECT_EQ(xValue(other), 1);
    EXPECT_EQ(other.FindItem(200, 3)->FindAttribute(u"zz"), nullptr);
    ASSERT_TRUE(core.RestoreSnapshot(5));
    EXPECT_EQ(xValue(core), 42);
    EXPECT_TRUE(core.GetCurrentItem(200)->SameAs(&saved200));

    // The deleted snapshot's storage taken by the next save: its items are
    // those of the second save, and a function without a current item at that
    // time is cleared by the restore.
    ASSERT_EQ(core.DeleteSnapshot(5), 1);
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 11));
    ASSERT_TRUE(core.SelectItemById(200, 1, 0, 0));
    ASSERT_TRUE(core.AddNewItem(200, 1, u"user default", 1, 0));
    core.RemoveItemById(200, 1, 0);
    ASSERT_EQ(core.GetCurrentItem(200), nullptr);
    ASSERT_TRUE(core.SaveSnapshot(6));
    EXPECT_EQ(core.RestoreSnapshot(5), 0) << "deleted";
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 12));
    ASSERT_TRUE(core.SelectItemById(200, 3, 0, 0));
    ASSERT_TRUE(core.RestoreSnapshot(6));
    EXPECT_EQ(xValue(core), 11);
    EXPECT_EQ(core.GetCurrentItem(200), nullptr);
    // Saved again under the same key: the new values replace the old.
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 13));
    ASSERT_TRUE(core.SaveSnapshot(6));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 14));
    ASSERT_TRUE(core.RestoreSnapshot(6));
    EXPECT_EQ(xValue(core), 13);
    EXPECT_EQ(Current(core, 200), 2u);
}

// A save leaves the functions whose items were never loaded as they are. A
// restore gives back what a save of every function's loaded items gave:
// compared with a second core that loaded them all before its save, after a
// deletion, writes to functions first loaded after the save, and the model
// information made again in between.
TEST_F(Edits, SnapshotLeavesNeverLoadedFunctionsAndRestoresAsAFullOne) {
    uicore_test::PlainFile fullUser, fullReplacement;
    CUICore full;
    ASSERT_TRUE(full.Initialize(path.get(), &fullUser, &fullReplacement, nullptr));
    for (const auto& [fid, fn] : full.Functions()) fn->GetCurrentItem();

    auto steps = [&](CUICore& c, bool lazy, bool again) {
        ASSERT_TRUE(c.AddNewItem(200, 9, u"user paper", 1, 0));
        ASSERT_TRUE(c.SaveSnapshot(1));
        if (lazy) {
            EXPECT_TRUE(c.FindFunction(801)->ItemList().empty()) << "the save loads no function";
            EXPECT_TRUE(c.FindFunction(238)->ItemList().empty());
        }
        c.RemoveItemById(200, 9, 0);
        ASSERT_TRUE(c.SetCurrentItemXValue(300, 7));
        ASSERT_TRUE(c.GetCurrentItem(238)->SetAttribute(nullptr, u"zz", u"written after the save"));
        if (again) {
            ASSERT_TRUE(c.Initialize(path.get(), &user, &replacement, nullptr));
        }
        ASSERT_TRUE(c.RestoreSnapshot(1));
    };
    auto same = [&](CUICore& c) {
        for (const auto& [fid, fn] : full.Functions()) {
            SCOPED_TRACE(fid);
            CCoreItemInfo* want = full.GetCurrentItem(fid);
            CCoreItemInfo* got = c.GetCurrentItem(fid);
            ASSERT_EQ(got == nullptr, want == nullptr);
            if (want != nullptr) {
                EXPECT_TRUE(got->SameAs(want));
            }
            EXPECT_EQ(Ids(c, fid), Ids(full, fid));
        }
    };

    steps(full, false, false);
    steps(core, true, false);
    same(core);
    LONG x = 0;
    core.GetCurrentItemXValue(300, &x, 0);
    EXPECT_EQ(x, 1) << "the x value the model gives";
    ASSERT_NE(core.GetCurrentItem(238), nullptr);
    EXPECT_EQ(core.GetCurrentItem(238)->FindAttribute(u"zz"), nullptr);
    EXPECT_NE(core.FindItem(801, 2), nullptr) << "later reads load from the model";

    // The model information made again between the save and the restore.
    uicore_test::PlainFile againUser, againReplacement;
    CUICore again;
    ASSERT_TRUE(again.Initialize(path.get(), &againUser, &againReplacement, nullptr));
    steps(again, true, true);
    same(again);
}

TEST_F(Edits, SnapshotOfAFunctionWithoutCurrentItemClearsIt) {
    ASSERT_TRUE(core.AddNewItem(200, 1, u"user default", 1, 0));
    core.RemoveItemById(200, 1, 0);
    ASSERT_EQ(core.GetCurrentItem(200), nullptr);
    ASSERT_TRUE(core.SaveSnapshot(1));
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    ASSERT_TRUE(core.RestoreSnapshot(1));
    EXPECT_EQ(core.GetCurrentItem(200), nullptr);
}

TEST_F(Edits, SavedSettingSetsRecordCurrentItems) {
    ASSERT_TRUE(core.SelectItemById(200, 3, 0, 0));
    // 801 is statically disabled; 201's current item 1 is visible.
    auto* set = new CCoreItemInfo();
    set->SetTagName(u"E");
    set->SetAttributeInt(nullptr, u"a", 1001);
    EXPECT_EQ(core.ApplyItemList(1000, {200, 4242, 801, 201}, set, 1), 1) << "stored to the user file";
    ASSERT_EQ(core.FindItem(1000, 1001), set);
    std::vector<CCoreBaseInfo*> entries;
    ASSERT_TRUE(core.CollectUserFunctions(1001, entries));
    ASSERT_EQ(entries.size(), 2u) << "801 is recorded as disabled and left out";
    LONG b = 0, a = 0;
    entries[0]->GetAttributeInt(nullptr, u"b", &b);
    entries[0]->GetAttributeInt(nullptr, u"a", &a);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(a, 3);
    const CCoreBaseInfo* rel = set->FindChild(u"R");
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->Children().size(), 3u);
    EXPECT_TRUE(rel->Children()[1]->AttributeEquals(u"i", u"m"));
    EXPECT_EQ(core.CollectUserFunctions(4242, entries), 0);
    // Recording again into the stored set itself keeps the one object.
    EXPECT_EQ(core.ApplyItemList(1000, {200}, set, 1), 1);
    EXPECT_EQ(core.FindItem(1000, 1001), set);
    EXPECT_EQ(set->Children().size(), 2u);

    // A function without a current item ends the walk; mode 0 keeps the target.
    ASSERT_TRUE(core.AddNewItem(200, 1, u"user default", 1, 0));
    ASSERT_TRUE(core.SelectItemById(200, 1, 0, 0));
    core.RemoveItemById(200, 1, 0);
    ASSERT_EQ(core.GetCurrentItem(200), nullptr);
    CCoreItemInfo other;
    EXPECT_EQ(core.ApplyItemList(1000, {201, 200, 300}, &other, 0), 0);
    rel = other.FindChild(u"R");
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->Children().size(), 1u);
    EXPECT_TRUE(rel->AttributeEquals(u"k", u"l"));
    EXPECT_EQ(core.ApplyItemList(1000, {}, nullptr, 1), 0);
}

TEST_F(Edits, CollectingCurrentItemsByMode) {
    std::map<DWORD, CCoreBaseInfo*> all, usable, changed;
    ASSERT_TRUE(core.CollectCurrentItems({}, 0, all));
    EXPECT_EQ(all.count(801), 1u);
    EXPECT_EQ(all.count(900), 0u) << "no current item";
    ASSERT_TRUE(core.CollectCurrentItems({}, 1, usable));
    EXPECT_EQ(usable.count(801), 0u) << "disabled";
    EXPECT_EQ(usable.count(210), 1u) << "always collected";
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 5));
    ASSERT_TRUE(core.CollectCurrentItems({200, 201, 300}, 2, changed));
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed.count(200), 1u);
    EXPECT_EQ(changed.count(300), 1u);
    EXPECT_EQ(changed.at(200), core.GetCurrentItem(200)) << "the items themselves";
}

TEST_F(Edits, WholeListsGoToTheReplacementDocument) {
    ASSERT_TRUE(core.AddNewItem(201, 5, u"extra", 0, 0));
    ASSERT_EQ(core.SaveUserItems(201), 1);
    const auto file = dir / "user.xml";
    std::string out = uicore_test::RunCapture("xmllint --xpath \"count(//*[local-name()='F'][@a='201']/*)\" '" +
                                              file.string() + "'");
    EXPECT_EQ(out.substr(0, 1), "3");
    CUICore next;
    uicore_test::PlainFile source;
    ASSERT_TRUE(next.Initialize(path.get(), nullptr, &source, nullptr));
    EXPECT_EQ(Ids(next, 201), (std::vector<DWORD>{1, 2, 5}));
    EXPECT_EQ(next.SaveUserItems(4242), 0);
}
