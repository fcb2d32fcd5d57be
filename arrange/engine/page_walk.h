// The pages of a combined job in order: top-level nodes in turn, a job
// node's pages in turn, a page node as one page.
#pragma once

#include <functional>

namespace zv::arr {

class CCombinedJob;
class CJobData;
class CPageData;

// Calls `page` for each page until it answers false; `emptyJob` (when
// given) is called for a job node without pages and ends the walk when it
// answers false. False when the walk was ended early.
bool WalkPages(const CCombinedJob& combined, const std::function<bool(CPageData*)>& page,
               const std::function<bool(CJobData*)>& emptyJob = {});

}  // namespace zv::arr
