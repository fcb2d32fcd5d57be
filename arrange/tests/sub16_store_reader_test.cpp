// The arranger's store reader over stores the hook itself wrote (damaged
// files by hand): numbering of store jobs and pages, the settings summary,
// document names and record removal, index words, the lock held elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arrange/engine/store_jobs.h"
#include "arrange/engine/store_reader.h"
#include "arrange/tests/hook_store.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/process.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ArrStoreReader, JobsAndPagesAsTheHookWroteThem) {
  HookStore h;
  ASSERT_TRUE(h.Print(2, u"first", [](jsr::Editor& e) {
    e.U16(jsr::kPaperCode, 8);
    e.U16(jsr::kOrientation, 2);
    e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex | jsr::kLayoutPageLayout);
    e.U16(jsr::kLayoutKind, 3);
    e.U16(684, 2);
    e.U16(jsr::kResolutionX, 600);
    e.U16(jsr::kColor, 2);
    e.U16(jsr::kDuplexWord688, 1);
  }));
  ASSERT_TRUE(h.Print(1, u"second", [](jsr::Editor& e) {
    e.U16(jsr::kColor, 2);
    e.U32(jsr::kJobOptions2760, 0x10000);  // grey whatever the colour mode says
  }));
  StoreReader r(h.store);
  EXPECT_EQ(r.GetStoreState(), 1u);
  EXPECT_EQ(r.GetStoreSpoolWord(), 0u);
  ASSERT_EQ(r.CountStoreJobs(), 2);
  EXPECT_EQ(r.CountJobPages(1), 2);
  EXPECT_EQ(r.CountJobPages(2), 1);
  EXPECT_EQ(r.CountJobPages(3), 0);

  std::string entry, pageList, page, settings;
  ASSERT_TRUE(r.GetStoreListEntry(1, &entry));
  EXPECT_TRUE(entry.starts_with("ZVMITagFile_")) << entry;
  // The job files lie in the store folder, beside the store list.
  EXPECT_TRUE(fs::is_regular_file(zv::MapPath(std::string_view(h.InStoreFolder(entry)))));
  ASSERT_TRUE(r.GetStoreJobFileName(1, &pageList));
  ASSERT_TRUE(r.GetJobPageFileName(1, 2, &page));
  ASSERT_TRUE(r.GetJobPageSettingsName(1, &settings, 2));
  for (const std::string& n : {pageList, page, settings})
    EXPECT_TRUE(fs::is_regular_file(zv::MapPath(std::string_view(h.In(n))))) << n;
  EXPECT_FALSE(r.GetJobPageFileName(1, 3, &page));
  EXPECT_FALSE(r.GetStoreJobFileName(3, &pageList));
  EXPECT_FALSE(r.GetStoreJobFileName(0, &pageList));

  JobPageInfo info;
  ASSERT_TRUE(r.ReadJobPageInfo(1, &info, 1));
  EXPECT_EQ(info.PaperSize, 8);
  EXPECT_EQ(info.Orientation, 2);
  EXPECT_EQ(info.LayoutFlags, jsr::kLayoutDuplex | jsr::kLayoutPageLayout);
  EXPECT_EQ(info.NupKind, 3);
  EXPECT_EQ(info.LayoutOrder, 2);
  EXPECT_EQ(info.Resolution, 600);
  EXPECT_EQ(info.ColorMode, 2);
  EXPECT_EQ(info.DuplexKind, 1);
  ASSERT_TRUE(r.ReadJobPageInfo(2, &info, 1));
  EXPECT_EQ(info.PaperSize, 9);
  EXPECT_EQ(info.ColorMode, 1);

  char16_t name[64];
  ASSERT_TRUE(r.FindJobDocumentName(entry.c_str(), name, sizeof name));
  EXPECT_EQ(std::u16string(name), u"first");

  // The store job as a pool job with its pages and file names.
  StoreJob job;
  ASSERT_TRUE(ReadStoreJob(r, 1, &job));
  CPooledJob pool;
  ASSERT_EQ(AddStoreJobToPool(pool, job), 1);
  CJobData* pooled = pool.FindJobByIndex(1);
  ASSERT_NE(pooled, nullptr);
  EXPECT_EQ(pooled->GetName(), u"first");
  EXPECT_EQ(pooled->GetPageCount(), 2u);
  EXPECT_EQ(pooled->GetPagesPerSheet(), 4u);  // several pages per sheet, kind 3
  EXPECT_EQ(pooled->GetDuplex(), 2u);         // duplex on, kind 1
  EXPECT_EQ(pooled->GetFourPageOrder(), 2u);
  EXPECT_EQ(pooled->GetPaperSize(), 8u);
  EXPECT_EQ(pooled->FileNames().first, MbToU16(pageList));
  EXPECT_EQ(pooled->FileNames().third, MbToU16(entry));
  const CPageData* second = CJobData::Next(pooled->GetFirstPage());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNumber(), 2u);
  EXPECT_EQ(second->FileNames().first, MbToU16(settings));
  EXPECT_EQ(second->FileNames().second, MbToU16(page));
}

