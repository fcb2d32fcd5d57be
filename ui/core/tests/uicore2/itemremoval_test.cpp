// Removing the items added at run time, through the removal interface that
// both UI cores offer, on the sample model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/core/itemremoval.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/tests/uicore2/uicore2_fixture.h"
#include "ui/core/uicore.h"
#include "ui/core/uicore2.h"

namespace {

struct Cores {
    // Load results are kept as flags because the fatal gtest assertions cannot be used in a
    // constructor; the test must assert both before it touches a core.
    Cores() {
        path = std::make_unique<uicore_test::FixedFilePath>(uicore_test::SampleModel());
        xmlOk = xml.Initialize(path.get(), nullptr, nullptr, nullptr) != 0;
        tableOk = table.LoadXml(uicore2_test::W(uicore_test::SampleModel()).c_str(), nullptr, 0) == 1;
    }
    // Declared before xml and so destroyed after it, which keeps the raw pointer given to
    // Initialize valid for the whole life of that core.
    std::unique_ptr<uicore_test::FixedFilePath> path;
    UICore::CUICore xml;
    UICore::CUICore2 table;
    bool xmlOk = false, tableOk = false;
};

// Keeps the order the core reports, so comparing two results checks the sequence of items as well
// as their presence.
std::vector<DWORD> Ids(UICore::IUICore& core, DWORD fid) {
    std::vector<DWORD> out;
    core.GetItemIds(fid, out);
    return out;
}

}  // namespace

TEST(ItemRemoval, AddedItemsGoAndTheModelsStay) {
    Cores c;
    ASSERT_TRUE(c.xmlOk);
    ASSERT_TRUE(c.tableOk);
    // The casts give the list one element type, so the same steps run on both cores through the
    // shared interface. A failed ASSERT ends the whole test, leaving the table core untried if the
    // XML core fails.
    for (UICore::IUICore* core : {static_cast<UICore::IUICore*>(&c.xml), static_cast<UICore::IUICore*>(&c.table)}) {
        SCOPED_TRACE(core == &c.xml ? "XML core" : "table core");
        UICore::IItemRemoval* removal = UICore::ItemRemovalOf(core);
        ASSERT_NE(removal, nullptr);
        const std::vector<DWORD> model = Ids(*core, 201);
        ASSERT_EQ(model, (std::vector<DWORD>{263, 257, 258, 259, 260}));

        ASSERT_TRUE(core->AddItemCopy(201, 1005, 263, u"Letterhead", 0, 0));
        ASSERT_TRUE(core->AddItemCopy(201, 1007, 263, u"Invoice", 0, 0));
        // Gives 1007 an attribute and makes it current, so that its removal has both to undo; 1005
        // stays plain.
        ASSERT_TRUE(core->SetItemAttributeInt(201, 1007, u"bl", 4));
        ASSERT_TRUE(core->SelectItemById(201, 1007, 0, 0));

        // The model's own items are never removed; unknown ones neither.
        EXPECT_EQ(removal->RemoveAddedItem(201, 258), 0);
        EXPECT_EQ(removal->RemoveAddedItem(201, 1009), 0);
        // Item 1005 exists at this point, but under 201: the id alone is not enough, the first
        // argument must match too.
        EXPECT_EQ(removal->RemoveAddedItem(4242, 1005), 0);

        EXPECT_EQ(removal->RemoveAddedItem(201, 1005), 1);
        EXPECT_EQ(removal->RemoveAddedItem(201, 1005), 0) << "already gone";
        // The current item goes: the default source is current again.
        EXPECT_EQ(removal->RemoveAddedItem(201, 1007), 1);
        DWORD current = 0;
        ASSERT_TRUE(core->GetCurrentItemId(201, &current));
        EXPECT_EQ(current, 263u);
        // Equal to the list taken before the additions, so the removals left the model's items in
        // their old order.
        EXPECT_EQ(Ids(*core, 201), model);
        LONG bl = 0;
        EXPECT_FALSE(core->GetItemAttributeInt(201, 1007, u"bl", &bl)) << "its attributes went with it";

        // The same id may be added again.
        ASSERT_TRUE(core->AddItemCopy(201, 1007, 263, u"Invoice", 0, 0));
        // The item added again goes to the end of the list, after the model's five.
        EXPECT_EQ(Ids(*core, 201).back(), 1007u);
    }
}
