/*
 * Builds page sections from four-byte entries and passes each section through the packet writer in
 * the order announce, write, flush. The announced length counts the entries plus the four checksum
 * bytes that the writer appends.
 */
#include "engine/mono/page_sections.h"

namespace zvmono {

namespace {
// Both arguments are evaluated first, so a write passed as b still runs after an earlier failure.
uint16_t firstOf(uint16_t a, uint16_t b) { return a ? a : b; }
}  // namespace

uint16_t sendClearAll(CPacketWriter& w, uint16_t id) {
  static const uint8_t b[4] = {0xAE, 0, 0, 0};
  uint16_t st = w.beginSection(8, id);
  st = firstOf(st, w.writeBytes(b, 4));
  return firstOf(st, w.flushBlock());
}

uint16_t sendPageHeader(CPacketWriter& w, uint16_t id, uint16_t lastX) {
  uint8_t b[4] = {0xF0, 0, static_cast<uint8_t>(lastX >> 8), static_cast<uint8_t>(lastX)};
  uint16_t st = w.beginSection(8, id);
  st = firstOf(st, w.writeBytes(b, 4));
  return firstOf(st, w.flushBlock());
}

uint16_t sendRasterEndMarks(CPacketWriter& w, uint16_t id) {
  static const uint8_t b[8] = {0xA8, 0, 0, 0, 0xA9, 0, 0, 0};
  uint16_t st = w.beginSection(12, id);
  st = firstOf(st, w.writeBytes(b, 8));
  return firstOf(st, w.flushBlock());
}

uint16_t sendReleases(CPacketWriter& w, uint16_t id, const uint16_t* imageIds, size_t count) {
  if (count == 0) return 0;
  uint16_t st = w.beginSection(static_cast<uint32_t>(count * 4 + 4), id);
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[4] = {0xAA, 0, static_cast<uint8_t>(imageIds[i] >> 8), static_cast<uint8_t>(imageIds[i])};
    // 512 entries fill a block exactly, so none is split, and a flush that fails in here has
    // already consumed its entry.
    st = firstOf(st, w.writeBytes(b, 4));
  }
  return firstOf(st, w.flushBlock());
}

}  // namespace zvmono
