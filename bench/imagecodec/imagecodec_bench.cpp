// Every image method on photograph, scan and line-art pictures the size of a
// 600 dpi A4 band (4,960 pixels wide; 224 rows at 1 and 8 bits, 64 rows at 24
// and 32 bits), side by side with a public library doing the same work:
// zlib (levels 1 and 6) and libpng for the lossless methods, libjpeg-turbo at
// the quality that reaches the same PSNR for 11, 21 and 22, and ImageMagick's
// RLE bitmap writer for 240. Each run reports MB/s of raw rows and the
// compression ratio; a closing table gives both as a ratio to the peer, and
// the lossy methods and libjpeg-turbo are timed again in alternated rounds.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "render/imagecodec/imagecodec.h"
#include "render/imagecodec/tests/pictures.h"

namespace {

using zvimgtest::Kind;
using zvimgtest::Picture;
using Bytes = std::vector<uint8_t>;

// A row takes 620 bytes at 1 bit, 4,960 at 8, 14,880 at 24 and 19,840 at 32, before any padding.
constexpr int32_t kWidth = 4960;

// Builds a picture on first request and keeps it until the process ends, so both sides of a
// comparison read the same bytes and generation happens once per kind and depth. Map nodes stay
// put when others are inserted, so references handed out earlier remain valid. There is no lock:
// calls must come from one thread.
const Picture& Get(Kind kind, int32_t bpp) {
  static std::map<std::pair<int, int>, Picture> cache;
  auto key = std::make_pair(int(kind), int(bpp));
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.emplace(key, zvimgtest::MakePicture(kind, kWidth, bpp >= 24 ? 64 : 224, bpp)).first;
  return it->second;
}

// Returns the compressed size; callers take 0 to mean nothing was produced. `out` keeps its full
// capacity and is not trimmed, so the returned size has to travel with it into Decode. The caller
// owns both buffers, so repeated timed calls reuse their memory.
size_t Ours(uint32_t code, const Picture& p, Bytes& out, Bytes& work) {
  ImageCompressRequest q;
  q.methodCode = code;
  q.width = p.width;
  q.height = p.height;
  // The height is negated here though q.height stays positive: by the Windows bitmap convention
  // that marks rows stored top first, the order in which the peers read p.rows too.
  q.source = {p.width, -p.height, p.bpp, p.rows.data()};
  work.resize(GetCompressedSizeBound(code, 0, 0, p.width, p.height, q.source));
  // Twice the raw size plus 4,096 leaves room for data that grows; 1,111,040 raw bytes give a
  // buffer of 2,226,176.
  out.resize(p.rows.size() * 2 + 4096);
  q.output = out.data();
  q.capacity = out.size();
  q.work = work.data();
  q.workSize = work.size();
  return CompressImageRows(q);
}

// `n` must be the size Ours returned, since data.size() is the larger buffer capacity. Rows come
// back at the picture's own stride, which lets Psnr compare them with the original directly.
Bytes Decode(uint32_t code, const Picture& p, const Bytes& data, size_t n) {
  Bytes out(p.rows.size());
  ImageDecodeRequest q;
  q.methodCode = code;
  q.width = p.width;
  q.height = p.height;
  q.bitsPerPixel = p.bpp;
  q.input = data.data();
  q.inputSize = n;
  q.output = out.data();
  q.outputSize = out.size();
  q.stride = p.stride;
  DecompressImageRows(q);
  return out;
}

// `n` goes into compress2 as the capacity and comes back as the compressed size. compressBound
// covers the worst case, so incompressible rows still fit. The rows are packed as one stream,
// padding included.
size_t Zlib(const Picture& p, int level, Bytes& out) {
  uLongf n = compressBound(uLong(p.rows.size()));
  out.resize(n);
  compress2(out.data(), &n, p.rows.data(), uLong(p.rows.size()), level);
  return n;
}

size_t Png(const Picture& p, Bytes& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The 0 returned then shows up as a ratio of 0.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  // Appends each chunk to `out`. Clearing the vector keeps its capacity, so later iterations
  // seldom reallocate. Memory output needs no flush callback.
  png_set_write_fn(png, &out, [](png_structp s, png_bytep d, png_size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(s));
    v->insert(v->end(), d, d + n);
  }, nullptr);
  // Colour pixels go in with their bytes as stored, without swapping channels: the colour type is
  // a label here and doesn't alter the bytes being compressed. Depth is per channel, hence 8 for
  // both 24 and 32 bits.
  const int type = p.bpp >= 24 ? (p.bpp == 32 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB) : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bpp >= 24 ? 8 : p.bpp, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(p.rows.data() + p.stride * size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

size_t Jpeg(const Picture& p, int quality, Bytes& out) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  // BGRX makes the encoder skip the fourth byte of 32-bit pixels.
  const int format = p.bpp == 8 ? TJPF_GRAY : p.bpp == 24 ? TJPF_BGR : TJPF_BGRX;
  // A null buffer with size 0 lets TurboJPEG allocate the output, which must go back through
  // tjFree. That allocation, the copy into `out` and the handle setup all count in the measured
  // time.
  tjCompress2(tj, p.rows.data(), p.width, int(p.stride), p.height, format, &buf, &n,
              p.bpp == 8 ? TJSAMP_GRAY : TJSAMP_420, quality, TJFLAG_FASTDCT);
  out.assign(buf, buf + n);
  tjFree(buf);
  tjDestroy(tj);
  return n;
}

// Decodes to the pixel layout and stride of the source so both can be compared byte for byte, over
// one channel for grey and three for colour.
double JpegPsnr(const Picture& p, const Bytes& jpg) {
  tjhandle tj = tjInitDecompress();
  Bytes px(p.rows.size());
  const int format = p.bpp == 8 ? TJPF_GRAY : p.bpp == 24 ? TJPF_BGR : TJPF_BGRX;
  tjDecompress2(tj, jpg.data(), jpg.size(), px.data(), p.width, int(p.stride), p.height, format, 0);
  tjDestroy(tj);
  return zvimgtest::Psnr(p, px, p.stride, p.bpp == 8 ? 1 : 3);
}

// The lowest quality whose PSNR reaches `target`.
int JpegQualityFor(const Picture& p, double target) {
  Bytes out;
  // Tries 10, 12, 14 and so on up to 98, so the first hit is the lowest even quality that
  // suffices: if 62 falls short and 64 reaches the target, 64 is returned. When none does, the
  // result is 100.
  for (int q = 10; q < 100; q += 2) {
    Jpeg(p, q, out);
    if (JpegPsnr(p, out) >= target) return q;
  }
  return 100;
}

size_t MagickRle(const Picture& p, Bytes& out) {
  ExceptionInfo* ex = AcquireExceptionInfo();
  ImageInfo* info = CloneImageInfo(nullptr);
  Image* img = AcquireImage(info);
  size_t n = 0;
  if (img && SetImageExtent(img, size_t(p.width), size_t(p.height)) == MagickTrue) {
    // Rows one by one (the picture's rows are padded).
    for (int32_t y = 0; y < p.height; ++y)
      ImportImagePixels(img, 0, y, size_t(p.width), 1, "I", CharPixel, p.rows.data() + p.stride * size_t(y));
    SetImageType(img, GrayscaleType);
    img->compression = RLECompression;
    // The output goes to memory, with no file name to tell the format, so the coder is named here.
    std::strcpy(info->magick, "BMP3");
    std::strcpy(img->magick, "BMP3");
    size_t len = 0;
    void* blob = ImageToBlob(info, img, &len, ex);
    if (blob) {
      out.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + len);
      // The blob belongs to the caller and comes from ImageMagick's allocator, so it is released
      // there once copied.
      RelinquishMagickMemory(blob);
      n = len;
    }
  }
  if (img) DestroyImage(img);
  DestroyImageInfo(info);
  DestroyExceptionInfo(ex);
  return n;
}

