// Calls into the bound engine by ordinal. An entry that binding left empty is
// never called: Send reports failure for it (the caller fails with 0) and
// SendUntested skips it.
#pragma once

#include <cstdint>

#include "engine/core/immd_api.h"
#include "output/player/context.h"

namespace zvout {

template <uint32_t Ord>
struct ImmdFn;
#define ZVOUT_IMMD_FN(ord, name, ret, params) \
  template <>                                 \
  struct ImmdFn<ord> {                        \
    using type = PFN_##name;                  \
  };
IMMD_ENTRY_POINTS(ZVOUT_IMMD_FN)
#undef ZVOUT_IMMD_FN
template <>
struct ImmdFn<1805> {
  using type = PFN_IMMDSetTintBlock;
};

// Ordinals by name, for readable call sites.
#define ZVOUT_IMMD_ORD(ord, name, ret, params) constexpr uint32_t kOrd_##name = ord;
IMMD_ENTRY_POINTS(ZVOUT_IMMD_ORD)
#undef ZVOUT_IMMD_ORD

// True when the entry exists and returned status 0.
template <uint32_t Ord, class... A>
bool Send(DsplContext* ctx, A... args) {
  auto fn = reinterpret_cast<typename ImmdFn<Ord>::type>(ImmdEntry(ctx, Ord));
  if (!fn || !ctx->engine) return false;
  return fn(args..., ctx->engine) == IMMD_OK;
}

// For calls whose status is not tested: skipped when the entry is empty.
template <uint32_t Ord, class... A>
void SendUntested(DsplContext* ctx, A... args) {
  auto fn = reinterpret_cast<typename ImmdFn<Ord>::type>(ImmdEntry(ctx, Ord));
  if (fn && ctx->engine) fn(args..., ctx->engine);
}

}  // namespace zvout
