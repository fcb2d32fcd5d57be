// Sequences of item list edits against the rules snapshot and the saved
// snapshots: after every step the live snapshot names only items that are in
// their function's list, and rule queries and restores still work (run under
// the address sanitizer, a dangling entry shows as a use after free).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;

namespace {

const char* kModel = R"(<n xmlns="urn:zv-test">
  <g>
    <F a="200" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="201" n="0"><E a="1" A="l"/><E a="2"><H><C><E b="200" a="3"/></C></H></E>
      <E a="3"><D><C><E b="238" a="2"/></C></D></E></F>
    <F a="238" n="0"><E a="0" A="l"/><E a="1"/><E a="2"/></F>
    <F a="210" n="0"><E a="0" A="l"/></F>
    <F a="1000" n="0"><E a="0" A="l"/></F>
  </g>
</n>)";

using Step = std::function<void(CUICore&)>;

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// Every live snapshot entry must be an item of its function's list.
void ExpectSnapshotSound(CUICore& core, const std::string& where) {
    CCoreDevmode* live = core.LiveSnapshot();
    if (live == nullptr) return;
    for (const auto& [fid, item] : live->Entries()) {
        if (item == nullptr) continue;
        std::vector<CCoreItemInfo*> items;
        core.GetItems(fid, items);
        bool found = false;
        for (CCoreItemInfo* i : items) found = found || i == item;
        EXPECT_TRUE(found) << where << ": snapshot entry of " << fid << " is not in the list";
    }
    // Rule queries read the snapshot.
    core.IsItemVisible(201, 2, 1, 0);
    core.IsItemEnabled(201, 3, 1, 0);
}

Step Select(DWORD fid, DWORD iid) { return [=](CUICore& c) { c.SelectItemById(fid, iid, 0, 0); }; }
Step Add(DWORD fid, DWORD iid) { return [=](CUICore& c) { c.AddNewItem(fid, iid, u"user", 1, 0); }; }
Step Insert(DWORD fid, DWORD iid, DWORD before) {
    return [=](CUICore& c) { c.InsertNewItemAt(fid, iid, u"user", before, 1, 0); };
}
Step Copy(DWORD fid, DWORD iid, DWORD source) {
    return [=](CUICore& c) { c.AddItemCopy(fid, iid, source, u"copy", 1, 0); };
}
Step Remove(DWORD fid, DWORD iid) { return [=](CUICore& c) { c.RemoveItemById(fid, iid, 0); }; }
Step CopyList(DWORD from, DWORD to) { return [=](CUICore& c) { c.CopyItems(from, to); }; }
Step Move(DWORD fid, DWORD iid, int offset) {
    return [=](CUICore& c) { c.MoveItem(fid, c.FindItem(fid, iid), offset); };
}
Step Save(LONG key) { return [=](CUICore& c) { c.SaveSnapshot(key); }; }
Step Restore(LONG key) { return [=](CUICore& c) { c.RestoreSnapshot(key); }; }
Step Drop(LONG key) { return [=](CUICore& c) { c.DeleteSnapshot(key); }; }
Step Query() { return [](CUICore& c) { c.IsItemVisible(201, 2, 1, 0); }; }

}  // namespace

TEST(EditTable, SnapshotsNeverPointAtDestroyedItems) {
    const Case cases[] = {
        {"replace the current item", {Query(), Select(200, 3), Add(200, 3), Query()}},
        {"replace a current item by insertion", {Query(), Select(238, 2), Insert(238, 2, 0)}},
        {"replace the current item by a copy", {Query(), Select(200, 2), Copy(200, 2, 3)}},
        {"remove the current user item", {Query(), Add(200, 7), Select(200, 7), Remove(200, 7)}},
        {"remove the default when it is current", {Query(), Add(200, 1), Remove(200, 1), Select(200, 2)}},
        {"copy a list over the current one", {Query(), Select(210, 0), CopyList(238, 210), CopyList(200, 210)}},
        {"copy onto the rules' own function", {Query(), Select(238, 2), CopyList(200, 238), Select(238, 2)}},
        {"move the current item", {Query(), Select(200, 3), Move(200, 3, -2), Move(200, 3, 2)}},
        {"restore after the saved item was replaced",
         {Select(200, 3), Save(1), Add(200, 3), Select(200, 1), Restore(1), Query()}},
        {"restore after the saved item was removed",
         {Add(200, 8), Select(200, 8), Save(2), Remove(200, 8), Restore(2), Query()}},
        {"restore after the list was copied over", {Select(238, 2), Save(3), CopyList(200, 238), Restore(3)}},
        {"save twice, delete, restore", {Save(4), Select(200, 2), Save(4), Drop(4), Restore(4), Query()}},
        {"edits before the rules are first read", {Add(200, 3), Remove(200, 3), Query(), Remove(200, 2)}},
    };
    for (const Case& c : cases) {
        auto dir = uicore_test::ScratchDir("edit-table");
        uicore_test::WriteFile(dir / "model.xml", kModel);
        FixedFilePath path(dir / "model.xml", dir / "user.xml");
        uicore_test::PlainFile user, replacement;
        auto core = std::make_unique<CUICore>();
        ASSERT_TRUE(core->Initialize(&path, &user, &replacement, nullptr)) << c.what;
        int n = 0;
        for (const Step& s : c.steps) {
            s(*core);
            ExpectSnapshotSound(*core, std::string(c.what) + " step " + std::to_string(++n));
        }
        // A snapshot taken now restores into whatever the lists hold.
        ASSERT_EQ(core->SaveSnapshot(99), 1) << c.what;
        core->SelectItemById(200, 2, 0, 0);
        ASSERT_EQ(core->RestoreSnapshot(99), 1) << c.what;
        ExpectSnapshotSound(*core, std::string(c.what) + " after restore");
    }
}

