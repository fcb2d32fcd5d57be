// The page-language output module's exports as the players bind them by
// ordinal, and what the players rely on in their results.
#pragma once

#include <cstdint>

namespace zvout {

// 100: (kind, job record, INI path or null, 0, 0, output record or null) ->
// handle or value. Kinds 1 and 2 give a non-null handle; kind 10 the unit pair
// in the high and low words.
using PFN_OmCreate = intptr_t (*)(int32_t, const void*, const char*, intptr_t, intptr_t, void*);
// 101: (kind, handle) releases a kind-1 or kind-2 handle.
using PFN_OmRelease = void (*)(int32_t, intptr_t);
// 2210: (&job, kind-1, kind-2, output start record, PAPERORI copy, sub-folder)
// -> negative on failure. 10: the same without the output start record.
using PFN_OmStartJob = int32_t (*)(void**, intptr_t, intptr_t, const void*, const void*, const char*);
using PFN_OmStartJobM = int32_t (*)(void**, intptr_t, intptr_t, const void*, const char*);
// 2220: (job, 2, 256-byte colour block, 256, 0).
using PFN_OmColourBlock = void (*)(void*, int32_t, const void*, uint32_t, uint32_t);
// 2100 (page band record) and 2110 AbortPage (page band record).
using PFN_OmPageRecord = void (*)(void*, const void*);
// 11 page start, 13 page end: negative on failure.
using PFN_OmPage = int32_t (*)(void*, intptr_t);
// 2200: settings change (&job, kind-1, kind-2, job) -> negative on failure.
using PFN_OmSettings = int32_t (*)(void**, intptr_t, intptr_t, void*);
// 2002 DataOut4: (job, band, buffer, size, plane id, compressed) -> -1000
// aborts the page, other negatives fail the band.
using PFN_OmDataOut4 = int32_t (*)(void*, uint32_t, const void*, uint32_t, uint32_t, uint32_t);
// 12: (job, box, band image, 0, band rows, band info) -> negative fails the band.
using PFN_OmBand = int32_t (*)(void*, const int32_t*, const void*, intptr_t, const void*, const void*);
// 14: ends the output job.
using PFN_OmEndJob = void (*)(void*);

constexpr int32_t kOmAbortPage = -1000;

// Ordinals zvoutf binds, required first, 2220 optional.
inline constexpr uint32_t kOmOrdinalsF[] = {2210, 14, 11, 13, 2002, 2200, 2100, 2110};
inline constexpr uint32_t kOmOrdinalsM[] = {10, 14, 11, 13, 12};

}  // namespace zvout
