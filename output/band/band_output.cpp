/*
 * Takes the bands of a rendered page and passes them on in three ways: compressed plane by plane
 * to the output module, copied into a preview image of the whole page, or forwarded unchanged with
 * their geometry. FBandOut chooses the grey or colour path, and both build each plane in
 * ctx->work, a 128-byte header followed by the data, before Send hands it over. That buffer is
 * reused, so a plane must be sent before the next is compressed. Page flags, buffers and preview
 * position live in the DsplContext and carry over from band to band.
 */
#include "output/band/band_output.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "output/band/plane_compress.h"
#include "output/player/colour_band.h"
#include "output/player/output_module.h"
#include "output/player/trace.h"
#include "platform/base/memory.h"

namespace zvout {
namespace {

// Atomic because it can be replaced while bands are printed; ColourBand loads it once per band, so
// the pointer it tests is the one it calls.
std::atomic<ColourBandConverter> g_converter{&ConvertColourBand};

// Trace lines of the band path follow the trace word read at the job start.
void Trace(const DsplContext* ctx, const char* message) {
  if (PlayerTraceEnabled(ctx->traceMode)) PlayerTrace(message);
}

bool Handled(uint16_t kind) {
  return kind == kBandColour || kind == kBandClass2 || kind == kBandClass1 || kind == kBandClass0 ||
         kind == kBandMono;
}

// The plane depth of the page: 8 or 5 as the page start set it in the low
// bits of the page flags; an abort ORs 5 into them, which gives 5.
uint32_t PlaneDepth(const DsplContext* ctx) { return (ctx->pageSeq.pageFlags & 0xF) == 8 ? 8 : 5; }

int32_t Abort(DsplContext* ctx) {
  Trace(ctx, "AbortPage");
  // A depth of 8 becomes 8 | 5 = 13, which PlaneDepth no longer reads as 8. The flags are changed
  // before the callback runs, and the band fails whether or not a callback is set.
  ctx->pageSeq.pageFlags |= 0x0005;
  if (auto abortPage = reinterpret_cast<PFN_OmPageRecord>(ctx->om2110))
    abortPage(ctx->outputJob, ctx->pageSeq.pageBand);
  return kBandFail;
}

// One DataOut4 call: 1 accepted, otherwise the sink's answer (the page is
// aborted at -1000 and fails at any other negative result).
int32_t Send(DsplContext* ctx, uint16_t band, uint32_t size, uint32_t planeId, uint32_t compressed, bool* sent) {
  *sent = false;
  auto dataOut = reinterpret_cast<PFN_OmDataOut4>(ctx->om2002);
  if (!dataOut) return kBandFail;
  // The data is taken from ctx->work, and size counts the 128 header bytes. An answer of 0 is
  // accepted like a positive one. Callers go by sent, not by the returned value, to decide whether
  // to go on.
  const int32_t r = dataOut(ctx->outputJob, band, ctx->work, size, planeId, compressed);
  if (r == kOmAbortPage) return Abort(ctx);
  if (r < 0) return kBandFail;
  *sent = true;
  return 1;
}

// Fills in what all planes of a band share; the caller still has to set source, depth, level and
// noRaw. Data starts 128 bytes into work with planeSize as its limit, so work must hold at least
// planeSize + 128 bytes.
zv::out::BandCompressParams CommonParams(const DsplContext* ctx) {
  zv::out::BandCompressParams p;
  p.width = static_cast<int32_t>(ctx->rowBytes);
  p.rows = ctx->bandHeight;
  p.destination = ctx->work + 128;
  p.capacity = ctx->planeSize;
  p.header = ctx->work;
  p.headerSize = 128;
  p.workRows = ctx->work2;
  p.method = static_cast<int16_t>(ctx->compression);
  p.reversed = ctx->pageSeq.reverseSide;
  return p;
}

int32_t GreyBand(DsplContext* ctx, uint16_t band, const uint8_t* pixels, uint32_t length) {
  zv::out::BandCompressParams p = CommonParams(ctx);
  // The compressor reads a whole band: a shorter one (or none) is completed
  // with white paper (255: the grey plane holds the engine's grey levels,
  // 0 black) in the spare plane buffer rather than read past its end.
  if (pixels == nullptr || length < ctx->planeSize) {
    uint8_t* spare = ctx->plane[4];
    if (!spare) return kBandFail;
    const uint32_t have = pixels ? length : 0;
    if (have) std::memcpy(spare, pixels, have);
    // With a planeSize of 1000 and 600 bytes delivered, 600 are copied and the last 400 become
    // white.
    std::memset(spare + have, 255, ctx->planeSize - have);
    pixels = spare;
  }
  p.source = pixels;
  p.depth = PlaneDepth(ctx);
  p.level = 1000;
  p.noRaw = 0;
  Trace(ctx, "ZVCompBandPlaneGray START");
  const int32_t n = zv::out::ZVCompBandPlane(&p);
  Trace(ctx, "ZVCompBandPlaneGray END");
  // A result of 0 or less means no compressed data: the full plane size is sent and marked as
  // uncompressed. This relies on noRaw being 0, which lets the compressor leave the plane in work
  // as it is.
  const uint32_t size = n > 0 ? static_cast<uint32_t>(n) + 128 : ctx->planeSize + 128;
  Trace(ctx, "DataOut4 Gray");
  bool sent;
  const int32_t r = Send(ctx, band, size, 4, n > 0 ? 1 : 0, &sent);
  if (!sent) return r;
  Trace(ctx, "ZVDataOut END");
  return 1;
}

// Converts the band into planes, then sends the attribute plane under id 0, followed by the four
// ink planes. The first refused plane ends the band, and the rest are not sent.
int32_t ColourBand(DsplContext* ctx, uint16_t kind, uint16_t band, const uint8_t* pixels, uint32_t length) {
  // The converter overwrites the entry of each ink it uses. An entry still at -1 makes its plane
  // go out with size 0, so the sink gets a call for that plane too.
  int32_t ink[4] = {-1, -1, -1, -1};
  Trace(ctx, "ZVCMRGBtoCMYK START");
  const ColourBandConverter convert = g_converter.load();
  if (!convert || !pixels || !convert(ctx, kind, pixels, length, ink)) {
    // Without a conversion the page cannot be printed: it fails, never
    // counts as printed with planes missing.
    Trace(ctx, "ZVCMRGBtoCMYK failed");
    return kBandFail;
  }
  Trace(ctx, "ZVCMRGBtoCMYK END");
  zv::out::BandCompressParams p = CommonParams(ctx);
  p.source = ctx->plane[0];
  p.depth = 8;
  p.level = ctx->descriptors[4].id;
  // Here the compressor must not fall back to raw bytes, because the fallback below packs the
  // plane to one bit per pixel itself.
  p.noRaw = 1;
  Trace(ctx, "ZVCompBandPlane START");
  int32_t n = zv::out::ZVCompBandPlane(&p);
  Trace(ctx, "ZVCompBandPlane END");
  uint32_t size, compressed;
  if (n > 0) {
    size = static_cast<uint32_t>(n) + 128;
    compressed = 1;
  } else {
    Trace(ctx, "ZVNoCompXPlane START");
    // The packer has to turn the plane itself on a reverse side, since the compressor, which would
    // do it through p.reversed, gave no data.
    auto pack = ctx->pageSeq.reverseSide ? PackAttributePlaneReversed : PackAttributePlane;
    const int32_t packed = pack(ctx->plane[0], ctx->rowBytes, ctx->bandHeight, ctx->work + 128, ctx->planeSize,
                                ctx->work, 1);
    size = (packed > 0 ? static_cast<uint32_t>(packed) : 0) + 128;
    Trace(ctx, "ZVNoCompXPlane END");
    compressed = 0;
  }
  Trace(ctx, "DataOut4(X)");
  bool sent;
  int32_t r = Send(ctx, band, size, 0, compressed, &sent);
  if (!sent) return r;
  for (unsigned i = 0; i < 4; ++i) {
    const PlaneDescriptor& d = ctx->descriptors[i];
    size = 0;
    compressed = 0;
    if (ink[i] != -1 && d.plane) {
      // p still holds the attribute plane's settings, so each field that differs is set again.
      p.source = d.plane;
      p.depth = PlaneDepth(ctx);
      p.level = 1000;
      p.noRaw = 0;
      Trace(ctx, "ZVCompBandPlane START");
      n = zv::out::ZVCompBandPlane(&p);
      Trace(ctx, "ZVCompBandPlane END");
      size = n > 0 ? static_cast<uint32_t>(n) + 128 : ctx->planeSize + 128;
      compressed = n > 0 ? 1 : 0;
    }
    Trace(ctx, "DataOut4");
    r = Send(ctx, band, size, d.id, compressed, &sent);
    if (!sent) return r;
  }
  Trace(ctx, "ZVDataOut END");
  return 1;
}

void PutBigEndian16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int32_t Pack(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity, uint8_t* header,
             int32_t flag, bool reversed) {
  if (static_cast<uint64_t>(w) * n == 0 || w % 8 != 0 || !plane || !destination || !header || flag != 1) return -1;
  const uint32_t packed = w / 8;
  // Rows are padded to a multiple of 8 bytes: 4960 pixels pack to 620 bytes and take 624. The
  // capacity is checked for all rows before anything is written, so a buffer that is too small
  // stays untouched.
  const uint64_t padded = (static_cast<uint64_t>(packed) + 7) & ~static_cast<uint64_t>(7);
  if (capacity < n * padded) return -1;
  const size_t total = static_cast<size_t>(w) * n;
  size_t at = 0;
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t k = 0; k < packed; ++k) {
      uint8_t b = 0;
      for (uint32_t bit = 0; bit < 8; ++bit) {
        const size_t i = static_cast<size_t>(r) * w + k * 8 + bit;
        // Reading from the last pixel backwards turns the band by 180 degrees, both rows and
        // columns: with w 8 and n 2, the first output bit comes from plane[15].
        const uint8_t v = reversed ? plane[total - 1 - i] : plane[i];
        // Only the lowest bit of a pixel counts, and the first pixel lands in the highest bit:
        // 1,0,0,0,0,0,0,1 gives 0x81.
        b |= static_cast<uint8_t>((v & 1) << (7 - bit));
      }
      destination[at++] = b;
    }
    while ((at & 7) != 0 && at < capacity) destination[at++] = 0;
  }
  // The header holds each row's length without padding, so 620 is stored as 02 6C although the row
  // takes 624 bytes. It needs 2 * n bytes; the 128 that ColourBand provides are enough for 64
  // rows.
  for (uint32_t r = 0; r < n; ++r) PutBigEndian16(header + 2 * static_cast<size_t>(r), packed);
  return static_cast<int32_t>(at);
}

}  // namespace

