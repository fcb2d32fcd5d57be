// BitBlt of a 512x512 colour surface (a copy, and the AND and OR steps of a
// masked draw) against pixman compositing the same size with OP_SRC, and
// memcpy of the same bytes. After the benchmark table, the ratios of
// alternating rounds (medians of 21 rounds of 50 blits each side): BitBlt
// SRCCOPY against pixman's OP_SRC, and SRCAND, SRCPAINT and operations of
// pattern, source and destination against a plain loop over the words.
//   build/bench/bench/platform_gdi/zvbench_gdi
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/timing.h"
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

// The plain loop over the words: d = op(pattern, s, d) in 24 bits.
template <class Op>
void WordLoop(uint32_t* __restrict d, const uint32_t* __restrict s, size_t n, uint32_t pattern, Op op) {
#pragma GCC unroll 4
  for (size_t k = 0; k < n; ++k) d[k] = op(pattern, s[k], d[k]) & 0x00FFFFFFu;
}

// The ratios; false when a word loop's result differs from ours (the two did
// not do the same work).
bool PrintRatios() {
  Pair p;
  // A source of varied colours, in the surface and as the loops' words.
  std::vector<uint32_t> bits(kSide * kSide), a(kSide * kSide), b(kSide * kSide);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint32_t>(i * 2654435761u);
  HBITMAP varied = CreateBitmap(kSide, kSide, 1, 32, bits.data());
  HGDIOBJ oldSource = SelectObject(p.src, varied);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) a[static_cast<size_t>(y) * kSide + x] = GetPixel(p.src, x, y);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, a.data(), kSide * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, b.data(), kSide * 4);
  constexpr int kBlits = 50, kRounds = 21;
  const auto [copy, pixman] = zvbench::AlternateMedians(
      [&] {
        for (int i = 0; i < kBlits; ++i) BitBlt(p.dst, 0, 0, kSide, kSide, p.src, 0, 0, SRCCOPY);
      },
      [&] {
        for (int i = 0; i < kBlits; ++i)
          pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
      },
      kRounds);
  std::printf("BitBlt SRCCOPY %.3f ms, pixman OP_SRC %.3f ms: ratio ours/pixman %.2f\n", copy / kBlits,
              pixman / kBlits, copy / pixman);
  // The other operations against a plain loop over the words computing the
  // same expression on buffers of the same size and contents. The loop is
  // unrolled as ours is: rolled, the speed of so short a loop depends on where
  // its few instructions happen to lie (up to a third), which would make the
  // comparison a matter of code layout.
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  HGDIOBJ oldBrush = SelectObject(p.dst, brush);
  volatile uint32_t patternWord = RGB(10, 200, 30);
  const uint32_t pw = patternWord;
  bool same = true;
  auto compare = [&](const char* name, DWORD rop, auto op) {
    const auto [ours, loop] = zvbench::AlternateMedians(
        [&] {
          for (int i = 0; i < kBlits; ++i) BitBlt(p.dst, 0, 0, kSide, kSide, p.src, 0, 0, rop);
        },
        [&] {
          for (int i = 0; i < kBlits; ++i) {
            WordLoop(b.data(), a.data(), b.size(), pw, op);
            benchmark::DoNotOptimize(b.data());
          }
        },
        kRounds);
    std::printf("BitBlt %s %.3f ms, plain word loop %.3f ms: ratio ours/loop %.2f\n", name, ours / kBlits,
                loop / kBlits, ours / loop);
    // Both sides started from the same destination and ran as often: their
    // results must be the same.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (GetPixel(p.dst, x, y) != b[static_cast<size_t>(y) * kSide + x]) {
          std::fprintf(stderr, "BitBlt %s: the word loop's result differs from ours at (%d, %d)\n", name, x, y);
          same = false;
          return;
        }
  };
  compare("SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; });
  compare("SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; });
  compare("PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; });
  compare("SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; });
  compare("MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; });
  compare("0xB8 (P ^ (S & (D ^ P)))", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return p ^ (s & (d ^ p)); });
  compare("0xE2 (D ^ (S & (P ^ D)))", 0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return d ^ (s & (p ^ d)); });
  SelectObject(p.dst, oldBrush);
  DeleteObject(brush);
  SelectObject(p.src, oldSource);
  DeleteObject(varied);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return PrintRatios() ? 0 : 1;
}
