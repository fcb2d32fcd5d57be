// Drives an engine with a sequence of IMMD calls read from the input: any
// call order, any coordinates, matrices and dash patterns. Whatever the input,
// the engine must answer with statuses and never crash, leak or hang. Bit 31
// of the option word picks the command-stream engine (zvrastc) instead of the
// engine with host-side bands; it is driven through its own page routines and
// only through the entries it exports. With bit 30 as well its host never
// fails and keeps a transcript of every call, which the band code reader
// must accept. Built with the analyser (ZV_FUZZ_ANALYSER), bit 28 picks the
// analyser's engine build instead: the core painting at once into a page
// raster through its paint hooks, whose pixels outside the page window must
// stay white.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/palette.h"
#include "engine/stream/screens.h"
#include "engine/stream/stream_engine.h"
#ifdef ZV_FUZZ_ANALYSER
#include <memory>

#include "ui/analyser/engine_build.h"
#include "ui/analyser/page_raster.h"
#endif
#ifdef ZV_FUZZ_STREAMDUMP
#include <cstdio>
#include <string>

#include "tools/streamdump/paint.h"
#include "tools/streamdump/transcript.h"
#endif

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool ok = true;
  uint8_t Byte() {
    if (!n) {
      ok = false;
      return 0;
    }
    --n;
    return *p++;
  }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  // Small or huge, as the next byte says.
  int32_t Coord() {
    const uint8_t mode = Byte();
    if (mode & 0x80) return Int();
    return static_cast<int32_t>(Byte()) - 64 + (mode & 0x7F) * 2;
  }
};

// An image record of a random format, size and row length, with malloc'ed
// rows that hold what the record promises (rows of at most 256 KiB in all).
ImmdImageRecord RandomImage(Reader& r) {
  static const uint8_t kFormats[] = {1, 4, 104, 8, 108, 24, 124, 255, 254};
  const uint8_t sel = r.Byte();
  const uint8_t format = sel < 9 * 25 ? kFormats[sel % 9] : r.Byte();
  const uint8_t sizes = r.Byte();
  int32_t w = 1 + static_cast<int32_t>(r.Byte() % 40);
  int32_t h = 1 + static_cast<int32_t>(r.Byte() % 30);
  if (sizes & 0x80) w = r.Int();  // any width, also huge or negative
  if (sizes & 0x40) h = static_cast<int32_t>(r.Byte()) - 8;
  int64_t packed = w;
  switch (format) {
    case 1: packed = (static_cast<int64_t>(w) + 7) / 8; break;
    case 4: case 104: packed = (static_cast<int64_t>(w) + 1) / 2; break;
    case 24: case 124: packed = 4 * static_cast<int64_t>(w); break;
    case 254: packed = 2 * static_cast<int64_t>(w); break;
    default: break;
  }
  int64_t rowBytes = packed + static_cast<int64_t>(r.Byte() % 6) - 2;  // short rows included
  if (rowBytes > 0x7FFFFFFF || rowBytes < -0x7FFFFFFF) rowBytes = 1;
  int32_t rows = h > 0 ? h : 1;
  if (rowBytes > (1 << 18)) rowBytes = 1;  // a huge width: rows shorter than the format's
  if (rowBytes > 0 && rowBytes * rows > (1 << 18)) {
    rows = 1;
    if (h > 0) h = 1;
  }
  const size_t bytes = rowBytes > 0 ? static_cast<size_t>(rowBytes) * static_cast<size_t>(rows) : 16;
  auto* data = static_cast<uint8_t*>(std::malloc(bytes));
  const uint8_t fill = r.Byte();
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(fill + ((fill & 3) == 1 ? i * 7 : 0));
  return ImmdImageRecord{data, w, h, static_cast<int32_t>(rowBytes), format};
}