// A band already being converted keeps the converter it loaded. After a null is stored, colour
// bands fail until another converter is set.
void SetColourBandConverter(ColourBandConverter converter) { g_converter.store(converter); }
ColourBandConverter GetColourBandConverter() { return g_converter.load(); }

int32_t PackAttributePlane(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                           uint8_t* header, int32_t flag) {
  return Pack(plane, w, n, destination, capacity, header, flag, false);
}

int32_t PackAttributePlaneReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination,
                                   uint32_t capacity, uint8_t* header, int32_t flag) {
  return Pack(plane, w, n, destination, capacity, header, flag, true);
}

int32_t FBandOut(DsplContext* ctx, uint16_t kind, uint16_t band, const void* pixels, uint32_t length) {
  if (!ctx) return 0;
  if (PlayerTraceEnabled(ctx->traceMode)) {
    char line[48];
    std::snprintf(line, sizeof line, "ZVDataOut START band-no:%d", band);
    PlayerTrace(line);
  }
  // Comes before the buffer check, so a kind that is not handled counts as done even when no
  // buffers exist.
  if (!Handled(kind)) {
    Trace(ctx, "ZVDataOut END");
    return 1;
  }
  if (!ctx->work || !ctx->work2 || ctx->planeSize == 0) return kBandFail;
  const auto* px = static_cast<const uint8_t*>(pixels);
  // The page flag decides between grey and colour, not the band's kind.
  if (!(ctx->pageSeq.pageFlags & kPageColour)) return GreyBand(ctx, band, px, length);
  return ColourBand(ctx, kind, band, px, length);
}

