// The sections of a page that are not band lists: clear-all, page header,
// the end marks of a raster last band and the image releases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/mono/packet_writer.h"

namespace zvmono {

uint16_t sendClearAll(CPacketWriter& w, uint16_t id);
uint16_t sendPageHeader(CPacketWriter& w, uint16_t id, uint16_t lastX);
uint16_t sendRasterEndMarks(CPacketWriter& w, uint16_t id);
// One release entry per id; nothing is sent for none. The whole section is
// sent after a host failure too; the first failure is returned.
uint16_t sendReleases(CPacketWriter& w, uint16_t id, const uint16_t* imageIds, size_t count);

}  // namespace zvmono