TEST(ArrStoreReader, NumberingOverEntriesTheHookNeverWrites) {
  HookStore h;
  ASSERT_TRUE(h.Print(3));
  ASSERT_TRUE(h.Print(1));
  StoreReader r(h.store);
  std::string first, second, pageList1, pageList2;
  ASSERT_TRUE(r.GetStoreListEntry(1, &first));
  ASSERT_TRUE(r.GetStoreListEntry(2, &second));
  ASSERT_TRUE(r.GetStoreJobFileName(1, &pageList1));
  ASSERT_TRUE(r.GetStoreJobFileName(2, &pageList2));
  // A second entry in the first job file (the store library's writer): two
  // store jobs from one store-list entry; the store list's own numbering is
  // unchanged, so store job 3 is store-list entry 2.
  ASSERT_TRUE(spl::AppendListEntry(h.InStoreFolder(first), pageList2, true));
  EXPECT_EQ(r.CountStoreJobs(), 3);
  std::string n;
  ASSERT_TRUE(r.GetStoreJobFileName(2, &n));
  EXPECT_EQ(n, pageList2);
  ASSERT_TRUE(r.GetStoreJobFileName(3, &n));
  EXPECT_EQ(n, pageList2);
  EXPECT_TRUE(r.GetStoreListEntry(2, &n));
  EXPECT_EQ(n, second);
  EXPECT_FALSE(r.GetStoreListEntry(3, &n));

  // An empty name in a job file is a store job that is never returned; in a
  // page list it is no page. 0xFF bytes are skipped one by one, and a byte 1
  // among them starts an entry; a name without terminator ends at the end.
  HookStore::Append(h.InStoreFolder(second), {1, 0, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(r.CountStoreJobs(), 4);
  EXPECT_FALSE(r.GetStoreJobFileName(4, &n));
  std::vector<uint8_t> extra = {0xFF, 0xFF, 1, 0, 0xFF, 7, 1};
  std::string p1;
  ASSERT_TRUE(r.GetJobPageFileName(1, 1, &p1));
  extra.insert(extra.end(), p1.begin(), p1.end());  // no terminator
  HookStore::Append(h.In(pageList1), extra);
  EXPECT_EQ(r.CountJobPages(1), 4);
  ASSERT_TRUE(r.GetJobPageFileName(1, 4, &n));
  EXPECT_EQ(n, p1);
  // A name that is no bare file name is counted, never opened.
  HookStore::Append(h.In(pageList1), {0, 1, '.', '.', 0, 1, 'a', '\\', 'b', 0});
  EXPECT_EQ(r.CountJobPages(1), 6);
  EXPECT_FALSE(r.GetJobPageFileName(1, 5, &n));
  EXPECT_FALSE(r.GetJobPageSettingsName(1, &n, 6));
  JobPageInfo info;
  EXPECT_FALSE(r.ReadJobPageInfo(1, &info, 6));

  // Within a pass the files are a snapshot: a job the hook hands over
  // meanwhile is seen by the next pass (or by calls outside a pass).
  r.BeginPass();
  const int before = r.CountStoreJobs();
  ASSERT_TRUE(h.Print(1));
  EXPECT_EQ(r.CountStoreJobs(), before);
  r.EndPass();
  EXPECT_EQ(r.CountStoreJobs(), before + 1);
  r.BeginPass();
  EXPECT_EQ(r.CountStoreJobs(), before + 1);
  r.EndPass();
}

TEST(ArrStoreReader, SettingsSummaryEdges) {
  {
    // Without the resource module every page reports A4 (9).
    HookStore h(false);
    ASSERT_TRUE(h.Print(2, u"doc", [](jsr::Editor& e) { e.U16(jsr::kPaperCode, 8); }));
    StoreReader r(h.store);
    for (int p = 1; p <= 2; ++p) {
      JobPageInfo info;
      ASSERT_TRUE(r.ReadJobPageInfo(1, &info, p));
      EXPECT_EQ(info.PaperSize, 9) << p;
    }
  }
  HookStore h;
  ASSERT_TRUE(h.Print(2, u"doc", [](jsr::Editor& e) { e.U16(jsr::kPaperCode, 12); }));
  StoreReader r(h.store);
  std::string settings;
  ASSERT_TRUE(r.GetJobPageSettingsName(1, &settings, 1));
  const fs::path file = zv::MapPath(std::string_view(h.In(settings)));
  // A short settings file gives zero for the fields beyond its end.
  fs::resize_file(file, 20 + jsr::kPaperCode);
  JobPageInfo info;
  ASSERT_TRUE(r.ReadJobPageInfo(1, &info, 1));
  EXPECT_EQ(info.PaperSize, 9);  // the INI path is gone too: no resource module
  EXPECT_EQ(info.Orientation, 1);
  EXPECT_EQ(info.ColorMode, 0);
  // A missing settings file: the summary of a zero record, and false.
  fs::remove(file);
  info.Orientation = 77;
  EXPECT_FALSE(r.ReadJobPageInfo(1, &info, 2));
  EXPECT_EQ(info.Orientation, 0);
  EXPECT_EQ(info.PaperSize, 9);
  // A page whose name slot runs to the head's end without a terminator, or
  // names a path, cannot be read; the output is untouched.
  std::string page;
  ASSERT_TRUE(r.GetJobPageFileName(1, 1, &page));
  const fs::path pageFile = zv::MapPath(std::string_view(h.In(page)));
  for (const std::string& slot : {std::string(44, 'n'), std::string("..\\..\\x")}) {
    std::fstream f(pageFile, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(924);
    std::string bytes = slot;
    bytes.resize(44, '\0');
    f.write(bytes.data(), 44);
    f.close();
    info.Orientation = 55;
    EXPECT_FALSE(r.GetJobPageSettingsName(1, &settings, 1)) << slot;
    EXPECT_FALSE(r.ReadJobPageInfo(1, &info, 1)) << slot;
    EXPECT_EQ(info.Orientation, 55);
  }
}

TEST(ArrStoreReader, DocumentNamesAndRecordRemoval) {
  HookStore h;
  ASSERT_TRUE(h.Print(1));
  StoreReader r(h.store);
  // Records by the store library's writer: a 32-character key filling its
  // field, a 63-character name.
  const std::string key32 = "ZVMITagFile_1234567_8b22e315.TMP";
  ASSERT_EQ(key32.size(), 32u);
  const std::u16string name63(63, u'n');
  ASSERT_TRUE(spl::SplAppendJobListRecord(h.store, key32.c_str(), 32, name63.c_str(), 63));
  ASSERT_TRUE(spl::SplAppendJobListRecord(h.store, "Other.TMP", 9, u"other", 5));
  char16_t buf[65];
  EXPECT_FALSE(r.FindJobDocumentName(key32.c_str(), buf, 126));
  ASSERT_TRUE(r.FindJobDocumentName(key32.c_str(), buf, 128));
  EXPECT_EQ(std::u16string(buf), name63);
  // Keys compare without regard to case, within the 32 bytes of the field.
  ASSERT_TRUE(r.FindJobDocumentName("zvmitagfile_1234567_8B22E315.tmp", buf, sizeof buf));
  EXPECT_FALSE(r.FindJobDocumentName((key32 + "X").c_str(), buf, sizeof buf));
  EXPECT_FALSE(r.FindJobDocumentName(nullptr, buf, sizeof buf));
  EXPECT_FALSE(r.FindJobDocumentName("Missing", buf, sizeof buf));

  // Removal keeps the other records; a trailing partial record goes too.
  HookStore::Append(h.In(spl::kJobRecordsFile), std::vector<uint8_t>(50, 'x'));
  EXPECT_TRUE(r.RemoveJobRecord("OTHER.tmp"));
  auto bytes = spl::ReadStoreFile(h.In(spl::kJobRecordsFile));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 2 * spl::kJobRecordSize);
  EXPECT_FALSE(r.FindJobDocumentName("Other.TMP", buf, sizeof buf));
  EXPECT_TRUE(r.FindJobDocumentName(key32.c_str(), buf, sizeof buf));
  EXPECT_FALSE(r.RemoveJobRecord("Other.TMP"));
  fs::resize_file(zv::MapPath(std::string_view(h.In(spl::kJobRecordsFile))), 0);
  EXPECT_FALSE(r.RemoveJobRecord(key32.c_str()));
}

TEST(ArrStoreReader, IndexWordsAndTheLock) {
  HookStore h;
  StoreReader r(h.store);
  EXPECT_TRUE(r.SetStoreState(1));
  EXPECT_TRUE(r.SetStoreArrangerWord(0));
  auto index = spl::ReadStoreFile(h.store.indexFile);
  ASSERT_TRUE(index && index->size() == 12);
  EXPECT_EQ(le::get32(index->data(), 0), 1u);
  EXPECT_EQ(le::get32(index->data(), 8), 0u);
  // An index file of 11 bytes reads 0 and refuses writes.
  fs::resize_file(zv::MapPath(std::string_view(h.store.indexFile)), 11);
  EXPECT_EQ(r.GetStoreState(), 0u);
  EXPECT_FALSE(r.SetStoreState(0));
  EXPECT_FALSE(r.SetStoreArrangerWord(1));
  fs::resize_file(zv::MapPath(std::string_view(h.store.indexFile)), 12);

  // The lock held by another process past the limit fails the operation.
  ASSERT_TRUE(r.SetStoreArrangerWord(1));
  ASSERT_TRUE(h.Print(1));
  const std::string log = (fs::path(std::getenv("ZV_ROOT")) / "hold.log").string();
  ::setenv("ZV_HOLDLOCK_LOG", log.c_str(), 1);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(zv::SpawnProcess(ZV_TEST_IDLE_PROGRAM, {"zvholdlock", h.store.storeName, "10000"}, nullptr, nullptr,
                               &pi));
  ASSERT_EQ(WaitForInputIdle(pi.hProcess, 10000), 0u);
  ASSERT_NE(ReadText(log).find("held"), std::string::npos);
  spl::SetStoreLockWait(50);
  std::string n;
  char16_t buf[64];
  JobPageInfo info;
  EXPECT_EQ(r.CountStoreJobs(), 0);
  EXPECT_EQ(r.CountJobPages(1), 0);
  EXPECT_FALSE(r.GetStoreJobFileName(1, &n));
  EXPECT_FALSE(r.GetStoreListEntry(1, &n));
  EXPECT_FALSE(r.ReadJobPageInfo(1, &info, 1));
  EXPECT_FALSE(r.SetStoreState(0));
  EXPECT_EQ(r.GetStoreState(), 0u);
  ASSERT_TRUE(spl::ReadStoreFile(h.In(spl::kJobRecordsFile)));
  EXPECT_FALSE(r.RemoveJobRecord("x"));
  EXPECT_FALSE(r.FindJobDocumentName("x", buf, sizeof buf));
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  spl::SetStoreLockWait(10000);
  EXPECT_EQ(r.CountStoreJobs(), 1);
  EXPECT_EQ(r.GetStoreState(), 1u);
}

TEST(ArrStoreReader, Folders) {
  HookStore h;
  StoreReader r(h.store);
  std::string s;
  ASSERT_TRUE(r.GetJobCombineFolder(&s));
  EXPECT_EQ(s, h.store.jobCombine);
  ASSERT_TRUE(r.GetStoreCommonFolder(&s));
  EXPECT_EQ(s, h.store.commonJobCombine);
  EXPECT_FALSE(r.GetStoreTagFilePath(&s, h.store.jobEntryBase.size()));
  ASSERT_TRUE(r.GetStoreTagFilePath(&s, h.store.jobEntryBase.size() + 1));
  EXPECT_EQ(s, h.store.jobEntryBase);
  EXPECT_FALSE(r.GetStoreTagFilePath(&s, 0));
  ASSERT_TRUE(GetLocalAppDataLowFolder(&s));
  EXPECT_TRUE(s.ends_with("\\AppData\\LocalLow\\")) << s;
  const std::string made = "C:\\Made\\a\\b";
  EXPECT_TRUE(CreateDirectoryPath(made));
  EXPECT_TRUE(fs::is_directory(zv::MapPath(std::string_view(made))));
  EXPECT_FALSE(CreateDirectoryPath(made));  // its last folder exists already
}

}  // namespace
}  // namespace zv::arr::test