int32_t PreviewBandOut(DsplContext* ctx, uint16_t, uint16_t band, const void* pixels, uint32_t length) {
  if (!ctx || !pixels) return 1;
  BandOutputState& s = ctx->band;
  PageState& ps = ctx->pageSeq;
  const uint64_t height = ctx->bandHeight ? ctx->bandHeight : kBandHeight;
  uint64_t offset;
  if (!ps.previewImage) {
    // A new page image: the page end takes the last one over and frees it.
    s.previewStride = static_cast<uint32_t>(length / height);
    const uint64_t pageRows = ctx->engineH > 0 ? static_cast<uint64_t>(ctx->engineH) : 0;
    // Rounds up to whole bands, with one to spare if the page already fits exactly: at height 128,
    // 7016 rows become 7040 and 128 rows become 256. The stride comes from the first band, which
    // must therefore be a full one.
    const uint64_t size = (pageRows + height) / height * height * s.previewStride;
    // Far above any page (an A4 colour page at 600 dpi takes 140 MB): a size
    // past it comes from a broken geometry and is refused before allocating.
    constexpr uint64_t kMaxPreviewImage = uint64_t(1) << 33;
    void* image = size && size <= kMaxPreviewImage ? GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size)) : nullptr;
    if (!image) return kBandFail;  // the page fails rather than lose its bands
    // Bands that are skipped later keep this 0xFF fill.
    std::memset(image, 0xFF, size);
    ps.previewImage = image;
    s.previewSize = size;
    offset = height * band * s.previewStride;
  } else if (static_cast<int32_t>(s.previewLastBand) < static_cast<int32_t>(band) - 1) {
    // Bands were skipped: after band 2, band 5 is placed by its number, while band 3 simply
    // continues where band 2 ended. The signed comparison makes band 0 give -1 instead of a huge
    // value.
    offset = height * band * s.previewStride;
  } else {
    offset = s.previewOffset;
  }
  // A band that would pass the end of the image is left out without failing the page, and the
  // position stays where it was.
  if (offset + length > s.previewSize) return 1;
  const auto* src = static_cast<const uint8_t*>(pixels);
  uint8_t* dst = static_cast<uint8_t*>(ps.previewImage) + offset;
  if (ps.pageFlags & kPageColour) {
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
      // Swaps the first and third byte of each four-byte pixel and keeps the fourth.
      dst[i] = src[i + 2];
      dst[i + 1] = src[i + 1];
      dst[i + 2] = src[i];
      dst[i + 3] = src[i + 3];
    }
  } else {
    std::memcpy(dst, src, length);
  }
  s.previewOffset = offset + length;
  s.previewLastBand = band;
  return 1;
}