namespace {

// What the rules see of a core: each function's current item, the live
// snapshot's entry and every item's hide and disable answers, by id.
std::vector<LONG> RulesView(CUICore& core) {
    std::vector<LONG> view;
    for (const auto& [fid, fn] : core.Functions()) {
        (void)fn;
        LONG id = -1;
        if (CCoreItemInfo* current = core.GetCurrentItem(fid)) current->GetId(&id);
        view.push_back(LONG(fid));
        view.push_back(id);
        id = -1;
        if (CCoreDevmode* live = core.LiveSnapshot())
            if (CCoreBaseInfo* entry = live->Find(fid)) entry->GetId(&id);
        view.push_back(id);
        std::vector<CCoreItemInfo*> items;
        core.GetItems(fid, items);
        for (CCoreItemInfo* item : items) {
            LONG iid = 0;
            item->GetId(&iid);
            view.push_back(iid);
            view.push_back(core.IsItemVisible(fid, DWORD(iid), 1, 0));
            view.push_back(core.IsItemEnabled(fid, DWORD(iid), 1, 0));
        }
    }
    return view;
}

}  // namespace

// The live snapshot takes the entries of functions whose lists were never
// loaded only when a rule or an edit asks about them: the first rule query
// loads no list it does not read, and after every step of the edits above
// the rules see what they see in a core whose lists were all loaded before
// its first query (as the snapshot taken at once loaded them).
TEST(EditTable, LiveSnapshotTakesUnloadedListsWhenAskedAsAFullOne) {
    auto dir = uicore_test::ScratchDir("edit-table-live");
    uicore_test::WriteFile(dir / "model.xml", kModel);
    {
        FixedFilePath path(dir / "model.xml", dir / "user.xml");
        uicore_test::PlainFile user, replacement;
        CUICore core;
        ASSERT_TRUE(core.Initialize(&path, &user, &replacement, nullptr));
        core.IsItemVisible(201, 2, 1, 0);
        EXPECT_FALSE(core.FindFunction(200)->ItemList().empty()) << "the rule's own function is read";
        EXPECT_TRUE(core.FindFunction(1000)->ItemList().empty()) << "no rule names 1000";
        EXPECT_TRUE(core.FindFunction(210)->ItemList().empty());
        ASSERT_NE(core.LiveSnapshot(), nullptr);
        EXPECT_TRUE(core.LiveSnapshot()->HasPending());
        ASSERT_NE(core.LiveSnapshot()->Find(1000), nullptr) << "asked for, the entry is taken";
        EXPECT_EQ(core.LiveSnapshot()->Find(1000), core.GetCurrentItem(1000));
    }
    const std::vector<std::vector<Step>> sequences = {
        {Query(), Select(200, 3), Add(200, 3), Query()},
        {Query(), Select(238, 2), Insert(238, 2, 0), Select(201, 3)},
        {Query(), Copy(1000, 4, 0), Select(1000, 4), Remove(1000, 4)},
        {Query(), CopyList(238, 210), Select(210, 2), CopyList(200, 210)},
        {Query(), CopyList(200, 238), Select(238, 2), Query()},
        {Query(), Save(1), Select(238, 2), Select(201, 3), Restore(1), Query()},
        {Select(201, 3), Save(2), CopyList(200, 238), Restore(2), Select(238, 1)},
        {Query(), Save(3), Drop(3), Select(210, 0), Restore(3), Query()},
    };
    // The view loads every list: each prefix of a sequence runs on new
    // cores, so that every step meets the lists the steps before left.
    int n = 0;
    for (const std::vector<Step>& steps : sequences) {
        ++n;
        for (size_t k = 1; k <= steps.size(); ++k) {
            SCOPED_TRACE("sequence " + std::to_string(n) + ", steps " + std::to_string(k));
            FixedFilePath lazyPath(dir / "model.xml", dir / "lazy-user.xml");
            FixedFilePath fullPath(dir / "model.xml", dir / "full-user.xml");
            uicore_test::PlainFile lazyUser, lazyReplacement, fullUser, fullReplacement;
            CUICore lazy, full;
            ASSERT_TRUE(lazy.Initialize(&lazyPath, &lazyUser, &lazyReplacement, nullptr));
            ASSERT_TRUE(full.Initialize(&fullPath, &fullUser, &fullReplacement, nullptr));
            for (const auto& [fid, fn] : full.Functions()) fn->GetCurrentItem();
            for (size_t i = 0; i < k; ++i) {
                steps[i](lazy);
                steps[i](full);
            }
            EXPECT_EQ(RulesView(lazy), RulesView(full));
        }
    }
}
