// The colour object's pipeline as a Little CMS device link: input curves that
// carry our grid inputs (0, 15, 31, .. 255 or 0, 31, 63, .. 255) onto the
// evenly spaced grid of a CLUT, the same LUT, identity output curves. An
// independent evaluation of the same table (tests and benchmark).
#pragma once

#include <lcms2.h>

#include <cmath>
#include <vector>

#include "output/player/colour_object.h"

namespace colour_test {

// Grid coordinate of input u (0 .. n - 1) by our cell and fraction rule.
inline double GridCoordinate(int n, int u) {
  const int span = n == 9 ? 32 : 16;
  return u < span ? double(u) / (span - 1) : double(u + 1) / span;
}

// RGBA 8-bit in, CMYK 8-bit out; flags as cmsCreateTransform takes them.
inline cmsHTRANSFORM LinkTransform(const zvout::ColorConversionObject& o, cmsUInt32Number flags) {
  const int n = o.GridSize();
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigCmykData);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 4);
  cmsToneCurve* in[3];
  for (int c = 0; c < 3; ++c) {
    cmsUInt16Number tab[256];
    for (int v = 0; v < 256; ++v) {
      const int u = o.adjust ? o.inputCurves[c][v] : v;
      tab[v] = cmsUInt16Number(std::lround(GridCoordinate(n, u) / (n - 1) * 65535.0));
    }
    in[c] = cmsBuildTabulatedToneCurve16(nullptr, 256, tab);
  }
  std::vector<cmsUInt16Number> table(size_t(n) * n * n * 4);
  for (int i = 0; i < n * n * n; ++i)
    for (int k = 0; k < 4; ++k) table[size_t(i) * 4 + k] = cmsUInt16Number(o.Table(k)[i] * 257);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, in));
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocCLut16bit(nullptr, n, 3, 4, table.data()));
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsWriteTag(link, cmsSigAToB0Tag, pipe);
  cmsHTRANSFORM x = cmsCreateTransform(link, TYPE_RGBA_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, flags);
  cmsPipelineFree(pipe);
  for (auto* c : in) cmsFreeToneCurve(c);
  cmsCloseProfile(link);
  return x;
}

}  // namespace colour_test