void ResetPreview(DsplContext* ctx) {
  if (!ctx) return;
  if (ctx->pageSeq.previewImage) GlobalFree(ctx->pageSeq.previewImage);
  // The null pointer is what makes the next PreviewBandOut start a new image, so it has to be
  // cleared together with the position.
  ctx->pageSeq.previewImage = nullptr;
  ctx->band = BandOutputState{};
}

int32_t MBandOut(DsplContext* ctx, uint16_t kind, uint16_t band, const void* pixels, uint32_t length,
                 const int32_t* box) {
  if (!ctx) return 0;
  auto forward = reinterpret_cast<PFN_OmBand>(ctx->om12);
  if (!forward) return kBandFail;
  const uint32_t height = ctx->bandHeight ? ctx->bandHeight : kBandHeight;
  const uint32_t margin = ctx->border;
  const uint32_t bandWidth = static_cast<uint32_t>(ctx->page.width) + 2 * margin;
  int32_t boxRecord[4];
  if (box) {
    boxRecord[0] = box[0];
    boxRecord[1] = box[1];
    // The given box includes its right and bottom edge, while the record ends one past them:
    // 0,0,99,63 becomes 0,0,100,64.
    boxRecord[2] = box[2] + 1;
    boxRecord[3] = box[3] + 1;
  } else {
    boxRecord[0] = 0;
    boxRecord[1] = 0;
    boxRecord[2] = static_cast<int32_t>(bandWidth);
    boxRecord[3] = static_cast<int32_t>(height);
  }
  // Four bytes per pixel, rounded up to a multiple of 8: a width of 101 gives 404 and a stride of
  // 408.
  const OmBandImage image{(bandWidth * 4 + 7) & ~7u, 0, pixels};
  // The band's place on the page, with the end row excluded: band 3 at height 64 covers rows 192
  // to 256.
  const uint32_t rows[4] = {0, band * height, bandWidth, (band + 1u) * height};
  const OmBandInfo info{band, kind, length, margin};
  const int32_t r = forward(ctx->outputJob, boxRecord, &image, 0, rows, &info);
  return r >= 0 ? 1 : kBandFail;
}

}  // namespace zvout
