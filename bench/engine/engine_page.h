// The A4 600-dpi page of the cairo comparisons: the engine drawing it in
// 32-bit bands (an output callback keeping a check sum of every band and,
// when asked, counting its painted (not white) pixels; the engine made on a
// callback), cairo drawing it the same way, and the count over cairo's page.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>

#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

namespace zvbench {

struct CountedPage {
  uint64_t check = 0;
  bool count = false;  // count the painted pixels (not timed)
  uint64_t painted = 0;
  uint64_t hash = 0;  // of every pixel of the page while counting (FNV-1a over the bands' rows)
};

// Folds the pixels of one band's rows (fills::kWidth of each row) into h.
inline uint64_t HashBand(uint64_t h, const uint32_t* px, uint32_t len) {
  const uint32_t rowWords = ((fills::kWidth * 4 + 7) & ~7) / 4;
  if (h == 0) h = 1469598103934665603ull;
  for (uint32_t i = 0; i < len / 4; ++i)
    if (i % rowWords < static_cast<uint32_t>(fills::kWidth)) h = (h ^ (px[i] & 0xFFFFFF)) * 1099511628211ull;
  return h;
}

// The output callback over a CountedPage.
inline int32_t CountedOutput(uint16_t, uint16_t band, void* bits, uint32_t len, void* user, int32_t*) {
  auto* page = static_cast<CountedPage*>(user);
  const auto* px = static_cast<const uint32_t*>(bits);
  page->check += px[(band * 7919u) % (len / 4)] & 0xFFFFFF;
  if (page->count) {
    page->hash = HashBand(page->hash, px, len);
    const uint32_t rowWords = ((fills::kWidth * 4 + 7) & ~7) / 4;
    for (uint32_t i = 0; i < len / 4; ++i)
      if (i % rowWords < static_cast<uint32_t>(fills::kWidth) && (px[i] & 0xFFFFFF) != 0xFFFFFF) ++page->painted;
  }
  return 0;
}

// An engine drawing the page in bands of fills::kBand rows at 600 dpi and
// handing each band to output with user, black its colour attribute; null,
// with "<who>: no engine" on stderr, when it cannot be made.
inline ImmdEngine* CreatePageEngine(const char* who, ImmdHostCallback output, void* user) {
  ImmdInitInfo info{};
  info.callback = output;
  info.userData = user;
  info.resolution = 600;
  ImmdPageGeometry g{fills::kWidth - 1, fills::kHeight - 1, fills::kBand};
  ImmdEngine* e = immd::CreateEngine(&info, &g, &zvband::kBandKernels);
  if (!e) {
    std::fprintf(stderr, "%s: no engine\n", who);
    return nullptr;
  }
  immd::IMMDColorAttribute(0, 0, 0, e);
  return e;
}

// A cairo context on the page drawing as the engine does: no antialiasing,
// curves flattened to the engine's own flatness (not cairo's default tenth of
// a pixel, so that both sides do the same work), the page painted white, and
// device pixel (i, r) sampled at (i, r) as the engine samples it (cairo
// samples at the pixel centre). The operator is SOURCE.
inline cairo_t* CairoPageStart(cairo_surface_t* surf) {
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, fills::kFlatness);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_translate(cr, 0.5, 0.5);
  return cr;
}

// The painted (not white) pixels of a cairo RGB24 image of the page.
inline uint64_t CairoPainted(cairo_surface_t* surf) {
  uint64_t n = 0;
  const unsigned char* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < fills::kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < fills::kWidth; ++x) n += (row[x] & 0xFFFFFF) != 0xFFFFFF;
  }
  return n;
}

}  // namespace zvbench
