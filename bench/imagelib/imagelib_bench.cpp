// DecodeJpeg on BMP files (24-bit and 8-bit palette, 1,600 x 1,200) against
// MagickCore reading the same bytes and exporting RGB rows.
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/tests/imgtest.h"

namespace {

using zvimg::test::Bytes;

constexpr int W = 1600, H = 1200;

// Any depth other than 24 yields the 8-bit palette file.
Bytes Make(int bits) {
  if (bits == 24) return zvimg::test::Bmp24(zvimg::test::Pattern(W, H, 1));
  // Rounds up to four bytes: 1,600 stays 1,600, while 1,601 would become 1,604.
  const int stride = (W + 3) / 4 * 4;
  Bytes px(size_t(stride) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px[size_t(y) * stride + x] = uint8_t(x * 3 + y);
  Bytes pal(1024);
  // 256 entries of four bytes; values wrap at 256, so i = 20 gives 260 - 256 = 4.
  for (int i = 0; i < 1024; ++i) pal[i] = uint8_t(i * 13);
  return zvimg::test::BmpFile(W, H, 8, px, 0, {}, pal);
}

// The file is built before timing starts. Each decode returns a new block, and freeing it is part
// of the measured time.
void Ours(benchmark::State& state) {
  const Bytes file = Make(int(state.range(0)));
  for (auto _ : state) {
    int32_t size = 0;
    void* p = DecodeJpeg(file.data(), int32_t(file.size()), &size);
    benchmark::DoNotOptimize(p);
    GlobalFree(p);
  }
  // Counts three output bytes per pixel at both depths, 5,760,000 a call, so the 8-bit speed
  // refers to RGB produced and not to file size.
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
}

void Magick(benchmark::State& state) {
  const Bytes file = Make(int(state.range(0)));
  MagickCoreGenesis(nullptr, MagickFalse);
  // Allocated once and reused, so the loop times reading and exporting without this buffer's
  // allocation.
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  for (auto _ : state) {
    ExceptionInfo* ex = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    std::strcpy(info->magick, "BMP");
    Image* img = BlobToImage(info, file.data(), file.size(), ex);
    if (img) ExportImagePixels(img, 0, 0, W, H, "RGB", CharPixel, rgb.data(), ex);
    benchmark::DoNotOptimize(rgb.data());
    if (img) DestroyImage(img);
    DestroyImageInfo(info);
    DestroyExceptionInfo(ex);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
}

// The argument is the bit depth handed to Make.
BENCHMARK(Ours)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Magick)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
