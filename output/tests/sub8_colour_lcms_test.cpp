// The band conversion against Little CMS evaluating the same LUT as a device
// link: every grid point and a million random colours agree within one step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/core/immd_api.h"
#include "output/player/colour_convert.h"
#include "output/tests/colour_fixture.h"
#include "output/tests/lcms_link.h"

namespace {

using namespace zvout;
using namespace colour_test;

struct Objects {
  ColorSetupParams p;
  ~Objects() { FreeColorTables(p.objects); }
};

// Converts `colours` (0x00BBGGRR) with object 0 through ZVCMRGBtoCMYK, one
// pixel per run, and through the link; returns the largest difference.
int LargestDifference(const ColorConversionObject& o, const std::vector<uint32_t>& colours) {
  constexpr uint32_t kWidth = 1000, kRows = 64;
  const uint32_t rowBytes = (kWidth + 7) & ~7u;
  ColorConversionRecord rec;
  rec.objects[0] = const_cast<ColorConversionObject*>(&o);
  cmsHTRANSFORM link = LinkTransform(o, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  EXPECT_NE(link, nullptr);
  std::vector<uint32_t> band(size_t(kWidth) * kRows);
  std::vector<uint8_t> planes[5];
  for (auto& p : planes) p.resize(size_t(rowBytes) * kRows);
  std::vector<uint8_t> theirs(band.size() * 4);
  int32_t flags[4];
  int worst = 0;
  for (size_t done = 0; done < colours.size(); done += band.size()) {
    const size_t count = std::min(band.size(), colours.size() - done);
    for (size_t i = 0; i < band.size(); ++i) band[i] = (colours[done + (i < count ? i : 0)] & 0xFFFFFF) | 0x02000000u;
    EXPECT_EQ(ZVCMRGBtoCMYK(kWidth, kRows, &rec, band.data(), uint32_t(band.size() * 4), planes[1].data(),
                            planes[2].data(), planes[3].data(), planes[4].data(), planes[0].data(), flags,
                            IMMD_BAND_32),
              0);
    // lcms reads R, G, B and the fourth byte as the extra channel.
    cmsDoTransform(link, band.data(), theirs.data(), cmsUInt32Number(band.size()));
    for (size_t i = 0; i < count; ++i) {
      const size_t at = (i / kWidth) * rowBytes + i % kWidth;
      for (int k = 0; k < 4; ++k) {
        const int d = std::abs(int(planes[1 + k][at]) - int(theirs[i * 4 + k]));
        if (d > worst) worst = d;
        if (d > 1) {
          ADD_FAILURE() << "colour " << std::hex << colours[done + i] << " ink " << k << std::dec << ": ours "
                        << int(planes[1 + k][at]) << ", link " << int(theirs[i * 4 + k]);
          cmsDeleteTransform(link);
          return worst;
        }
      }
    }
  }
  cmsDeleteTransform(link);
  return worst;
}

std::vector<uint32_t> GridPoints(int n) {
  auto input = [n](int j) { return j == 0 ? 0 : (n == 9 ? 32 : 16) * j - 1; };
  std::vector<uint32_t> c;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) c.push_back(uint32_t(input(r)) | uint32_t(input(g)) << 8 | uint32_t(input(b)) << 16);
  return c;
}

TEST(ColourLcms, GridPointsAndAMillionRandomColoursAgreeWithinOne) {
  std::mt19937 rng(8109);
  for (uint8_t grid : {17, 9}) {
    for (bool adjusted : {false, true}) {
      ColourDataSpec s = ClassSpec(grid);
      // A LUT with random values as well as the smooth one; white takes no
      // ink by rule, so its corner holds none.
      s.blocks[1] = LutBlock(grid, 0x40, [&](int, int r, int g, int b) {
        return r == grid - 1 && g == grid - 1 && b == grid - 1 ? uint8_t(0) : uint8_t(rng());
      });
      const Bytes t = ColourData(s);
      Objects o;
      o.p.colour = 1;
      o.p.gamma = adjusted ? 150 : 180;
      o.p.groups[0] = {{int16_t(adjusted ? 12 : 0), int16_t(adjusted ? -7 : 0), 0, 0, 0, 0}, 1, 2, 100};
      o.p.groups[1] = {{}, 2, 2, 100};
      o.p.groups[2] = {{}, 2, 3, 100};
      ASSERT_TRUE(BuildColorObjects(&o.p, t.data(), uint32_t(t.size())));
      for (int which : {0, 1}) {
        const ColorConversionObject& object = *o.p.objects[which];
        ASSERT_EQ(bool(object.adjust), adjusted);
        std::vector<uint32_t> colours = adjusted ? std::vector<uint32_t>{} : GridPoints(grid);
        const size_t random = which == 0 && !adjusted ? 1000000 : 100000;
        for (size_t i = 0; i < random; ++i) colours.push_back(rng() & 0xFFFFFF);
        // Object 1 is chosen by its class in the band: give it object 0's slot.
        const int worst = LargestDifference(object, colours);
        EXPECT_LE(worst, 1);
        std::printf("grid %d, %s, object %d: %zu colours, largest difference %d\n", grid,
                    adjusted ? "gamma 150 brightness 12 contrast -7" : "no adjustment", which, colours.size(),
                    worst);
      }
    }
  }
}

}  // namespace