// A screen tile at the sizes the pattern headers can or cannot carry: one-
// bit widths whose widening passes 255 or 65,535, colour widths around 255,
// heights around 256 rows; packed rows from malloc.
ImmdImageRecord LimitTile(Reader& r) {
  static const uint8_t kFormats[] = {1, 8, 24, 124, 254};
  static const int32_t kWidths[] = {7, 9, 12, 64, 255, 256, 2047, 2049};
  static const int32_t kHeights[] = {1, 2, 3, 256, 257};
  const uint8_t format = kFormats[r.Byte() % 5];
  const int32_t w = kWidths[r.Byte() % 8];
  const int32_t h = w > 64 ? 1 + r.Byte() % 3 : kHeights[r.Byte() % 5];
  const int32_t rb = static_cast<int32_t>(format == 1 ? (w + 7) / 8 : format == 8 ? w : format == 254 ? 2 * w : 4 * w);
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * static_cast<size_t>(h)));
  const uint8_t fill = r.Byte();
  for (size_t i = 0; i < static_cast<size_t>(rb) * static_cast<size_t>(h); ++i)
    data[i] = static_cast<uint8_t>((fill & 1) ? fill : fill + i * 5);
  return ImmdImageRecord{data, w, h, rb, format};
}
// The host: fails every seventh call, or, when recording, fails none and
// writes the transcript form of the engine host's --calls file.
struct Host {
  int count = 0;
  bool record = false;
  std::vector<uint8_t> log;
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) log.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Record(uint16_t kind, uint16_t sub, const void* data, uint32_t length, bool note = false) {
    Put32(kind | (uint32_t{sub} << 16));
    Put32(length);
    Put32(data || note ? 1 : 0);
    if (data) log.insert(log.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  void Note(uint16_t code, std::initializer_list<int32_t> values) {
    if (!record) return;
    std::vector<uint8_t> b;
    for (int32_t v : values)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    Record(0xFFFF, code, b.data(), static_cast<uint32_t>(b.size()), true);
  }
};

int32_t Sink(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
  auto* h = static_cast<Host*>(user);
  if (h->record) {
    h->Record(kind, sub, data, length);
    return 0;
  }
  return ++h->count % 7 == 0 ? IMMD_HOST_FAILURE : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  Host host;
  ImmdInitInfo info{};
  info.callback = Sink;
  info.userData = &host;
  info.optionFlags = static_cast<uint32_t>(r.Int());
  info.outputMode = r.Byte() % 6;
  info.resolution = 600;
  ImmdPageGeometry g{static_cast<int32_t>(r.Byte()) + 1, static_cast<int32_t>(r.Byte()) + 1,
                     static_cast<int32_t>(r.Byte() % 80) + 1};
  const bool stream = (info.optionFlags & 0x80000000u) != 0;
  // Bit 29: a page over 32,767 pixels wide (the long-position kernels).
  if (stream && (info.optionFlags & 0x20000000u)) g.lastX = 39999;
#ifdef ZV_FUZZ_ANALYSER
  // The analyser's page: a raster larger than the page by the offsets and
  // a margin, the engine's allocations failing after a budget.
  const bool analyser = !stream && (info.optionFlags & 0x10000000u) != 0;
  zv::analyser::PageRaster raster;
  std::unique_ptr<zv::analyser::AnalyserEngine> page;
  int32_t originX = 0, originY = 0, rasterWidth = 0;
  if (analyser) {
    originX = r.Byte() % 24;
    originY = r.Byte() % 24;
    const uint8_t budget = r.Byte();
    rasterWidth = g.lastX + 1 + originX + 9;
    if (zv::analyser::CreatePageRaster(raster, rasterWidth, g.lastY + 1 + originY + 9, 0,
                                       zv::analyser::kDefaultPageBudget) != 0)
      return 0;
    raster.pageOriginX = originX;
    raster.pageOriginY = originY;
    raster.ResetPaintState();
    raster.paint32.patternColor = 0x102030;
    page = std::make_unique<zv::analyser::AnalyserEngine>();
    if (budget & 1) page->SetAllocationBudget(budget >> 1);
    if (page->Init(&raster, g.lastX + 1, g.lastY + 1, rasterWidth, 600) != IMMD_OK) return 0;
  }
  ImmdEngine* e = analyser ? page->engine()
                           : stream ? zvstream::StreamInit(&info, &g)
                                    : immd::CreateEngine(&info, &g, &zvband::kBandKernels, -1);
#else
  const bool analyser = false;
  ImmdEngine* e = stream ? zvstream::StreamInit(&info, &g) : immd::CreateEngine(&info, &g, &zvband::kBandKernels, -1);
#endif
  if (!e) return 0;
  host.record = stream && (info.optionFlags & 0x40000000u) != 0;
  if (host.record) {
    const uint8_t magic[8] = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
    host.log.insert(host.log.begin(), magic, magic + 8);
    host.Note(1, {g.lastX, g.lastY, g.bandHeight, static_cast<int32_t>(info.optionFlags), info.resolution});
  }
  using namespace immd;
  for (int steps = 0; r.ok && steps < 400; ++steps) {
    // Op bytes below 222 pick one of the first 37 calls; 222 to 245 the pen
    // settings and a whole stroke; the bytes above the image calls.
    const uint8_t op = r.Byte();
    const int call = op < 222 ? op % 37 : op < 246 ? 37 + (op - 222) % 6 : 43 + (op - 246);
    // The analyser's page lives as long as its engine: it has no page calls.
    if (analyser && call <= 3) continue;
    switch (call) {
      case 0: {
        const auto kind = static_cast<uint16_t>(r.Byte() % 12 | (r.Byte() & 0x80) << 8);
        const ImmdStatus st = stream ? zvstream::StreamNewPage(kind, e) : IMMDNewPage(kind, e);
        host.Note(2, {kind, st});
        break;
      }
      case 1:
        host.Note(5, {});
        host.Note(8, {stream ? zvstream::StreamClosePage(e) : IMMDClosePage(e)});
        break;
      case 2:
        host.Note(6, {});
        host.Note(8, {stream ? zvstream::StreamDisposePage(e) : IMMDDisposePage(e)});
        break;
      case 3: {
        const auto step = static_cast<int16_t>(static_cast<int8_t>(r.Byte()));
        host.Note(4, {step});
        host.Note(8, {stream ? zvstream::StreamNextBand(step, e) : IMMDNextBand(step, e)});
        break;
      }
      case 4: {
        int32_t m[6];
        for (int32_t& v : m) v = (r.Byte() & 1) ? r.Coord() : static_cast<int32_t>(r.Byte() % 3) - 1;
        IMMDSetMatrix(m, e);
        break;
      }
      case 5: {
        const int32_t bits = r.Int();
        float f;
        std::memcpy(&f, &bits, 4);
        IMMDSetScale(f, e);
        break;
      }
      case 6: IMMDRectPath(r.Coord(), r.Coord(), r.Coord(), r.Coord(), e); break;
      case 7: IMMDMoveTo(r.Coord(), r.Coord(), e); break;
      case 8: {
        std::vector<int32_t> pts(2 * (1 + r.Byte() % 12));
        for (int32_t& v : pts) v = r.Coord();
        IMMDLinesTo(pts.data(), static_cast<uint32_t>(pts.size() / 2), e);
        break;
      }
      case 9: {
        int32_t pts[6];
        for (int32_t& v : pts) v = r.Coord();
        IMMDBezier3To(pts, e);
        break;
      }
      case 10: {
        int32_t box[4];
        for (int32_t& v : box) v = r.Coord();
        IMMDEllipsePath(box, e);
        break;
      }
      case 11:
      case 12:
      case 13: {
        ImmdArcSpec a{r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord()};
        if (call == 11) IMMDArcTo(&a, e);
        else if (call == 12) IMMDFanPath(&a, e);
        else IMMDBowPath(&a, e);
        break;
      }
      case 14: IMMDFill(r.Byte() % 3, e); break;
      case 15: IMMDClip(r.Byte() % 3, r.Byte() % 3, e); break;
      case 16: IMMDPushClip(e); break;
      case 17: IMMDPopClip(e); break;
      case 18: IMMDClearClip(e); break;
      case 19: IMMDDotPaint(r.Coord(), r.Coord(), e); break;
      case 20: IMMDSetLogicalFunc(r.Byte(), e); break;
      case 21: {
        const uint32_t c = static_cast<uint32_t>(r.Int());
        IMMDSetColor(&c, static_cast<int16_t>(r.Byte() & 1), e);
        break;
      }
      case 22: {
        const uint16_t space = r.Byte() % 3;
        host.Note(3, {space, stream ? zvstream::StreamSelectSpace(space, e) : IMMDSelectSpace(space, e)});
        break;
      }
      case 23: IMMDPushGState(e); break;
      case 24: IMMDPopGState(e); break;
      case 25: {
        std::vector<int32_t> d(r.Byte() % 5);
        for (int32_t& v : d) v = r.Coord();
        IMMDSetLineDash(d.empty() ? nullptr : d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(r.Int()), e);
        break;
      }
      case 26: IMMDSealedPath(e); break;
      case 27: {
        int32_t pairs[4] = {r.Coord(), r.Coord(), r.Coord(), r.Coord()};
        IMMDScanLines(pairs, r.Coord(), 2, e);
        break;
      }
      case 28: IMMDRoundRectPath(r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), e); break;
      case 29: IMMDAlphaBlend(static_cast<int16_t>(r.Byte() % 3), e); break;
      case 30:
        if (!stream) IMMDSetReverseSide(e);
        break;
      case 31: IMMDClosePath(e); break;
      case 32: IMMDSetTranslation(r.Coord(), r.Coord(), e); break;
      case 33: IMMDStroke(e); break;
      case 34: {
        // Any count, also one that is not a multiple of three.
        const uint32_t count = r.Byte() % 10;
        std::vector<int32_t> pts(2 * static_cast<size_t>(count));
        for (int32_t& v : pts) v = r.Coord();
        IMMDGroupBezier3To(pts.empty() ? nullptr : pts.data(), count, e);
        break;
      }
      case 35: IMMDNewPath(e); break;
      case 36: {
        int16_t pts[8];
        IMMDMoveTo16(static_cast<int16_t>(r.Coord()), static_cast<int16_t>(r.Coord()), e);
        for (int16_t& v : pts) v = static_cast<int16_t>(r.Coord());
        const uint8_t which = r.Byte() % 4;
        if (which == 0) IMMDLinesTo16(pts, 4, e);
        else if (which == 1) IMMDBezier3To16(pts, e);
        else if (which == 2) IMMDGroupBezier3To16(pts, 3, e);
        else IMMDScanLines16(pts, static_cast<int32_t>(pts[0]), 4, e);
        break;
      }
      case 37: IMMDSetLineWidth(r.Coord(), e); break;
      case 38: IMMDSetLineCap(r.Byte() % 4, e); break;
      case 39: IMMDSetLineJoin(r.Byte() % 4, e); break;
      case 40: IMMDSetMiterLimit(r.Coord(), e); break;
      case 41: {
        // Dash pattern and offset of any size, also zero and negative lengths.
        std::vector<int32_t> d(r.Byte() % 9);
        for (int32_t& v : d) v = (r.Byte() & 1) ? r.Coord() : static_cast<int32_t>(r.Byte() % 16);
        IMMDSetLineDash(d.empty() ? nullptr : d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(r.Coord()), e);
        break;
      }
      case 42: {
        // A whole stroke: pen, then a polyline or curve, then the stroke.
        IMMDSetLineWidth(static_cast<int32_t>(r.Byte() % 40), e);
        IMMDSetLineCap(r.Byte() % 3, e);
        IMMDSetLineJoin(r.Byte() % 3, e);
        IMMDSetMiterLimit(static_cast<int32_t>(r.Byte() % 20), e);
        IMMDMoveTo(r.Coord(), r.Coord(), e);
        std::vector<int32_t> pts(2 * (1 + r.Byte() % 8));
        for (int32_t& v : pts) v = r.Coord();
        if (r.Byte() & 1) {
          IMMDLinesTo(pts.data(), static_cast<uint32_t>(pts.size() / 2), e);
        } else if (pts.size() >= 6) {
          IMMDBezier3To(pts.data(), e);
        }
        if (r.Byte() & 1) IMMDClosePath(e);
        IMMDStroke(e);
        break;
      }
      case 43: {  // an image: the engine takes the rows unless it refuses the record
        ImmdImageRecord img = RandomImage(r);
        const int32_t x = r.Coord();
        const int32_t y = r.Coord();
        // Sizes wrap as the caller's 32-bit arithmetic would.
        // Magnified 1, 2, 3 or 1.5 times (the printer-scaled spans).
        const int32_t w = (r.Byte() & 1) ? r.Coord() : int32_t(int64_t(img.width) * (2 + r.Byte() % 4) / 2);
        const int32_t h = (r.Byte() & 1) ? r.Coord() : int32_t(int64_t(img.height) * (2 + r.Byte() % 4) / 2);
        void* rows = img.data;
        if (stream) {
          // The record's pixels are cleared when the engine took them.
          zvstream::StreamPutImage(&img, x, y, w, h, e);
          if (img.data) std::free(rows);
        } else if (IMMDPutImage(&img, x, y, w, h, e) == IMMD_BAD_ARGUMENT) {
          std::free(rows);
        }
        break;
      }
      case 44: {
        ImmdImageRecord mask = RandomImage(r);
        const uint16_t own = r.Byte() % 3;
        void* rows = mask.data;
        const int32_t x = r.Coord();
        const int32_t y = r.Coord();
        if (stream) {
          zvstream::StreamPutImageMask(&mask, x, y, own, e);
          if (mask.data) std::free(rows);
          break;
        }
        const ImmdStatus st = IMMDPutImageMask(&mask, x, y, own, e);
        if (own != 1 || st == IMMD_BAD_ARGUMENT) std::free(rows);
        break;
      }
      case 45: {
        static const uint16_t kTypes[] = {2, 16, 256, 3};
        const uint16_t type = kTypes[r.Byte() % 4];
        // Exactly the entries the type names (a read past them is caught).
        std::vector<uint32_t> t(type == 3 ? 4 : type);
        const uint32_t seed = static_cast<uint32_t>(r.Byte());
        for (size_t i = 0; i < t.size(); ++i) t[i] = seed * 0x010101u + static_cast<uint32_t>(i);
        if (stream) zvstream::StreamSetImageTable(type, t.data(), 0, e);
        else IMMDSetImageTable(type, t.data(), 0, e);
        break;
      }
      case 46: {
        const uint8_t how = r.Byte();
        if (how & 1) {
          if (stream) zvstream::StreamSetScreen(nullptr, static_cast<int16_t>(r.Byte() & 1), e);
          else IMMDSetScreen(nullptr, static_cast<int16_t>(r.Byte() & 1), e);
          break;
        }
        ImmdImageRecord tile = (how & 2) ? LimitTile(r) : RandomImage(r);
        if (stream) zvstream::StreamSetScreen(&tile, static_cast<int16_t>(r.Byte() & 1), e);
        else IMMDSetScreen(&tile, static_cast<int16_t>(r.Byte() & 1), e);
        std::free(tile.data);
        break;
      }
      case 47: IMMDSetImageCacheInfo(static_cast<uint16_t>(r.Byte() % 40), e); break;
      case 48: {
        const int16_t w = static_cast<int16_t>((r.Byte() & 1) ? r.Int() : r.Byte() % 250);
        const int16_t h = static_cast<int16_t>((r.Byte() & 1) ? r.Int() : r.Byte() % 250);
        std::vector<uint8_t> bits(31 * 248);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 13);
        const auto slot = static_cast<uint16_t>(r.Byte() % 40);
        if (stream) zvstream::StreamSetImageCache(0, w, h, 0, bits.data(), slot, e);
        else IMMDSetImageCache(0, w, h, 0, bits.data(), slot, e);
        break;
      }
      case 49: {
        const int32_t x = r.Coord();
        const int32_t y = r.Coord();
        const auto slot = static_cast<uint16_t>(r.Byte() % 40);
        if (stream) zvstream::StreamPutImageCache(x, y, slot, e);
        else IMMDPutImageCache(x, y, slot, e);
        break;
      }
      case 50: {
        const auto slot = static_cast<uint16_t>(r.Byte() % 40);
        if (stream) zvstream::StreamClearImageCache(slot, e);
        else IMMDClearImageCache(slot, e);
        break;
      }
      case 51: {
        ImmdImageRecord a = RandomImage(r), b = RandomImage(r);
        IMMDPutImageWithMask(&a, &b, e);
        break;
      }
      case 52: {
        static const float kScales[] = {0.5f, 2.0f, 3.0f, 0.37f, -1.0f, 1.0f};
        const uint8_t b = r.Byte();
        if (b >= 6) {
          if (!stream) IMMDSetQuantization(e);
        } else {
          IMMDSetScale(kScales[b], e);
        }
        break;
      }
    }
  }
  host.Note(7, {});
