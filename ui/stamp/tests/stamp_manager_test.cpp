// The stamp managers over a stamp source of the test's own (built-in stamps
// 1-3) and a store file in a folder of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/core/ifilepath.h"
#include "ui/core/settingsfiles.h"
#include "ui/ddi/iuiresource.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampmanager.h"
#include "ui/stamp/tests/stamp_fixture.h"

namespace {

using namespace stamp_test;
using Stamp::CStampDataValue;
using Stamp::CStampManager;

class Managers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zv::Root() / "stamp-manager-test";
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(zv::CreateDirectories(dir_));
        store_ = dir_ / "ZVP4500W.DAT";
        paths_.watermarks = zv::ToWindowsPath(store_);
        paths_.securityTexts = zv::ToWindowsPath(dir_ / "ZVP4500T.DAT");
    }
    void WriteStore(const Bytes& b) { ASSERT_TRUE(zv::ReplaceFileAtomic(store_, std::span<const uint8_t>(b))); }
    Bytes ReadStore() {
        auto s = zv::ReadWholeFile(store_);
        return s ? Bytes(s->begin(), s->end()) : Bytes();
    }
    std::vector<int> Ids(CStampManager& m, int cls) {
        std::vector<int> ids;
        m.ListIds(ids, cls);
        return ids;
    }
    int Current(CStampManager& m) { return m.GetValue(1).IntValue(); }

    std::filesystem::path dir_, store_;
    Paths paths_;
    ZVFILE::CZVFile file_;
    Source source_;
};

TEST_F(Managers, ListsBuiltInStoresThenTheStoreFile) {
    WriteStore(Store({UserRecord(770, u"Mine", 5), UserRecord(2, u"", 99)}));
    CStampManager m(&paths_, &file_, &source_, 0);
    EXPECT_EQ((std::vector<int>{0, 768}), Ids(m, 1));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Ids(m, 2));
    EXPECT_EQ((std::vector<int>{770}), Ids(m, 3));
    DWORD bitmap = 9, stringId = 0;
    std::u16string name;
    ASSERT_EQ(1, m.GetStampInfo(&bitmap, &stringId, &name, 0, -1, 1));
    EXPECT_EQ(2101u, stringId) << "the empty entry carries the stamp function's label";
    EXPECT_EQ(u"S2101", name);
    ASSERT_EQ(1, m.GetStampInfo(&bitmap, &stringId, &name, -1, 0, 3));
    EXPECT_EQ(u"Mine", name);
    ASSERT_EQ(1, m.GetStampInfo(nullptr, &stringId, &name, -1, 2, 2));
    EXPECT_EQ(503u, stringId);
    // The store's id 2 replaced the built-in one; the custom entry is the
    // defaults of position 0 under id 768.
    ASSERT_EQ(1, m.SetValue(CStampDataValue(2), 1));
    EXPECT_EQ(99, m.GetValue(18).IntValue());
    ASSERT_EQ(1, m.SetValue(CStampDataValue(768), 1));
    EXPECT_EQ(99, m.GetValue(18).IntValue()) << "768 changes only the id";
    EXPECT_EQ(768, Current(m));
    EXPECT_EQ(0, m.SetValue(CStampDataValue(900), 1)) << "not in the list";
    EXPECT_EQ(768, Current(m));
}

TEST_F(Managers, NextFreeUserIdAndAddingByName) {
    {
        CStampManager m(&paths_, &file_, &source_, 0);
        int id = 0;
        ASSERT_EQ(1, m.NextFreeUserId(&id));
        EXPECT_EQ(769, id) << "no user stamps";
    }
    WriteStore(Store({UserRecord(772, u"C", 1), UserRecord(769, u"A", 1), UserRecord(770, u"B", 1)}));
    CStampManager m(&paths_, &file_, &source_, 0);
    ASSERT_EQ(1, m.SetValue(CStampDataValue(1), 1));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(55), 18));
    ASSERT_EQ(1, m.AddCurrentAs(u"New"));
    EXPECT_EQ(771, Current(m));
    EXPECT_EQ(55, m.GetValue(18).IntValue());
    EXPECT_EQ(0, m.GetValue(4).IntValue()) << "a named stamp has no name string";
    int position = 0, id = 0;
    ASSERT_EQ(1, m.FindUserStampByName(&position, &id, u"New"));
    EXPECT_EQ(771, id);
    EXPECT_EQ(3, position);
    // The name of an existing user stamp: fails, with that stamp selected.
    ASSERT_EQ(1, m.SetValue(CStampDataValue(2), 1));
    EXPECT_EQ(0, m.AddCurrentAs(u"B"));
    EXPECT_EQ(770, Current(m));
    EXPECT_EQ(1, m.GetValue(18).IntValue());
}

