// A whole job exchange store from arbitrary bytes, read the way the job
// arranger reads it. The input is a sequence of files, each a u16 length
// (little-endian) and that many bytes, in this order: the index file, the
// store list, the job files "J1.TMP" and "J2.TMP" (store folder), the page
// lists "L1" and "L2", the page files "P1" and "P2", the settings files "S1"
// and "S2", and "ZVMIJob.TMP" (work folder); a missing piece leaves the file
// out. Every read operation runs over it: no crash, no hang, only bare file
// names come back, a document name fits its buffer, and the index words
// written are the words read. Then one intake pass of the job list view
// takes the store's jobs into a pool: no job is taken twice (a second pass
// takes nothing more) and the pool's jobs and pages are what the readers
// return for the store jobs of their keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/app/job_intake.h"
#include "arrange/engine/store_reader.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "spool/job_store.h"

using namespace zv::arr;
using namespace zv::spl;

namespace {

using fuzz_check::Require;

const JobStore& Store() {
  static JobStore s = [] {
    if (!std::getenv("ZV_ROOT")) ::setenv("ZV_ROOT", "arrange-store-fuzz-root", 1);
    JobStore st;
    Require(SplOpenJobStore(st, "Fuzz", 4, "fuzzer"));
    SetStoreLockWait(1000);
    return st;
  }();
  return s;
}

void Put(const std::filesystem::path& host, const uint8_t* data, size_t size, bool present) {
  std::error_code ec;
  std::filesystem::remove(host, ec);
  if (!present) return;
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Returned(const std::string& name) { return IsPlainStoreName(name); }

// The view of a headless pass.
struct QuietView : IntakeView {
  void ShowStatus(UINT) override {}
  void SetReady(int, bool) override {}
  int JobListCount() override { return 0; }
  void JobsAdded() override {}
  void HookIdle() override {}
};

// One pass, then the pool checked against the readers.
void IntakePass(StoreReader& r) {
  ReaderIntakeStore store(r);
  QuietView view;
  CPooledJob pool;
  JobIntake intake(store, view, pool, true, u"Page");
  r.SetStoreState(1);
  intake.PollJobStore();
  const int taken = pool.GetJobCount();
  r.SetStoreState(1);
  intake.PollJobStore();
  Require(pool.GetJobCount() == taken);
  const int jobs = r.CountStoreJobs();
  std::vector<std::u16string> seen;
  for (const CJobData* j = pool.GetFirstJob(); j; j = CJobData::NextJob(j)) {
    const std::u16string key = j->FileNames().third;
    for (const std::u16string& k : seen) Require(k != key);
    seen.push_back(key);
    int n = 0;
    for (int i = 1; i <= jobs && !n; ++i) {
      std::string k;
      if (r.GetStoreListEntry(i, &k) && zv::MbToU16(k) == key) n = i;
    }
    Require(n != 0);
    std::string list;
    r.GetStoreJobFileName(n, &list);
    Require(j->FileNames().first == zv::MbToU16(list));
    const int pages = r.CountJobPages(n);
    Require(int(j->GetPageCount()) == pages);
    int p = 0;
    for (const CPageData* page = j->GetFirstPage(); page; page = CJobData::Next(page)) {
      ++p;
      Require(int(page->GetNumber()) == p);
      std::string file, settings;
      r.GetJobPageFileName(n, p, &file);
      r.GetJobPageSettingsName(n, &settings, p);
      Require(page->FileNames().second == zv::MbToU16(file) && page->FileNames().first == zv::MbToU16(settings));
    }
    Require(p == pages);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const JobStore& s = Store();
  // The files' host paths, mapped once per process (the store stays).
  static const std::vector<std::filesystem::path> files = [&s] {
    std::vector<std::filesystem::path> out;
    for (const std::string& f : {s.indexFile, s.tagFile, s.storeFolder + "\\J1.TMP", s.storeFolder + "\\J2.TMP",
                                 s.jobCombine + "\\L1", s.jobCombine + "\\L2", s.jobCombine + "\\P1",
                                 s.jobCombine + "\\P2", s.jobCombine + "\\S1", s.jobCombine + "\\S2",
                                 s.jobCombine + "\\ZVMIJob.TMP"})
      out.push_back(zv::MapPath(std::string_view(f)));
    return out;
  }();
  size_t at = 0;
  for (const std::filesystem::path& f : files) {
    const bool present = at + 2 <= size;
    size_t n = present ? zv::le::get16(data, at) : 0;
    if (present) at += 2;
    n = std::min(n, size - std::min(at, size));
    Put(f, data + at, n, present);
    at += n;
  }

  StoreReader r(s);
  const uint32_t word0 = r.GetStoreState();
  r.GetStoreSpoolWord();
  const int jobs = r.CountStoreJobs();
  Require(jobs >= 0);
  for (int n = 0; n <= std::min(jobs, 16) + 1; ++n) {
    std::string name;
    if (r.GetStoreJobFileName(n, &name)) Require(Returned(name) && n >= 1 && n <= jobs);
    std::string key;
    const bool hasKey = r.GetStoreListEntry(n, &key);
    if (hasKey) Require(Returned(key));
    const int pages = r.CountJobPages(n);
    Require(pages >= 0);
    for (int p = 0; p <= std::min(pages, 16) + 1; ++p) {
      if (r.GetJobPageFileName(n, p, &name)) Require(Returned(name) && p >= 1 && p <= pages);
      if (r.GetJobPageSettingsName(n, &name, p)) Require(Returned(name) && name.size() < 44);
      JobPageInfo info;
      r.ReadJobPageInfo(n, &info, p);
    }
    char16_t doc[64];
    if (hasKey && r.FindJobDocumentName(key.c_str(), doc, sizeof doc)) {
      size_t len = 0;
      while (len < 64 && doc[len]) ++len;
      Require(len < 64);
    }
    if (hasKey && size && (data[0] & 1)) r.RemoveJobRecord(key.c_str());
  }
  // The index words: what is written is what is read; a short file refuses.
  const bool whole = ReadStoreFile(s.indexFile).value_or(std::vector<uint8_t>{}).size() >= 12;
  Require(r.SetStoreState(word0 ^ 1) == whole);
  if (whole) Require(r.GetStoreState() == (word0 ^ 1));
  IntakePass(r);
  return 0;
}
