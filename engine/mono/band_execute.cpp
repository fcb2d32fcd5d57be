// Executing band commands into the band raster: each shape goes through the
// painters once for every raster of the band, state commands change the
// rasters' paint state. Buffers stay with their commands.
#include <cstring>

#include "engine/coders/bit_run_decode.h"
#include "engine/coders/image_coder.h"
#include "engine/coders/plane_code.h"
#include "engine/core/rop.h"
#include "engine/mono/band_commands.h"
#include "engine/mono/band_list.h"

namespace zvmono {

// The list makes the raster and keeps it, so targets built later already start with it. Here the
// pointer is only cached for this target. Null means the copy could not be made, and callers must
// check it before painting.
BandRaster* ExecTarget::second() {
  if (!raster[1]) raster[1] = list->secondRaster();
  return raster[1];
}

namespace {

template <class F>
void EachRaster(ExecTarget& t, F&& f) {
  for (int i = 0; i < t.rasterCount(); ++i) f(*t.raster[i]);
}

// Paints a copy of each raster's paint state, with the source bit origin set
// for the call.
void PaintRows(BandRaster& r, const SourceRows& s, uint16_t sourceX, bool mask) {
  // The raster's paint state outlives the command, so the offset is put back afterwards. Otherwise
  // the next command would start reading its source at this one's bit.
  const uint16_t saved = r.sourceBitOffset;
  r.sourceBitOffset = sourceX;
  if (mask) paintMaskRows(r, s);
  else paintSourceRows(r, s);
  r.sourceBitOffset = saved;
}

}  // namespace

uint16_t CSetRopCommand::execute(ExecTarget& t) {
  EachRaster(t, [&](BandRaster& r) { r.rop = immd::ropTable8[code]; });
  return 0;
}

// Looks the pattern up before touching a raster, so an unknown id returns 0xFF02 with the current
// tiles unchanged.
uint16_t CTileSelectCommand::execute(ExecTarget& t) {
  const bool two = op == kOpFillTile2 || op == kOpImageTile2;
  TileLookup found{};
  if (!t.env || !t.env->findPattern(id, two, &found)) return 0xFF02;
  auto tileOf = [&](const uint8_t* bits) {
    // The tile is given the pointer to the pattern's bits, not a copy made here. Width is turned
    // from pixels into row bytes: a 32 pixel wide pattern gives 4.
    return RasterTile{bits, phase, found.height, static_cast<uint16_t>(found.width / 8)};
  };
  auto slot = [&](BandRaster& r) -> RasterTile& {
    switch (op) {
      case kOpBackgroundTile: return r.backgroundTile;
      case kOpImageTile:
      case kOpImageTile2: return r.imageTile;
      default: return r.fillTile;
    }
  };
  if (!two) {
    EachRaster(t, [&](BandRaster& r) { slot(r) = tileOf(found.bits); });
    return 0;
  }
  // The second raster is fetched before either slot is written, so running out of memory cannot
  // leave the two rasters with tiles from different selections.
  BandRaster* second = t.second();
  if (!second) return 0xFF01;
  slot(*t.raster[0]) = tileOf(found.bits);
  slot(*second) = tileOf(found.bits2);
  return 0;
}

uint16_t CSetOpacityCommand::execute(ExecTarget& t) {
  EachRaster(t, [&](BandRaster& r) {
    // Selector 1 sets the fill's opacity and every other selector the source's. Any nonzero value
    // becomes 1.
    if (selector == 1) r.fillOpaque = value ? 1 : 0;
    else r.sourceOpaque = value ? 1 : 0;
  });
  return 0;
}

// Only marks the image in the environment and paints nothing. Without an environment it still
// reports success.
uint16_t CReleaseImageCommand::execute(ExecTarget& t) {
  if (t.env) t.env->markReleasePending(id);
  return 0;
}

uint16_t CPlaceBitmapCommand::execute(ExecTarget& t) {
  // Both row bounds are inclusive: rows 3 to 10 make 8 rows.
  const int32_t rows = lastRow - firstRow + 1;
  const uint8_t* src = data;
  uint8_t* decoded = nullptr;
  if (coding == 3) {
    decoded = static_cast<uint8_t*>(t.heap->Alloc(static_cast<size_t>(rows) * rowBytes));
    if (!decoded) return 0xFF01;
    // The stored length includes its own 4 bytes. A length of 104 means 100 bytes of code starting
    // at data + 4.
    const uint32_t total = zvstream::codedLength(data);
    zvstream::decodeBitRunRows(x1 - x0 + 1, rows, rowBytes, data + 4, total - 4, decoded);
    src = decoded;
  }
  const SourceRows s{src, rowBytes, firstRow, lastRow, x0, x1};
  EachRaster(t, [&](BandRaster& r) { PaintRows(r, s, sourceX, true); });
  // All rasters have been painted from the decoded rows by now. For raw rows decoded is still
  // null, and data stays with its owner.
  t.heap->Free(decoded);
  t.painted = true;
  return 0;
}

namespace {

// The rows of one image plane, decoded when coded (into a buffer of the
// plane's raw size, freed by the caller).
uint16_t PlaneRows(ExecTarget& t, const uint8_t* data, bool coded, int32_t rows, int32_t rowBytes,
                   const uint8_t** out, uint8_t** decoded) {
  *decoded = nullptr;
  *out = data;
  if (!coded) return 0;
  *decoded = static_cast<uint8_t*>(t.heap->Alloc(static_cast<size_t>(rows + 1) * rowBytes));
  // Nothing is held on this path, so callers return the status without freeing anything.
  if (!*decoded) return 0xFF01;
  const uint32_t total = zvstream::codedLength(data);
  // Plane code covers whole rows, so the width is rowBytes * 8 bits, unlike the bitmap command,
  // which decodes only the placement's width.
  zvstream::decodePlane(data + 4, total - 4, rowBytes * 8, rows, *decoded);
  *out = *decoded;
  return 0;
}

}  // namespace

uint16_t CPlaceImagePlaneCommand::execute(ExecTarget& t) {
  const int32_t rows = lastRow - firstRow + 1;
  const uint8_t* src;
  uint8_t* decoded;
  if (uint16_t st = PlaneRows(t, data, coding == 8, rows, rowBytes, &src, &decoded)) return st;
  const SourceRows s{src, rowBytes, firstRow, lastRow, x0, x1};
  // Planes are painted as source rows starting at bit 0, whereas bitmaps go through the mask
  // painter with their own bit origin.
  EachRaster(t, [&](BandRaster& r) { PaintRows(r, s, 0, false); });
  t.heap->Free(decoded);
  t.painted = true;
  return 0;
}

uint16_t CPlaceImagePlanes2Command::execute(ExecTarget& t) {
  // Must come before the loop: it fills t.raster[1], which the second pass dereferences.
  BandRaster* second = t.second();
  if (!second) return 0xFF01;
  const int32_t rows = lastRow - firstRow + 1;
  for (int p = 0; p < 2; ++p) {
    const uint8_t* src;
    uint8_t* decoded;
    // Each plane has its own coding bit, 0x80 for the first and 0x08 for the second, so one may be
    // coded while the other is raw.
    const bool coded = codings & (p == 0 ? 0x80 : 0x08);
    if (uint16_t st = PlaneRows(t, planes[p], coded, rows, rowBytes, &src, &decoded)) return st;
    const SourceRows s{src, rowBytes, firstRow, lastRow, x0, x1};
    PaintRows(*t.raster[p], s, 0, false);
    t.heap->Free(decoded);
  }
  t.painted = true;
  return 0;
}

uint16_t CSpansCommand::execute(ExecTarget& t) {
  SpanSetEntry e[64];
  const uint16_t n = count;
  for (uint16_t done = 0; done < n;) {
    // Entries are converted in batches that fit the stack array: 150 spans go out as 64, 64 and
    // 22.
    const uint16_t k = static_cast<uint16_t>(n - done < 64 ? n - done : 64);
    for (uint16_t i = 0; i < k; ++i) {
      const auto s = entry<SpanEntry>(done + i);
      e[i] = SpanSetEntry{s.x0, s.x1, s.row};
    }
    EachRaster(t, [&](BandRaster& r) { paintSpanSet(r, SpanSet{k, e}); });
    done = static_cast<uint16_t>(done + k);
  }
  t.painted = true;
  return 0;
}

uint16_t CRectsCommand::execute(ExecTarget& t) {
  for (uint16_t i = 0; i < count; ++i) {
    const auto s = entry<RectEntry>(i);
    const RectSetEntry e{s.x0, s.x1, s.first, s.last};
    EachRaster(t, [&](BandRaster& r) { paintRectSet(r, RectSet{1, &e}); });
  }
  t.painted = true;
  return 0;
}

uint16_t CColumnRunsCommand::execute(ExecTarget& t) {
  ColumnRun e[128];
  for (uint16_t done = 0; done < count;) {
    // The batch size also has to fit the 8 bit count of ColumnRunList, so it must not grow past
    // 255.
    const uint16_t k = static_cast<uint16_t>(count - done < 128 ? count - done : 128);
    for (uint16_t i = 0; i < k; ++i) {
      const auto s = entry<ColumnRunEntry>(done + i);
      e[i] = ColumnRun{s.first, s.length, s.x};
    }
    EachRaster(t, [&](BandRaster& r) { paintColumnRuns(r, ColumnRunList{static_cast<uint8_t>(k), e}); });
    done = static_cast<uint16_t>(done + k);
  }
  t.painted = true;
  return 0;
}

uint16_t CRowRunsCommand::execute(ExecTarget& t) {
  // The runs are painted in place through a cast. The assertion covers the size only, so the
  // fields of both entry types must also keep the same order and types.
  static_assert(sizeof(RowRunEntry) == sizeof(RunListEntry));
  const auto* runs = reinterpret_cast<const RunListEntry*>(array);
  EachRaster(t, [&](BandRaster& r) { paintRunList(r, RunList{runs, count, first}); });
  t.painted = true;
  return 0;
}

uint16_t CRectCommand::execute(ExecTarget& t) {
  EachRaster(t, [&](BandRaster& r) { paintRectangle(r, PaintRect{x0, x1, first, last}); });
  t.painted = true;
  return 0;
}

uint16_t CBandRectCommand::execute(ExecTarget& t) {
  // The command stores a width instead of a right edge: x0 100 with width 50 ends at column 149.
  // The rows are always the whole band.
  const PaintRect p{x0, static_cast<uint16_t>(x0 + width - 1), 0, static_cast<uint8_t>(t.bandHeight - 1)};
  EachRaster(t, [&](BandRaster& r) { paintRectangle(r, p); });
  t.painted = true;
  return 0;
}

uint16_t CPlaceCachedImageCommand::execute(ExecTarget& t) {
  ImageLookup img{};
  if (!t.env || !t.env->findImage(imageId, false, &img)) return 0xFF02;
  return paintCachedImage(t, img, firstRow, lastRow, x0, x1, sourceRow, sourceX);
}

// Shared by the listed command and by addCachedImageCommand, which calls it directly once the band
// is a raster.
uint16_t paintCachedImage(ExecTarget& t, const ImageLookup& img, uint8_t firstRow, uint8_t lastRow, uint16_t x0,
                          uint16_t x1, uint8_t sourceRow, uint16_t sourceX) {
  // Rows are padded to whole bytes, and the column check below allows the padding bits. A 20 pixel
  // wide image has 3 row bytes, so the last source bit may be 23: a 20 column placement fits at
  // sourceX 4 and is refused at 5.
  const int32_t rowLen = (img.width + 7) / 8;
  const int32_t rows = lastRow - firstRow + 1;
  // The engine places only what the image holds; anything else is refused
  // rather than read past the image.
  if (sourceRow + rows > img.height || sourceX + (x1 - x0) >= rowLen * 8) return 0xFF02;
  const uint8_t* bits = img.data;
  uint8_t* decoded = nullptr;
  if (img.coding == 3) {
    decoded = static_cast<uint8_t*>(t.heap->Alloc(static_cast<size_t>(img.height) * rowLen));
    if (!decoded) return 0xFF01;
    // The whole image is decoded even when only a few rows are placed; sourceRow is applied to the
    // result afterwards.
    zvstream::decodeBitRunImage(img.width, img.height, img.data + 4, img.size - 4, decoded);
    bits = decoded;
  }
  // Skips the rows above the placement: sourceRow 2 with 3 byte rows starts 6 bytes in.
  const SourceRows s{bits + static_cast<size_t>(sourceRow) * rowLen, static_cast<uint16_t>(rowLen), firstRow,
                     lastRow, x0, x1};
  EachRaster(t, [&](BandRaster& r) { PaintRows(r, s, sourceX, true); });
  t.heap->Free(decoded);
  t.painted = true;
  return 0;
}

}  // namespace zvmono
