// The page the stroke tests draw on: an engine with host-side 32-bit bands
// whose output is collected into one page of pixels, opened with an
// identity matrix (or the case's own first matrix, which fixes the page's
// orientation) and the logical function 0xF0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

namespace stroke_page {

// Every pixel of a page (white where nothing was painted).
struct Page {
  int width = 0, height = 0, band = 0;
  std::vector<uint32_t> px;
  Page() = default;
  Page(int w, int h, int b) : width(w), height(h), band(b), px(static_cast<size_t>(w) * h, 0x00FFFFFF) {}
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (px[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF;
  }
  // The painted pixels.
  int Count() const {
    int n = 0;
    for (uint32_t v : px) n += (v & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  // A digest of every pixel's colour (FNV-1a over the three bytes).
  uint64_t Digest() const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : px) {
      v &= 0xFFFFFF;
      for (int i = 0; i < 3; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
  }
  bool operator==(const Page& o) const {
    if (px.size() != o.px.size()) return false;
    for (size_t i = 0; i < px.size(); ++i)
      if ((px[i] & 0xFFFFFF) != (o.px[i] & 0xFFFFFF)) return false;
    return true;
  }
  // Rows y0 to y1 of columns x0 to x1: '#' painted, '.' not.
  std::string Rows(int x0, int y0, int x1, int y1) const {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) s += Ink(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

// The engine's output callback: each 32-bit band into the page.
inline int32_t Collect(uint16_t kind, uint16_t band, void* bits, uint32_t, void* user, int32_t*) {
  auto* page = static_cast<Page*>(user);
  if (kind != IMMD_BAND_32) return IMMD_HOST_FAILURE;
  const auto* px = static_cast<const uint32_t*>(bits);
  const int B = page->band, W = page->width;
  for (int r = 0; r < B && band * B + r < page->height; ++r)
    std::memcpy(&page->px[static_cast<size_t>(band * B + r) * W], px + static_cast<size_t>(r) * W, 4u * W);
  return 0;
}

inline constexpr int32_t kUnit[6] = {1, 0, 0, 1, 0, 0};

// An engine drawing into page (its size and band height), with a page open
// under the matrix first and the logical function 0xF0; null on failure.
inline ImmdEngine* OpenPage(Page* page, uint32_t options = 0, const int32_t* first = kUnit) {
  ImmdInitInfo info{};
  info.callback = Collect;
  info.userData = page;
  info.optionFlags = options;
  ImmdPageGeometry g{page->width - 1, page->height - 1, page->band};
  ImmdEngine* e = immd::CreateEngine(&info, &g, &zvband::kBandKernels);
  EXPECT_NE(e, nullptr);
  if (!e) return nullptr;
  EXPECT_EQ(immd::IMMDColorAttribute(0, 0, 0, e), 0);
  EXPECT_EQ(immd::IMMDNewPage(9, e), 0);
  EXPECT_EQ(immd::IMMDSetMatrix(first, e), 0);
  EXPECT_EQ(immd::IMMDSetLogicalFunc(0xF0, e), 0);
  return e;
}

}  // namespace stroke_page
