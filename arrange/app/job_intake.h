// How jobs reach the arranger: on every tick of the job list view's 100 ms
// timer one pass looks at the store's index words and, when the hook has
// handed jobs over (word 0 at 1), takes every store job the pool does not
// hold into the pool as a job with its pages, refreshes the view and writes
// word 0 back to 0.
//
// Store jobs are told apart by their key (the store-list entry, the job
// file's name, unique per spooled job), which the pool keeps as a job's
// third file name; a pass takes every store job whose key the pool does not
// hold. A job whose first page cannot be read is tried once in that pass and
// again by the next pass that finds jobs waiting; no job is taken twice and
// a pass always ends.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "arrange/engine/pooled_job.h"
#include "arrange/engine/store_reader.h"

namespace zv::arr {

// The store's reads of one pass (the store reader, or a test's stand-in).
class IntakeStore {
 public:
  virtual ~IntakeStore() = default;
  virtual uint32_t GetStoreSpoolWord() = 0;
  virtual uint32_t GetStoreState() = 0;
  virtual bool SetStoreState(uint32_t value) = 0;
  virtual int CountStoreJobs() = 0;
  virtual bool ReadJobPageInfo(int job, JobPageInfo* info, int page) = 0;
  virtual bool GetJobPageSettingsName(int job, std::string* name, int page) = 0;
  virtual bool GetStoreJobFileName(int job, std::string* name) = 0;
  virtual bool GetStoreListEntry(int job, std::string* name) = 0;
  virtual int CountJobPages(int job) = 0;
  virtual bool FindJobDocumentName(const char* key, char16_t* out, size_t outBytes) = 0;
  virtual bool GetJobPageFileName(int job, int page, std::string* name) = 0;
  // The key's records of "ZVMIJob.TMP" removed (a deletion from the pool).
  virtual bool RemoveJobRecord(const char* key) = 0;
  virtual void BeginPass() {}
  virtual void EndPass() {}
};

// The store reader as the intake's store.
class ReaderIntakeStore : public IntakeStore {
 public:
  explicit ReaderIntakeStore(StoreReader& r) : r_(r) {}
  uint32_t GetStoreSpoolWord() override { return r_.GetStoreSpoolWord(); }
  uint32_t GetStoreState() override { return r_.GetStoreState(); }
  bool SetStoreState(uint32_t v) override { return r_.SetStoreState(v); }
  int CountStoreJobs() override { return r_.CountStoreJobs(); }
  bool ReadJobPageInfo(int job, JobPageInfo* info, int page) override { return r_.ReadJobPageInfo(job, info, page); }
  bool GetJobPageSettingsName(int job, std::string* n, int page) override {
    return r_.GetJobPageSettingsName(job, n, page);
  }
  bool GetStoreJobFileName(int job, std::string* n) override { return r_.GetStoreJobFileName(job, n); }
  bool GetStoreListEntry(int job, std::string* n) override { return r_.GetStoreListEntry(job, n); }
  int CountJobPages(int job) override { return r_.CountJobPages(job); }
  bool FindJobDocumentName(const char* key, char16_t* out, size_t bytes) override {
    return r_.FindJobDocumentName(key, out, bytes);
  }
  bool GetJobPageFileName(int job, int page, std::string* n) override { return r_.GetJobPageFileName(job, page, n); }
  bool RemoveJobRecord(const char* key) override { return r_.RemoveJobRecord(key); }
  void BeginPass() override { r_.BeginPass(); }
  void EndPass() override { r_.EndPass(); }

 private:
  StoreReader& r_;
};

// What a pass does to the view and the frame.
class IntakeView {
 public:
  virtual ~IntakeView() = default;
  // The status line: UI text `id` with icon 145, written only when it differs.
  virtual void ShowStatus(UINT id) = 0;
  virtual void SetReady(int ready, bool cursorChange) = 0;
  virtual int JobListCount() = 0;
  // After a pass that added jobs: the list refilled, the preview reset.
  virtual void JobsAdded() = 0;
  // At the end of a pass with the hook idle: the frame's status text is the
  // printer's name and the port name is read again.
  virtual void HookIdle() = 0;
};

// The mappings from a page's settings summary.
int32_t IntakePagesPerSheet(const JobPageInfo& info);
int32_t IntakeDuplex(const JobPageInfo& info, bool duplexCapable);
int32_t IntakeOrientation(uint16_t orientation);
int32_t IntakeLayoutOrder(uint16_t order);
// The second step for a page, by its job's pages per sheet and mapped order.
int32_t IntakePageLayoutOrder(uint16_t order, int32_t jobPagesPerSheet, int32_t jobOrder);
uint32_t IntakePageFlags(uint16_t orientation, uint16_t paper);
// "hh:mm:ss mm/dd/yy" of the local time.
std::u16string IntakeDateText(const SYSTEMTIME& local);
// "<word> <n> (<document>)".
std::u16string IntakePageName(const std::u16string& word, int page, const std::u16string& document);

class JobIntake {
 public:
  JobIntake(IntakeStore& store, IntakeView& view, CPooledJob& pool, bool duplexCapable, std::u16string pageWord)
      : store_(store), view_(view), pool_(pool), duplexCapable_(duplexCapable), pageWord_(std::move(pageWord)) {}

  // One pass (see above).
  void PollJobStore();
  bool InPass() const { return intake_; }
  // The local clock of the date texts (tests set one).
  void SetClock(void (*clock)(SYSTEMTIME*)) { clock_ = clock; }

 private:
  // Takes store job n; false when its first page cannot be read.
  bool TakeJob(int n, const std::string& key);

  IntakeStore& store_;
  IntakeView& view_;
  CPooledJob& pool_;
  bool duplexCapable_;
  std::u16string pageWord_;
  bool intake_ = false;
  void (*clock_)(SYSTEMTIME*) = nullptr;
};

}  // namespace zv::arr
