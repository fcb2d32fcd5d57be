// The UI core's stamp page on a test model that has every function of its
// map, with the two managers over the test's stamp source.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/stamp/corestamppage.h"
#include "ui/stamp/tests/stamp_fixture.h"

namespace {

using namespace stamp_test;
using Stamp::CStampDataValue;
using Stamp::COwnedStamp;

// The page with its map queries opened up.
class Page : public UICore::CCoreStampPage {
public:
    using CCoreStampCommon::EnsureFunctionMap;
    using CCoreStampCommon::ManagerIndexOf;
};

// The fixture joins a UI core loaded from the test model, two managers over one shared stamp
// source, and the page that carries values between them. Manager 0 holds the watermarks and
// manager 1 the security texts, the same indices that ManagerIndexOf returns.
class StampPage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zv::Root() / "stamp-page-test";
        // Clearing the folder lets each test start without store files; a W.DAT saved by an
        // earlier test would add user stamps to the lists and shift the next free id.
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(zv::CreateDirectories(dir_));
        paths_.watermarks = zv::ToWindowsPath(dir_ / "W.DAT");
        paths_.securityTexts = zv::ToWindowsPath(dir_ / "T.DAT");
        modelPath_ = std::make_unique<uicore_test::FixedFilePath>(uicore_test::SourceDir() /
                                                                  "ui/stamp/tests/stampmodel.xml");
        ASSERT_EQ(1, core_.Initialize(modelPath_.get(), nullptr, nullptr, nullptr));
        watermarks_ = std::make_unique<Stamp::CStampManager>(&paths_, &file_, &source_, 0);
        securityTexts_ = std::make_unique<Stamp::CStampManager>(&paths_, &file_, &source_, 1);
        ASSERT_EQ(1, page_.Initialize(&core_, &source_, watermarks_.get(), securityTexts_.get()));
        // Initialize has to register the page with the core as well, because the tests start
        // changes through core_.SelectItemById and expect the page to react.
        ASSERT_EQ(&page_, static_cast<Page*>(core_.StampPage()));
    }
    // page_ is declared after core_ and so is destroyed first; detaching it here keeps the core
    // from holding a pointer to a dead page.
    void TearDown() override { core_.SetStampPage(nullptr); }
    LONG CurrentId(DWORD fid) {
        // The result of the call is ignored, so the start value makes a failed lookup show up as
        // 65535 instead of a plausible id. Number does the same with -12345.
        DWORD id = 0xFFFF;
        core_.GetCurrentItemId(fid, &id);
        return LONG(id);
    }
    LONG Number(DWORD fid) {
        LONG x = -12345;
        core_.GetCurrentItemXValue(fid, &x, 0);
        return x;
    }

    std::filesystem::path dir_;
    Paths paths_;
    ZVFILE::CZVFile file_;
    Source source_;
    std::unique_ptr<uicore_test::FixedFilePath> modelPath_;
    UICore::CUICore core_;
    // The managers receive pointers to paths_, file_ and source_, so they stand below them:
    // members are destroyed in reverse order, and the managers go before what they point to.
    std::unique_ptr<Stamp::CStampManager> watermarks_, securityTexts_;
    Page page_;
};

