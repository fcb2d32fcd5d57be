// Kernel pairs of indexed images (formats 4, 8, 104 and 108). On 32-bit
// bands the indexes are sent as they are (Image 0x80, or 0x90 for the alpha
// forms, after the band selects the current shared palette); on 8-bit bands
// each index is mapped through the page's palette copy on the host (Image
// 0x20, or 0xD0 with the alpha byte).
//
// An indexed image is drawn only with a table to use: a shared palette
// chosen on 32-bit bands, a palette copy on 8-bit bands (IndexTableReady).
#pragma once

#include <cstdint>

#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/stream/index_rows.h"
#include "engine/stream/replicate_kernels.h"

namespace zvstream {

// Whether an indexed image can be drawn on the page now.
bool IndexTableReady(ImmdEngine* e);

// The table the mapped forms read (none on 32-bit bands).
IndexTable PageIndexTable(ImmdEngine* e);

// Free scaling, pages up to 32,767 pixels each way (16.16 positions, 28.4
// for sources over 32,767 pixels); rows coded on page kinds 0 and 1 only
// with the select-space option.
extern const immd::SpanSinks kIndexedImageKernels;
// Free scaling on larger pages (64-bit positions); the row kernel never
// codes.
extern const immd::SpanSinks kIndexedImageLongKernels;
// Integer scaling (the transform in the replication form); rows coded on
// page kinds 0 and 1 whatever the options.
extern const immd::SpanSinks kReplicateIndexedImageKernels;

// The replication members exposed for tests: rows x w output pixels of the
// form from state s (s.indexB and s.phaseB move on as for the other
// replication members).
void ReplicateIndexRows(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, int32_t orientation,
                        int form, const IndexTable& table, ReplicateState* s);

}  // namespace zvstream
