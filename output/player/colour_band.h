// The band sink's colour conversion over a job's context: a 32-bit band of
// the engine's page width into the context's attribute plane (plane 0) and
// ink planes with the job's colour objects. The context's plane n holds the
// ink of plane id n (1 yellow, 2 magenta, 3 cyan, 4 black), so the ink flags,
// which come in descriptor order (yellow, magenta, cyan, black, or reversed),
// belong to the planes the descriptors send.
#pragma once

#include <cstdint>

namespace zvout {

struct DsplContext;

// The shape of the band output's colour converter: true when the band was
// converted (inkFlags: one per descriptor, -1 for a plane without ink).
bool ConvertColourBand(DsplContext* ctx, uint16_t kind, const uint8_t* pixels, uint32_t length,
                       int32_t inkFlags[4]);

}  // namespace zvout