TEST_F(Managers, DeletingBackupsAndOriginals) {
    WriteStore(Store({UserRecord(800, u"Edited", 8), UserRecord(801, u"Other", 9)}));
    CStampManager m(&paths_, &file_, &source_, 0);
    ASSERT_EQ(1, m.BackupUserStamp(800));
    EXPECT_EQ((std::vector<int>{800, 801}), Ids(m, 3)) << "the backup is not listed";
    EXPECT_EQ(1, m.HasBackup(800));
    EXPECT_EQ(0, m.HasBackup(801));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(800), 1));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(20), 18));
    ASSERT_EQ(1, m.CommitCurrent());
    std::array<BYTE, 904> r{};
    ASSERT_EQ(1, m.GetOriginalRecord(r.data(), 800));
    EXPECT_EQ(-800, le::geti16(r.data(), 736));
    EXPECT_EQ(8, le::geti16(r.data(), 756)) << "the density before the edit";
    // A stamp without backup, and one of the built-ins: the stamp source.
    ASSERT_EQ(1, m.GetOriginalRecord(r.data(), 801));
    EXPECT_EQ(77, le::geti16(r.data(), 756));
    ASSERT_EQ(1, m.GetOriginalRecord(r.data(), 3));
    EXPECT_EQ(30, le::geti16(r.data(), 756));
    EXPECT_EQ(0, m.BackupUserStamp(3)) << "user stamps only";
    EXPECT_EQ(0, m.DeleteUserStamp(3));

    // Deleting the current user stamp (and its backup) makes the custom
    // entry current.
    ASSERT_EQ(1, m.DeleteUserStamp(800));
    EXPECT_EQ(768, Current(m));
    EXPECT_EQ(77, m.GetValue(18).IntValue());
    EXPECT_EQ(0, m.HasBackup(800));
    EXPECT_EQ(0, m.DeleteUserStamp(800));
    EXPECT_EQ((std::vector<int>{801}), Ids(m, 3));
}

TEST_F(Managers, SavingWritesBuiltInThenUserRecords) {
    WriteStore(Store({UserRecord(800, u"Edited", 8)}));
    CStampManager m(&paths_, &file_, &source_, 0);
    ASSERT_EQ(1, m.BackupUserStamp(800));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(768), 1));
    ASSERT_EQ(1, m.SaveStores());
    // The built-in stamps as the source makes them, the user stamp, its
    // backup; not 0, not 768.
    std::vector<Bytes> records;
    for (DWORD p = 1; p <= 3; ++p) {
        Bytes b(904);
        source_.GetBuiltinStamp(b.data(), p, 0, 0);
        records.push_back(b);
    }
    records.push_back(UserRecord(800, u"Edited", 8));
    records.push_back(UserRecord(-800, u"Edited", 8));
    EXPECT_EQ(Store(records), ReadStore());

    // The security-text manager keeps its own store.
    CStampManager t(&paths_, &file_, &source_, 1);
    ASSERT_EQ(1, t.SaveStores());
    auto tint = zv::ReadWholeFile(dir_ / "ZVP4500T.DAT");
    ASSERT_TRUE(tint);
    EXPECT_EQ(40u + 3 * 904, tint->size());
    EXPECT_EQ(2, le::geti16(tint->data() + 40, 866));
}