// The style switches sit in two runs of map indices: 28 to 32 belong to manager 0 and 33 to 35 to
// manager 1. Both runs start at attribute 23, so index 30 gives function 952 with attribute 25,
// and index 35 gives function 962 with the same attribute.
TEST_F(StampPage, FunctionMapTakesTheStyleSwitchesFromTheModel) {
    ASSERT_EQ(1, page_.EnsureFunctionMap());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(DWORD(950 + i), page_.MapFunction(28 + i));
        EXPECT_EQ(23 + i, page_.MapAttribute(28 + i));
        EXPECT_EQ(0, page_.ManagerIndexOf(950 + i));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DWORD(960 + i), page_.MapFunction(33 + i));
        EXPECT_EQ(23 + i, page_.MapAttribute(33 + i));
        EXPECT_EQ(1, page_.ManagerIndexOf(960 + i));
    }
    struct Row {
        int index;
        DWORD fid;
        int attribute, manager;
    };
    for (Row r : {Row{2, 210, 1, 0}, Row{3, 211, 1, 1}, Row{11, 213, 22, 0}, Row{12, 811, 22, 1}, Row{25, 823, 41, 1},
                  Row{37, 423, 20, 1}, Row{40, 510, 40, 0}}) {
        EXPECT_EQ(r.fid, page_.MapFunction(r.index));
        EXPECT_EQ(r.attribute, page_.MapAttribute(r.index));
        EXPECT_EQ(r.manager, page_.ManagerIndexOf(r.fid));
    }
    EXPECT_EQ(0u, page_.MapFunction(0));
    EXPECT_EQ(-1, page_.MapAttribute(1));
}

// ConvertValue changes the value in place. A non-null attribute set asks for the direction toward
// the stamp, null for the direction toward the UI. The stamp passed along matters too: item 1 of
// 813 becomes 2 for built-in stamp 1 but 3 for user stamp 800.
TEST_F(StampPage, ConvertValue) {
    COwnedStamp builtIn, user;
    builtIn.SetValue(CStampDataValue(1), 1);
    user.SetValue(CStampDataValue(800), 1);
    struct Case {
        DWORD fid;
        int attribute;
        int32_t in;
        bool toStamp;
        bool userStamp;
        int32_t out;
    };
    // For 405 the stamp holds tenths of the UI value, rounded and wrapped on the way back: 155
    // gives 16, -152 gives -15, and 3300 gives 330, which becomes 330 - 360 = -30. Colour items
    // are numbered per function, so 0x0000FF is item 4 of 213 but item 1 of 811. Out-of-range
    // items still give a defined value, such as 7 of 223 giving 2.
    const Case cases[] = {
        {213, 22, 0x00FFFF, false, false, 6},  {213, 22, 0x808080, false, false, 3}, {213, 22, 9, true, false, 0},
        {213, 22, 4, true, false, 0x0000FF},   {811, 22, 0xFF0000, false, false, 2}, {811, 22, 1, true, false, 0x0000FF},
        {405, 20, -152, false, false, -15},    {405, 20, 3300, false, false, -30},   {405, 20, 30, true, false, 300},
        {405, 20, 155, false, false, 16},      {813, 9, 1, true, false, 2},          {813, 9, 1, true, true, 3},
        {813, 9, 2, true, false, 4},           {813, 9, 4, false, false, 2},         {813, 9, 3, false, true, 1},
        {223, 39, 0, true, false, 1},          {223, 39, 2, true, false, 3},         {223, 39, 7, true, false, 2},
        {223, 39, 3, false, false, 2},         {814, 39, 2, true, false, 2},         {814, 39, 5, true, false, 1},
        {823, 41, 2, true, false, 0},          {823, 41, 9, true, false, 1},         {823, 41, 5, false, false, 1},
        {821, 43, 7, false, false, 1},         {950, 23, 1, true, false, 1},         {950, 23, 2, true, false, 0},
        {950, 23, 0, false, false, 2},         {529, 33, 1, false, false, 1},        {401, 14, -77, true, false, -77},
    };
    ASSERT_EQ(1, page_.EnsureFunctionMap());
    for (const Case& c : cases) {
        CStampDataValue v(c.in);
        UICore::StampAttributeSet set;
        ASSERT_EQ(1, page_.ConvertValue(c.fid, c.attribute, v, c.userStamp ? &user : &builtIn, c.toStamp ? &set : nullptr));
        EXPECT_EQ(c.out, v.IntValue()) << c.fid << " " << c.in << (c.toStamp ? " toward the stamp" : " toward the UI");
    }
    // A colour value compares as its GDI colour.
    COwnedStamp red;
    red.SetValue(CStampDataValue(0x0000FF), 22);
    CStampDataValue v = red.GetValue(22);
    // The value now comes out of a record instead of being a plain integer, and must still reach
    // item 4, the item the table turns into 0x0000FF.
    ASSERT_EQ(1, page_.ConvertValue(213, 22, v, &red, nullptr));
    EXPECT_EQ(4, v.IntValue());
}

