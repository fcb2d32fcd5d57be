// The whole print of a combined job: its sheets prepared, cut into print
// sections (runs of sheets that share one settings record, each with its
// merged settings file) and printed through the spooler job hook; and the
// job-language comments, one per run of equal section jobs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "arrange/engine/print_settings.h"
#include "arrange/engine/pooled_job.h"

namespace zv::arr {

struct ArrangerContext;
class CCombinedJob;
class IProgress;

// One "PRINTSETTING" comment: eighteen 16-bit values in the order the hook
// prints them (the hook's comment layout).
struct tagRKPCOMMENT {
  enum Field { OR, PS, PL, PW, CP, CR, DU, CL, TF, TA, TP, RE, ZR, ZZ, ZP, ZF, MT, PG, kCount };
  std::array<uint16_t, kCount> v{};
  RkpComment Bytes() const;
  bool SameButPages(const tagRKPCOMMENT& o) const;
};
static_assert(sizeof(tagRKPCOMMENT) == 36);

// Appends one comment per run of equal jobs of the pool; 1 when every job
// was handled, 0 for a missing argument, a job without pages, a paper other
// than A3, A4, B4 and B5, or a duplex value above 3 (comments appended
// before stay).
int CollectRKPComments(const CPooledJob* pool, std::vector<tagRKPCOMMENT>* comments);

// Prints the combined job: 0 when printed; 2 no combined job, no main
// window, no memory or the preparation failed; 1 a job among the prepared
// sheets; 128 no sheets; -1 the combined job cannot be flattened; otherwise
// the print's code.
int PrintCombinedJobFlow(const ArrangerContext& app, CPooledJob* pool, const CCombinedJob* combined,
                         const PrintSettings& settings, IProgress* progress);

}  // namespace zv::arr
