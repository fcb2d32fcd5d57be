// BitBlt of a 512x512 colour surface (a copy, and the AND and OR steps of a
// masked draw) against pixman compositing the same size with OP_SRC, and
// memcpy of the same bytes.
//   build/bench/bench/platform_gdi/zvbench_gdi
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int kSide = 512;

struct Pair {
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  HBITMAP b = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  Pair() {
    SelectObject(src, a);
    SelectObject(dst, b);
    RECT r{0, 0, kSide, kSide};
    HBRUSH br = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(src, &r, br);
    DeleteObject(br);
  }
  ~Pair() {
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(a);
    DeleteObject(b);
  }
};

void BM_BitBlt(benchmark::State& state, DWORD rop) {
  Pair p;
  for (auto _ : state) benchmark::DoNotOptimize(BitBlt(p.dst, 0, 0, kSide, kSide, p.src, 0, 0, rop));
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK_CAPTURE(BM_BitBlt, srccopy, SRCCOPY);
BENCHMARK_CAPTURE(BM_BitBlt, srcand, SRCAND);
BENCHMARK_CAPTURE(BM_BitBlt, srcpaint, SRCPAINT);

void BM_PixmanSrc(benchmark::State& state) {
  std::vector<uint32_t> a(kSide * kSide, 0x001E140A), b(kSide * kSide);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, a.data(), kSide * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, b.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::DoNotOptimize(b.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_PixmanSrc);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(kSide * kSide, 1), b(kSide * kSide);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
