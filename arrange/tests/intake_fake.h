// A job exchange store for the intake's tests: store jobs with their pages'
// settings summaries, index words, and counts of what was read.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "arrange/app/job_intake.h"
#include "platform/base/strings.h"

namespace zv::arr::test {

// An unreadable page still exists: only ReadJobPageInfo fails for it, while its names and the page
// count are still given.
struct FakePage {
  JobPageInfo info;
  bool readable = true;
};

struct FakeJob {
  std::string key, pageList, document;
  std::vector<FakePage> pages;
};

inline JobPageInfo Info(uint16_t paper, uint16_t orientation = 1, uint16_t layoutFlags = 0, uint16_t nup = 0,
                 uint16_t order = 0, uint16_t duplex = 0) {
  JobPageInfo i;
  i.PaperSize = paper;
  i.Orientation = orientation;
  i.LayoutFlags = layoutFlags;
  i.NupKind = nup;
  i.LayoutOrder = order;
  i.Resolution = 600;
  i.ColorMode = 2;
  i.DuplexKind = duplex;
  return i;
}

// Builds a job whose pages are all readable: key "K" gives the page list "PLK", and each page gets
// paper 9 with the defaults of Info.
inline FakeJob Job(const std::string& key, int pages, const std::string& document = "doc") {
  FakeJob j{key, "PL" + key, document, {}};
  for (int p = 0; p < pages; ++p) j.pages.push_back({Info(9)});
  return j;
}

struct FakeStore : IntakeStore {
  // Shares indexReads with GetStoreState, so reading both words once adds 2.
  uint32_t GetStoreSpoolWord() override {
    ++indexReads;
    return spool;
  }
  uint32_t GetStoreState() override {
    ++indexReads;
    return state;
  }
  bool SetStoreState(uint32_t v) override {
    ++stateWrites;
    state = v;
    return true;
  }
  // With closeDuringPass set, the first count after the second BeginPass already includes the
  // extra job, and closed keeps it from being added again. The push_back can move the jobs, so
  // pointers from At or Page must not be held across this call.
  int CountStoreJobs() override {
    // A job the hook closes while the pass runs.
    if (closeDuringPass && passes == 2 && !closed) {
      closed = true;
      jobs.push_back(*closeDuringPass);
    }
    return int(jobs.size());
  }
  // Jobs count from 1, as pages do in Page; 0, a negative number or one past the end gives null,
  // which the readers turn into false or 0.
  const FakeJob* At(int n) const { return n >= 1 && size_t(n) <= jobs.size() ? &jobs[size_t(n) - 1] : nullptr; }
  const FakePage* Page(int n, int p) const {
    const FakeJob* j = At(n);
    return j && p >= 1 && size_t(p) <= j->pages.size() ? &j->pages[size_t(p) - 1] : nullptr;
  }
  bool ReadJobPageInfo(int n, JobPageInfo* info, int p) override {
    const FakePage* page = Page(n, p);
    if (!page || !page->readable) return false;
    *info = page->info;
    return true;
  }
  bool GetJobPageSettingsName(int n, std::string* name, int p) override {
    if (!Page(n, p)) return false;
    *name = At(n)->key + "S" + std::to_string(p);
    return true;
  }
  bool GetStoreJobFileName(int n, std::string* name) override {
    if (!At(n)) return false;
    *name = At(n)->pageList;
    return true;
  }
  bool GetStoreListEntry(int n, std::string* name) override {
    if (!At(n)) return false;
    *name = At(n)->key;
    return true;
  }
  int CountJobPages(int n) override { return At(n) ? int(At(n)->pages.size()) : 0; }
  // An empty document counts as no name, so the search goes on to a later job with the same key.
  bool FindJobDocumentName(const char* key, char16_t* out, size_t bytes) override {
    for (const FakeJob& j : jobs) {
      if (j.key != key || j.document.empty()) continue;
      const std::u16string d = MbToU16(j.document);
      // The size is in bytes and one unit is kept for the terminator: 8 bytes hold at most 3
      // units.
      const size_t n = std::min(d.size(), bytes / 2 - 1);
      std::copy(d.begin(), d.begin() + std::ptrdiff_t(n), out);
      out[n] = 0;
      return true;
    }
    return false;
  }
  bool GetJobPageFileName(int n, int p, std::string* name) override {
    if (!Page(n, p)) return false;
    *name = At(n)->key + "P" + std::to_string(p);
    return true;
  }
  // Logs the key even when recordsRemovable makes it report failure; jobs is left as it was.
  bool RemoveJobRecord(const char* key) override {
    removedRecords.push_back(key);
    return recordsRemovable;
  }
  void BeginPass() override { ++passes; }

  std::vector<FakeJob> jobs;
  uint32_t spool = 0, state = 0;
  int indexReads = 0, stateWrites = 0, passes = 0;
  const FakeJob* closeDuringPass = nullptr;
  bool closed = false;
  std::vector<std::string> removedRecords;
  bool recordsRemovable = true;
};

}  // namespace zv::arr::test