#ifdef ZV_FUZZ_ANALYSER
  if (analyser) {
    // Nothing reaches outside the page window of the raster.
    for (int32_t y = 0; y < raster.rows; ++y)
      for (int32_t x = 0; x < raster.rowWords; ++x) {
        const bool inside = x >= originX && x <= originX + g.lastX && y >= originY && y <= originY + g.lastY;
        uint32_t v;
        std::memcpy(&v, raster.pixels.data() + (static_cast<size_t>(y) * raster.rowWords + x) * 4, 4);
        if (!inside && v != zv::analyser::kRasterWhite) std::abort();
      }
    page.reset();
    return 0;
  }
#endif
  host.Note(8, {stream ? zvstream::StreamEnd(e) : IMMDEnd(e)});
#ifdef ZV_FUZZ_STREAMDUMP
  if (host.record) {
    streamdump::Transcript t;
    std::string error;
    if (!streamdump::ReadTranscript(host.log.data(), host.log.size(), &t, &error) ||
        !streamdump::CheckTranscript(t, &error)) {
      std::fprintf(stderr, "band code reader refused the transcript: %s\n", error.c_str());
      // ZV_FUZZ_TRANSCRIPT=FILE keeps the refused transcript for zvstreamdump.
      if (const char* keep = std::getenv("ZV_FUZZ_TRANSCRIPT")) {
        if (FILE* f = std::fopen(keep, "wb")) {
          std::fwrite(host.log.data(), 1, host.log.size(), f);
          std::fclose(f);
        }
      }
      std::abort();
    }
    // The reader paints what it accepted (small pages: the fuzzer's time
    // goes to the engine); coded image data that does not decode is a fault
    // of the engine's coders. What the painter does not paint yet is no fault.
    if (int64_t{t.lastX} * t.lastY <= (int64_t{1} << 18) && t.pages.size() <= 8) {
      std::vector<streamdump::PageImage> pages;
      if (!streamdump::PaintPages(t, &pages, &error) && error.rfind("bad ", 0) == 0) {
        std::fprintf(stderr, "band code painter refused the transcript: %s\n", error.c_str());
        std::abort();
      }
    }
  }
#endif
  return 0;
}
