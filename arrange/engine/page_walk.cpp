/*
 * Walks the top-level nodes and the page lists of job nodes, taking any node that is not a job as
 * a page.
 */
#include "arrange/engine/page_walk.h"

#include "arrange/engine/combined_job.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"

namespace zv::arr {

bool WalkPages(const CCombinedJob& combined, const std::function<bool(CPageData*)>& page,
               const std::function<bool(CJobData*)>& emptyJob) {
  for (COrleskData* n = combined.GetFirstNode(); n; n = n->GetNext()) {
    if (n->GetType() == kJobNode) {
      auto* job = static_cast<CJobData*>(n);
      if (!job->GetFirstPage()) {
        if (emptyJob && !emptyJob(job)) return false;
        continue;
      }
      // The successor is read after the callback returns, so a callback must not delete the page
      // it is given.
      for (CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p))
        if (!page(p)) return false;
    } else if (!page(static_cast<CPageData*>(n))) {
      return false;
    }
  }
  return true;
}

}  // namespace zv::arr