// One item of a preset function sets several record fields together. Item 0 of 212 gives layout 2
// with size reference 3, and its kind depends on the stamp's id: 2 for id 1, 3 for id 800. Items 1
// and 5 give layout 1 with size reference 1. The record class follows the function: 1 for 212, 2
// for 227.
TEST_F(StampPage, PresetRule) {
    struct Case {
        DWORD fid;
        int item;
        int16_t id;
        int layout, sizeReference, preset, kind, recordClass;
    };
    const Case cases[] = {
        {212, 0, 1, 2, 3, 2, 2, 1},  {212, 0, 800, 2, 3, 2, 3, 1}, {212, 5, 1, 1, 1, 5, 0, 1},
        {212, 1, 1, 1, 1, 2, 0, 1},  {227, 1, 2, 2, 3, 2, 2, 2},   {227, 2, 900, 3, 3, 2, 3, 2},
        {227, 3, 2, 1, 1, 3, 0, 2},
    };
    for (const Case& c : cases) {
        COwnedStamp s;
        s.SetValue(CStampDataValue(c.id), 1);
        UICore::CCoreItemInfo* item = core_.FindItem(c.fid, DWORD(c.item));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(1, page_.ApplyItemToStamp(&s, c.fid, item)) << c.fid << " " << c.item;
        EXPECT_EQ(c.layout, s.GetValue(10).IntValue()) << c.fid << " " << c.item;
        EXPECT_EQ(c.sizeReference, s.GetValue(16).IntValue());
        EXPECT_EQ(c.preset, s.GetValue(12).IntValue());
        EXPECT_EQ(c.kind, s.GetValue(9).IntValue());
        EXPECT_EQ(c.recordClass, s.GetValue(37).IntValue());
        EXPECT_EQ(1, s.GetValue(38).IntValue());
    }

    // Selecting item 0 of 212 in the UI: the watermark manager takes the
    // pattern layout, and the position functions follow the manager.
    ASSERT_EQ(1, watermarks_->SetValue(CStampDataValue(1), 1));
    // The two offsets differ in size and sign, so the checks on 401 and 402 below would also
    // notice if fields 14 and 15 were swapped.
    ASSERT_EQ(1, watermarks_->SetValue(CStampDataValue(33), 14));
    ASSERT_EQ(1, watermarks_->SetValue(CStampDataValue(-44), 15));
    ASSERT_EQ(1, core_.SelectItemById(212, 0, nullptr, 1, 0, 1));
    EXPECT_EQ(2, watermarks_->GetValue(10).IntValue());
    EXPECT_EQ(3, watermarks_->GetValue(16).IntValue());
    EXPECT_EQ(2, watermarks_->GetValue(12).IntValue());
    EXPECT_EQ(2, watermarks_->GetValue(9).IntValue());
    EXPECT_EQ(33, Number(401));
    EXPECT_EQ(-44, Number(402));

    // A security text of layout 3 shows as item 2 of 227.
    COwnedStamp tile;
    // These are the kind, layout and record class that item 2 of 227 produces in the table above,
    // now taken in the opposite direction.
    tile.SetValue(CStampDataValue(3), 9);
    tile.SetValue(CStampDataValue(3), 10);
    tile.SetValue(CStampDataValue(2), 37);
    ASSERT_EQ(1, page_.ShowStampInUI(&tile, 1, nullptr));
    EXPECT_EQ(2, CurrentId(227));
}

