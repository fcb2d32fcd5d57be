// zvhost arrange ...: the job arranger's engine on the machine.
//   arrange pool PRINTER [--user NAME]: opens the printer's job exchange
//   store as the arranger does (no index word is set) and lists its store
//   jobs as the job intake takes them: store and pool numbers, the document
//   name, the job's files, and per page the settings summary and its files.
//   A store or a file that cannot be read ends it with exit status 3.
#include <cstdio>
#include <string>
#include <vector>

#include "arrange/engine/pooled_job.h"
#include "arrange/engine/store_jobs.h"
#include "arrange/engine/store_reader.h"
#include "platform/base/strings.h"
#include "spool/job_store.h"
#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

constexpr char kUsage[] = "usage: zvhost arrange pool PRINTER [--user NAME]";

int Pool(const std::vector<std::string>& a) {
  std::string printer, user;
  StorePrinterAndUser(a, kUsage, &printer, &user);
  zv::spl::JobStore store;
  if (!zv::spl::SplStorePaths(store, printer.c_str(), printer.size(), user.c_str()))
    Fail(3, "no store paths for '" + printer + "'");
  if (!zv::spl::ReadStoreFile(store.indexFile)) Fail(3, store.indexFile + ": no store (the index file is missing)");
  zv::arr::StoreReader reader(store);
  std::printf("Store %s\n  JobCombine %s\n", store.storeName.c_str(), store.jobCombine.c_str());
  std::printf("Index: handed over %u, writing %u\n", reader.GetStoreState(), reader.GetStoreSpoolWord());
  reader.BeginPass();  // one snapshot of the store's files, as one intake pass
  const int count = reader.CountStoreJobs();
  std::printf("Store jobs: %d\n", count);
  zv::arr::CPooledJob pool;
  for (int n = 1; n <= count; ++n) {
    zv::arr::StoreJob job;
    if (!zv::arr::ReadStoreJob(reader, n, &job)) Fail(3, store.tagFile + ": store job " + std::to_string(n) + " cannot be read");
    const int index = zv::arr::AddStoreJobToPool(pool, job);
    std::printf("Store job %d (pool %d): \"%s\", %zu page(s)\n", n, index, zv::U16ToMb(job.document).c_str(),
                job.pages.size());
    std::printf("  files: page list %s, first settings %s, key %s\n", job.pageList.c_str(),
                job.pages.empty() ? "-" : job.pages.front().settingsFile.c_str(), job.key.c_str());
    int p = 0;
    for (const zv::arr::StoreJobPage& page : job.pages) {
      ++p;
      if (page.pageFile.empty()) Fail(3, store.jobCombine + "\\" + job.pageList + ": page " + std::to_string(p) + " cannot be read");
      if (!page.infoRead)
        Fail(3, store.jobCombine + "\\" + (page.settingsFile.empty() ? page.pageFile : page.settingsFile) +
                    ": the settings of page " + std::to_string(p) + " cannot be read");
      const zv::arr::JobPageInfo& i = page.info;
      std::printf("  page %d: paper %u, orientation %u, layout 0x%X, pages-per-sheet kind %u, order %u, "
                  "resolution %u, colour %u, duplex kind %u\n",
                  p, i.PaperSize, i.Orientation, i.LayoutFlags, i.NupKind, i.LayoutOrder, i.Resolution, i.ColorMode,
                  i.DuplexKind);
      std::printf("    files: settings %s, page %s\n", page.settingsFile.c_str(), page.pageFile.c_str());
    }
  }
  std::printf("Pool: %d job(s)\n", pool.GetJobCount());
  return 0;
}

int Arrange(const std::vector<std::string>& a) {
  if (a.empty()) Fail(1, kUsage);
  if (a[0] == "pool") return Pool(std::vector<std::string>(a.begin() + 1, a.end()));
  Fail(1, "unknown arrange command '" + a[0] + "' (" + kUsage + ")");
}

CommandRegistrar arrangeCmd{{"arrange",
                             "  arrange pool PRINTER [--user NAME]  the job arranger's view of a printer's job\n"
                             "                      exchange store: store jobs, pool numbers, per page the\n"
                             "                      settings summary and files (no index word is set)\n",
                             63, true, Arrange}};

}  // namespace
}  // namespace zvhost
