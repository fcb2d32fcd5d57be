// ZVCMRGBtoCMYK against cmsDoTransform of Little CMS with the equivalent
// device link, on the bands of an A4 page at 600 dpi (4,961 x 7,016 pixels,
// 110 bands of 64 rows): a page of photographs (smooth gradients with noise,
// few equal neighbours) and a page of flat graphics (large areas of a few
// colours, long runs, rows equal to the row above). Both sides convert the
// same band words (ours with the engine's run marks, lcms reading the fourth
// byte as an extra channel, its one-pixel cache on as a user would run it);
// medians of alternating rounds in Mpixel/s, and the median and range of the
// rounds' ratios.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/immd_api.h"
#include "output/player/colour_convert.h"
#include "output/tests/colour_fixture.h"
#include "output/tests/lcms_link.h"

namespace {

using namespace colour_test;

constexpr uint32_t kWidth = 4961, kRows = 64, kBands = 110, kDistinct = 8;
constexpr uint32_t kStride = (kWidth + 1) & ~1u, kRowBytes = (kWidth + 7) & ~7u;

// The engine's run marks over a row of plain pixels.
void TagRow(uint32_t* row) {
  for (uint32_t x = 0; x < kWidth;) {
    uint32_t n = 1;
    while (x + n < kWidth && row[x + n] == row[x]) ++n;
    if (n <= 3) row[x] |= (n * 2) << 24;
    else {
      row[x] |= 0x10u << 24;
      row[x + 1] = n;
    }
    x += n;
  }
}

std::vector<uint32_t> PhotoBand(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> b(size_t(kStride) * kRows, 0xFFFFFF);
  for (uint32_t y = 0; y < kRows; ++y) {
    uint32_t* row = b.data() + size_t(y) * kStride;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int n = int(rng() % 9) - 4;
      auto ch = [&](int v) { return uint32_t(std::clamp(v + n, 0, 254)); };
      row[x] = ch(int((x * 255) / kWidth)) | ch(int(((y + seed * 64) * 3) % 255)) << 8 |
               ch(int(((x + y) * 7 / 40) % 255)) << 16;
    }
    TagRow(row);
  }
  return b;
}

std::vector<uint32_t> FlatBand(uint32_t seed) {
  std::vector<uint32_t> b(size_t(kStride) * kRows, 0xFFFFFF);
  const uint32_t colours[] = {0x2040C0, 0xFFFFFF, 0x00A0FF, 0x303030, 0xE0E0E0, 0x10C040};
  for (uint32_t y = 0; y < kRows; ++y) {
    uint32_t* row = b.data() + size_t(y) * kStride;
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t block = (x / 600 + (y + seed * 64) / 200) % 6;
      // A ruled line every 150 pixels.
      row[x] = x % 150 == 0 ? 0x000000 : colours[block];
    }
    TagRow(row);
  }
  return b;
}

struct Side {
  double ours = 0, theirs = 0;
};

Side Run(const char* name, const std::vector<std::vector<uint32_t>>& bands, zvout::ColorConversionRecord& rec,
         cmsHTRANSFORM link, int rounds) {
  std::vector<uint8_t> planes(size_t(kRowBytes) * kRows * 5);
  uint8_t* p[5];
  for (int i = 0; i < 5; ++i) p[i] = planes.data() + size_t(i) * kRowBytes * kRows;
  std::vector<uint8_t> out(size_t(kStride) * kRows * 4);
  int32_t ink[4];
  auto ours = [&] {
    for (uint32_t k = 0; k < kBands; ++k) {
      const auto& band = bands[k % bands.size()];
      zvout::ZVCMRGBtoCMYK(kWidth, kRows, &rec, band.data(), uint32_t(band.size() * 4), p[1], p[2], p[3], p[4], p[0],
                           ink, IMMD_BAND_32);
    }
  };
  auto theirs = [&] {
    for (uint32_t k = 0; k < kBands; ++k) {
      const auto& band = bands[k % bands.size()];
      cmsDoTransform(link, band.data(), out.data(), cmsUInt32Number(band.size()));
    }
  };
  const zvbench::RoundRatios r = zvbench::AlternateRatios(ours, theirs, rounds);
  const double mpix = double(kWidth) * kRows * kBands / 1e6;
  std::printf("%-28s ours %8.1f Mpixel/s   lcms2 %8.1f Mpixel/s   lcms2 time / ours %.2f (%.2f-%.2f)\n", name,
              mpix / (r.ours / 1000), mpix / (r.theirs / 1000), r.median, r.low, r.high);
  return {r.ours, r.theirs};
}

}  // namespace

// Argument: the number of alternating rounds (5 by default).
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ColourDataSpec spec = ClassSpec(17);
  const Bytes t = ColourData(spec);
  zvout::ColorSetupParams params;
  params.colour = 1;
  params.groups[0] = {{}, 1, 2, 100};
  params.groups[1] = {{}, 2, 2, 100};
  params.groups[2] = {{}, 2, 3, 100};
  if (!zvout::BuildColorObjects(&params, t.data(), uint32_t(t.size()))) return 1;
  zvout::ColorConversionRecord rec;
  for (int i = 0; i < 4; ++i) rec.objects[i] = params.objects[i];
  std::vector<std::vector<uint32_t>> photo, flat;
  for (uint32_t s = 0; s < kDistinct; ++s) {
    photo.push_back(PhotoBand(s));
    flat.push_back(FlatBand(s));
  }
  std::printf("A4 at 600 dpi, %u bands of %u x %u pixels, grid 17\n", kBands, kWidth, kRows);
  for (auto [label, flags] : {std::pair<const char*, cmsUInt32Number>{"optimised link", 0},
                              {"link without optimisation", cmsFLAGS_NOOPTIMIZE}}) {
    // The transform's cache of the last pixel on, as a user runs it.
    cmsHTRANSFORM link = LinkTransform(*params.objects[0], flags);
    std::printf("lcms2: %s\n", label);
    Run("  photographs", photo, rec, link, rounds);
    Run("  flat graphics", flat, rec, link, rounds);
    cmsDeleteTransform(link);
  }
  zvout::FreeColorTables(params.objects);
  return 0;
}