TEST_F(StampPage, BuildStampItemsListsEveryClassInOrder) {
    stamp_test::Bytes store = Store({UserRecord(770, u"Mine", 1), UserRecord(769, u"Yours", 1)});
    // SetUp has already constructed the managers, so this works because the store is read when the
    // list is needed, not in the constructor. The file must be written before anything asks for
    // the list.
    ASSERT_TRUE(zv::ReplaceFileAtomic(dir_ / "W.DAT", std::span<const uint8_t>(store)));
    std::vector<UICore::CCoreItemInfo*> items;
    ASSERT_EQ(1, page_.BuildStampItems(210, items));
    struct Expect {
        LONG id;
        const char16_t* hidden;
        bool selected, user;
        LONG j;
        const char16_t* name;
    };
    // The order is the empty entry, the custom entry 768, the built-in stamps, then the user
    // stamps as they stand in the store: 770 stays ahead of 769, without sorting by id.
    const Expect expected[] = {{0, u"l", true, false, 2101, u""},   {768, u"m", false, false, 0, u""},
                               {1, u"l", false, false, 501, u""},   {2, u"l", false, false, 502, u""},
                               {3, u"l", false, false, 503, u""},   {770, u"l", false, true, 0, u"Mine"},
                               {769, u"l", false, true, 0, u"Yours"}};
    // This has to be an ASSERT, since the loop runs over items but also indexes expected, and a
    // longer list would read past its end.
    ASSERT_EQ(std::size(expected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Expect& e = expected[i];
        LONG id = -1, j = -1;
        ASSERT_TRUE(items[i]->GetId(&id));
        EXPECT_EQ(e.id, id);
        EXPECT_TRUE(items[i]->AttributeEquals(u"h", e.hidden)) << id;
        EXPECT_EQ(e.selected, items[i]->AttributeEquals(u"A", u"l") != 0) << id;
        EXPECT_EQ(e.user, items[i]->AttributeEquals(u"k", u"l") != 0) << id;
        items[i]->GetAttributeInt(nullptr, u"j", &j);
        EXPECT_EQ(e.j, j) << id;
        std::u16string name;
        items[i]->GetZText(&name);
        EXPECT_EQ(std::u16string(e.name), name) << id;
        LONG ar = -1;
        // What counts here is whether the attribute exists, not its value: the built-in stamps 1
        // to 3 carry it, while the empty, custom and user entries do not.
        EXPECT_EQ(id >= 1 && id <= 3, items[i]->GetAttributeInt(nullptr, u"ar", &ar) != 0) << id;
    }
    // BuildStampItems hands over the items as raw pointers, and the caller has to delete them.
    for (auto* i : items) delete i;
    std::vector<UICore::CCoreItemInfo*> none;
    EXPECT_EQ(0, page_.BuildStampItems(213, none)) << "not a stamp-selection function";
    EXPECT_TRUE(none.empty());
}

TEST_F(StampPage, SelectionsOfTheUIReachTheManagers) {
    COwnedStamp before(watermarks_->Record());
    EXPECT_EQ(0, page_.OnFunctionChanged(100, core_.GetCurrentItem(100))) << "not mapped";
    // Comparing the full 904 bytes of the record shows that an unmapped function leaves every
    // field alone, not just the few a test would think to read.
    EXPECT_EQ(0, std::memcmp(before.data(), watermarks_->Record(), 904));
    // Any other mapped function: the record built from the UI.
    ASSERT_EQ(1, core_.SelectItemById(811, 2, nullptr, 1, 0, 1));
    EXPECT_EQ(2, securityTexts_->GetValue(37).IntValue());
    // The test selected only a colour item, so the text arriving as well shows that the record is
    // built from the whole UI state.
    EXPECT_EQ(u"SECRET", securityTexts_->GetValue(5).StringValue());
    ASSERT_EQ(1, core_.SelectItemById(950, 1, nullptr, 1, 0, 1));
    EXPECT_EQ(1, watermarks_->GetValue(23).IntValue()) << "bold through the first style switch";
}

TEST_F(StampPage, ApplyUIToStampReadsTheTextOfItsLayout) {
    struct Case {
        DWORD preset;
        const char16_t* text;
    };
    for (Case c : {Case{2, u"ONCE"}, Case{0, u"REPEATED"}}) {
        // With the page detached, the selection changes the UI alone. Attached, the page would
        // react by updating the manager and the UI, and ApplyUIToStamp would no longer be tested
        // by itself.
        core_.SetStampPage(nullptr);
        ASSERT_EQ(1, core_.SelectItemById(212, c.preset, nullptr, 1, 0, 1));
        core_.SetStampPage(&page_);
        COwnedStamp s;
        s.SetValue(CStampDataValue(1), 37);
        ASSERT_EQ(1, page_.ApplyUIToStamp(&s, 0, 0));
        EXPECT_EQ(std::u16string(c.text), s.GetValue(5).StringValue()) << c.preset;
        // The UI value 45 of function 405 is stored in tenths, hence 450; the value 10 set further
        // down becomes 100 in the same way.
        EXPECT_EQ(450, s.GetValue(20).IntValue());
        EXPECT_EQ(100, s.GetValue(17).IntValue());
        EXPECT_EQ(u"pic.bmp", s.GetValue(6).StringValue());
        EXPECT_EQ(0, s.GetValue(23).IntValue());
    }
    // The model's defaults in place of the UI's current values.
    core_.SetStampPage(nullptr);
    ASSERT_EQ(1, core_.SetCurrentItemXValue(405, 10));
    core_.SetStampPage(&page_);
    COwnedStamp current, model;
    ASSERT_EQ(1, page_.ApplyUIToStamp(&current, 0, 0));
    EXPECT_EQ(100, current.GetValue(20).IntValue());
    // The second argument picks the source of the values: 0 reads the UI's current ones, 1 the
    // model's defaults. That is why 405 gives 450 here although the UI now holds 10.
    ASSERT_EQ(1, page_.ApplyUIToStamp(&model, 1, 0));
    EXPECT_EQ(450, model.GetValue(20).IntValue());
    EXPECT_EQ(u"ONCE", model.GetValue(5).StringValue()) << "the model's preset 2: placed once";
}

TEST_F(StampPage, AddStampSavesAndShowsIt) {
    ASSERT_EQ(1, watermarks_->SetValue(CStampDataValue(2), 1));
    ASSERT_EQ(1, watermarks_->SetValue(CStampDataValue(55), 14));
    UICore::CCoreItemInfo item;
    item.SetText(u"z", u"Mine");
    ASSERT_EQ(1, page_.AddStamp(210, &item, 1));
    EXPECT_EQ(769, watermarks_->GetValue(1).IntValue());
    EXPECT_EQ(55, Number(401)) << "shown in the UI";
    auto saved = zv::ReadWholeFile(dir_ / "W.DAT");
    ASSERT_TRUE(saved);
    // AddStamp has written the store itself: a 40-byte header and four records, the three built-in
    // stamps and the new one. The empty entry and 768 are not saved.
    EXPECT_EQ(40u + 4 * 904, saved->size());
    EXPECT_EQ(0, page_.AddStamp(210, &item, 1)) << "the name is taken";
    // Without an item the backup is made of the current stamp, which is still 769 after the
    // refused second add.
    ASSERT_EQ(1, page_.BackupStamp(210, nullptr, 0));
    EXPECT_EQ(1, watermarks_->HasBackup(769));
    // The copy belongs to the caller, which deletes it below. Function 401 shows field 14, so the
    // original value is the 55 set before the stamp was added.
    UICore::CCoreBaseInfo* original = page_.GetOriginalItemCopy(401, 0);
    ASSERT_NE(original, nullptr);
    LONG x = 0;
    original->GetXValue(&x);
    EXPECT_EQ(55, x);
    delete original;
    UICore::CCoreItemInfo user;
    // The item names the stamp to delete by the id in its attribute "a". As 769 is the current
    // stamp, deleting it makes the custom entry 768 current.
    user.SetAttributeInt(nullptr, u"a", 769);
    ASSERT_EQ(1, page_.DeleteStamp(210, &user));
    EXPECT_EQ(768, watermarks_->GetValue(1).IntValue());
}

}  // namespace
