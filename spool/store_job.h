// Jobs for the job arranger (job flag 0x400): instead of being printed, the
// job's settings and pages go into the job exchange store and the arranger
// is started (or brought forward) to take them. A failure of the store is
// reported: the entry point that meets it returns FALSE and the user is told
// through the notifier; the job's store files are then dropped at the close.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "spool/job_store.h"

namespace zv::spl {

struct SplJob;

struct StoreJob {
  JobStore store;
  bool failed = false;
  bool notified = false;
  std::string jobEntryPath;  // named at the first job-start record
  std::string jobFilePath;   // the settings of the pages that follow
  std::string pageListPath;
  std::string pageFilePath;
  int pageFd = -1;
  bool pageListUsed = false;
  bool documentEnded = false;  // the end of the document listed its pages

  std::vector<std::string> created;  // every file the job made in the store
  ~StoreJob();
};

// A settings record (kind 0x11 or 0x12) of an arranger job; the record was
// taken by the intake already. FALSE when the store cannot be opened or the
// arranger cannot be started, or on a store failure.
BOOL StoreSettingsRecord(SplJob& job, std::span<const uint8_t> record, uint8_t kind);
BOOL StoreStartPage(SplJob& job);
BOOL StoreWrite(SplJob& job, const uint8_t* bytes, DWORD size);
BOOL StoreEndPage(SplJob& job);
// FALSE when the document could not be handed over.
BOOL StoreEndDoc(SplJob& job);
// Hands the job over when its document ended and listed pages; a job closed
// without its document end (or after a failure) is not handed over and its
// files go, so the store never lists a job whose entry names no pages.
void StoreClose(SplJob& job);

// The arranger's main window: the top-level window that carries a property
// named by the store name; brought forward. False when there is none.
bool BringArrangerForward(const JobStore& store);

}  // namespace zv::spl
