// One store job read through the calls of an intake pass, in their order
// (page 1's summary and settings name, the page list, the store-list entry,
// the page count, the document name in a 128-byte buffer, then each page's
// summary, settings name and page file), and added to a pool as a job with
// its pages. Names from the store are ANSI and become UTF-16 with the
// configured code page.
#pragma once

#include <string>
#include <vector>

#include "arrange/engine/pooled_job.h"
#include "arrange/engine/store_reader.h"

namespace zv::arr {

struct StoreJobPage {
  JobPageInfo info;
  bool infoRead = false;  // ReadJobPageInfo's result
  std::string settingsFile, pageFile;
};

struct StoreJob {
  int number = 0;         // store job number
  std::string pageList;   // the job's page-list file
  std::string key;        // its store-list entry, the key in "ZVMIJob.TMP"
  std::u16string document;
  std::vector<StoreJobPage> pages;
};

// False when the store job has no page list or no store-list entry.
bool ReadStoreJob(StoreReader& reader, int number, StoreJob* job);
// The job's settings and file names as a pool job and pages: the pool index,
// or the pool's failure code.
int AddStoreJobToPool(CPooledJob& pool, const StoreJob& job);

}  // namespace zv::arr