struct Result {
  double mbps = 0;
  double ratio = 0;
};
// Keyed by full benchmark name, the same strings g_pairs holds, which is how the closing table
// joins the two sides.
std::map<std::string, Result> g_results;

// Saves the counters of each run on its way to the console. A later run of the same name
// overwrites the earlier one. Speed is in decimal megabytes (1e6 bytes).
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      Result& res = g_results[r.benchmark_name()];
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) res.mbps = it->second.value / 1e6;
      auto rt = r.counters.find("ratio");
      if (rt != r.counters.end()) res.ratio = rt->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

const char* KindName(Kind k) { return k == Kind::Photo ? "photo" : k == Kind::Scan ? "scan" : "lineart"; }

// Holds names instead of figures because pairs are recorded at registration, before anything has
// run. One of our names can occur in several pairs, as with zlib1, zlib6 and png.
struct Pairing {
  std::string ours, peer;
};
std::vector<Pairing> g_pairs;

// A lossy method and libjpeg-turbo at the quality that matches its PSNR.
struct LossyPair {
  std::string name;
  Kind kind;
  int32_t bpp;
  uint32_t code;
  int quality;
  double psnr;
};
std::vector<LossyPair> g_lossy;

// Both sides of each lossy pair timed in alternated rounds (four calls a
// round), with the median and range of the rounds' ratios.
void AlternatedLossy() {
  std::printf("\nlossy methods against libjpeg-turbo at the matched PSNR, alternated rounds (peer time / ours):\n");
  for (const LossyPair& l : g_lossy) {
    const Picture& p = Get(l.kind, l.bpp);
    Bytes out, work, jpg;
    size_t n = 0, m = 0;
    // Our side goes first, so r.ours and r.theirs match the callbacks' order. Each callback makes
    // four calls, hence the division by 4 when printing.
    const zvbench::RoundRatios r = zvbench::AlternateRatios(
        [&] {
          for (int i = 0; i < 4; ++i) n = Ours(l.code, p, out, work);
        },
        [&] {
          for (int i = 0; i < 4; ++i) m = Jpeg(p, l.quality, jpg);
        },
        11);
    std::printf("  %-24s ours %7.2f ms (PSNR %.1f)  jpeg q%d %7.2f ms (PSNR %.1f)  ratio %.2f (%.2f-%.2f)%s\n",
                l.name.c_str(), r.ours / 4, l.psnr, l.quality, r.theirs / 4, JpegPsnr(p, jpg), r.median, r.low,
                r.high, n && m ? "" : "  (a side produced nothing)");
  }
}