TEST_F(Managers, MissingAndDamagedStores) {
    // Missing: skipped, the built-in stamps listed, nothing kept aside.
    {
        CStampManager m(&paths_, &file_, &source_, 0);
        EXPECT_EQ((std::vector<int>{1, 2, 3}), Ids(m, 2));
        EXPECT_TRUE(m.KeptAside().empty());
    }
    struct Damage {
        const char* what;
        Bytes bytes;
    };
    Bytes cut = Store({UserRecord(800, u"A", 1)});
    cut.pop_back();
    Bytes version = Store({UserRecord(800, u"A", 1)});
    le::put32(version.data(), 0, 0x30000);
    Bytes header39 = Store({UserRecord(800, u"A", 1)});
    le::put32(header39.data(), 4, 39);
    le::put32(header39.data(), 12, 1);
    header39.pop_back();
    const Damage damages[] = {{"cut short", cut}, {"version", version}, {"header size 39", header39}};
    for (const Damage& d : damages) {
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(zv::CreateDirectories(dir_));
        WriteStore(d.bytes);
        CStampManager m(&paths_, &file_, &source_, 0);
        EXPECT_EQ((std::vector<int>{1, 2, 3}), Ids(m, 2)) << d.what;
        EXPECT_TRUE(Ids(m, 3).empty()) << d.what;
        ASSERT_EQ(1u, m.KeptAside().size()) << d.what;
        const auto aside = zv::MapPath(m.KeptAside()[0]);
        EXPECT_EQ(store_.string() + ".damaged", aside.string());
        // The next save writes a fresh store and leaves the damaged one.
        ASSERT_EQ(1, m.SetValue(CStampDataValue(768), 1));
        ASSERT_EQ(1, m.AddCurrentAs(u"Fresh"));
        ASSERT_EQ(1, m.SaveStores());
        auto kept = zv::ReadWholeFile(aside);
        ASSERT_TRUE(kept) << d.what;
        EXPECT_EQ(d.bytes, Bytes(kept->begin(), kept->end())) << d.what;
        EXPECT_EQ(40u + 4 * 904, ReadStore().size()) << d.what;
        // A second damaged store gets a name of its own.
        WriteStore(d.bytes);
        CStampManager again(&paths_, &file_, &source_, 0);
        ASSERT_EQ(1, again.EnsureList(1));
        ASSERT_EQ(1u, again.KeptAside().size());
        EXPECT_EQ(store_.string() + ".damaged2", zv::MapPath(again.KeptAside()[0]).string());
    }
}

}  // namespace

namespace {

// The manager's stamp image: made over the current record, then following
// every change of it; the preset takes its position from the image's box.
TEST_F(Managers, ImageFollowsTheCurrentRecordAndGivesThePresetsPosition) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    CStampManager m(&paths_, &file_, &source_, 0);
    ASSERT_EQ(1, m.SetValue(CStampDataValue(768), 1));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(u"ABCD"), 5));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(3), 9));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(1), 10));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(50), 17));
    ASSERT_EQ(1, m.SetValue(CStampDataValue::Pair(0, 0), 13));
    // Without an image the preset changes alone.
    ASSERT_EQ(1, m.SetValue(CStampDataValue(2), 12));
    EXPECT_EQ(0, m.GetValue(13).At(0));
    EXPECT_EQ(0, m.GetValue(13).At(1));
    EXPECT_EQ(0, m.CreateImage(nullptr));

    void* made = nullptr;
    ASSERT_EQ(1, m.CreateImage(&made));
    ASSERT_NE(nullptr, made);
    Stamp::CStampImage* image = m.Image();
    ASSERT_EQ(made, image);
    EXPECT_EQ(u"ABCD", image->GetValue(5).StringValue());
    ASSERT_EQ(1, m.SetValue(CStampDataValue(u"XY"), 5));
    EXPECT_EQ(u"XY", image->GetValue(5).StringValue());
    ASSERT_EQ(1, m.SetValue(CStampDataValue(1), 1));  // a built-in stamp
    EXPECT_EQ(1, image->GetValue(1).IntValue());
    EXPECT_EQ(m.GetValue(18).IntValue(), image->GetValue(18).IntValue());
    ASSERT_EQ(1, m.SetValue(CStampDataValue(768), 1));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(u"ABCD"), 5));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(3), 9));

    // The image has no size yet: the preset still changes alone.
    ASSERT_EQ(1, m.SetValue(CStampDataValue(6), 12));
    EXPECT_EQ(0, m.GetValue(13).At(0));
    // With the size the preset's position lands in 13, on the record and in
    // the image; preset 3 (the upper left) lies left of and above the centre.
    ASSERT_EQ(1, image->SetImageSize(400, 300));
    int64_t expected = 0;
    ASSERT_EQ(1, image->PositionFromPreset(&expected, 3));
    ASSERT_EQ(1, m.SetValue(CStampDataValue(3), 12));
    EXPECT_EQ(3, m.GetValue(12).IntValue());
    EXPECT_EQ(int32_t(uint32_t(expected)), m.GetValue(13).At(0));
    EXPECT_EQ(int32_t(uint64_t(expected) >> 32), m.GetValue(13).At(1));
    EXPECT_LT(m.GetValue(13).At(0), 0);
    EXPECT_LT(m.GetValue(13).At(1), 0);
    EXPECT_EQ(m.GetValue(13).At(0), image->GetValue(13).At(0));
    EXPECT_EQ(m.GetValue(13).At(1), image->GetValue(13).At(1));
    // A second image takes the place of the first.
    void* second = nullptr;
    ASSERT_EQ(1, m.CreateImage(&second));
    EXPECT_EQ(second, m.Image());
}

}  // namespace
