// The band sink's colour conversion over a job's context: a 32-bit band of
// the engine's page width into the context's attribute plane (plane 0) and
// ink planes (1 cyan, 2 magenta, 3 yellow, 4 black) with the job's colour
// objects, the ink flags in descriptor order.
#pragma once

#include <cstdint>

namespace zvout {

struct DsplContext;

// The shape of the band output's colour converter: true when the band was
// converted (inkFlags: one per descriptor, -1 for a plane without ink).
bool ConvertColourBand(DsplContext* ctx, uint16_t kind, const uint8_t* pixels, uint32_t length,
                       int32_t inkFlags[4]);

}  // namespace zvout