// Registers our method and its peers. For a lossy method it also compresses and decodes right away
// to settle the peer's quality, so that work happens whatever benchmark filter is given.
void Register(Kind kind, int32_t bpp, uint32_t code, bool lossy) {
  const std::string base = std::string(KindName(kind)) + "/" + std::to_string(bpp) + "bit/";
  // The high 16 bits are the method and the low 15 a variant, named when nonzero: (20 << 16) | 3
  // would give "method20v3".
  const std::string ours = base + "method" + std::to_string(code >> 16) +
                           ((code & 0x7FFF) ? "v" + std::to_string(code & 0x7FFF) : "");
  benchmark::RegisterBenchmark(ours.c_str(), [=](benchmark::State& s) {
    const Picture& p = Get(kind, bpp);
    Bytes out, work;
    size_t n = 0;
    for (auto _ : s) n = Ours(code, p, out, work);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(p.rows.size()));
    s.counters["ratio"] = n ? double(p.rows.size()) / double(n) : 0;
    // Runs after the timed loop, so decoding doesn't count towards the speed.
    if (lossy && n) s.counters["psnr"] = zvimgtest::Psnr(p, Decode(code, p, out, n), p.stride, bpp == 8 ? 1 : 3);
  })->Unit(benchmark::kMillisecond);
  // Captures by reference because it is called before Register returns; the benchmark lambda
  // inside copies what it needs, as it runs later. Names carry the method number because the same
  // peer serves several methods and g_results needs distinct keys.
  auto peer = [&](const std::string& name, std::function<size_t(const Picture&, Bytes&)> f) {
    const std::string full = base + name;
    benchmark::RegisterBenchmark(full.c_str(), [=](benchmark::State& s) {
      const Picture& p = Get(kind, bpp);
      Bytes out;
      size_t n = 0;
      for (auto _ : s) n = f(p, out);
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(p.rows.size()));
      s.counters["ratio"] = n ? double(p.rows.size()) / double(n) : 0;
    })->Unit(benchmark::kMillisecond);
    g_pairs.push_back({ours, full});
  };
  const uint32_t method = code >> 16;
  if (lossy) {
    // The peer's quality is chosen once, from our PSNR on this picture.
    const Picture& p = Get(kind, bpp);
    Bytes out, work;
    const size_t n = Ours(code, p, out, work);
    const double psnr = zvimgtest::Psnr(p, Decode(code, p, out, n), p.stride, bpp == 8 ? 1 : 3);
    const int q = JpegQualityFor(p, psnr);
    g_lossy.push_back({ours, kind, bpp, code, q, psnr});
    peer("jpeg-q" + std::to_string(q) + "-for-method" + std::to_string(method), [q](const Picture& pp, Bytes& o) { return Jpeg(pp, q, o); });
  } else if (method == 240) {
    peer("magick-bmp-rle", MagickRle);
  } else {
    peer("zlib1-for-method" + std::to_string(method), [](const Picture& pp, Bytes& o) { return Zlib(pp, 1, o); });
    peer("zlib6-for-method" + std::to_string(method), [](const Picture& pp, Bytes& o) { return Zlib(pp, 6, o); });
    peer("png-for-method" + std::to_string(method), Png);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MagickCoreGenesis(argv[0], MagickFalse);
  for (Kind kind : {Kind::Photo, Kind::Scan, Kind::LineArt}) {
    for (uint32_t m : {3u, 4u, 5u}) Register(kind, 1, ImageMethodCode(m), false);
    for (uint32_t m : {5u, 10u, 240u, 241u}) Register(kind, 8, ImageMethodCode(m), false);
    Register(kind, 8, ImageMethodCode(11), true);
    for (uint32_t m : {20u, 30u}) Register(kind, 24, ImageMethodCode(m), false);
    Register(kind, 24, ImageMethodCode(21), true);
    Register(kind, 24, ImageMethodCode(22), true);
    Register(kind, 32, ImageMethodCode(242), false);
  }
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-44s %-40s %10s %10s %8s %8s %8s\n", "ours", "peer", "MB/s", "peer MB/s", "speed x", "ratio", "vs peer");
  for (const Pairing& pr : g_pairs) {
    auto a = g_results.find(pr.ours), b = g_results.find(pr.peer);
    // A benchmark filter can leave either side without a result; such pairs are skipped.
    if (a == g_results.end() || b == g_results.end()) continue;
    // Above 1, "speed x" means ours is faster and "vs peer" means ours is smaller.
    std::printf("%-44s %-40s %10.1f %10.1f %8.2f %8.2f %8.2f\n", pr.ours.c_str(), pr.peer.c_str(), a->second.mbps,
                b->second.mbps, b->second.mbps > 0 ? a->second.mbps / b->second.mbps : 0.0, a->second.ratio,
                b->second.ratio > 0 ? a->second.ratio / b->second.ratio : 0.0);
  }
  AlternatedLossy();
  benchmark::Shutdown();
  MagickCoreTerminus();
  return 0;
}
