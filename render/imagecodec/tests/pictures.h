// Test pictures shared by the image-method tests: a photograph-like picture
// (smooth shading, texture and noise), a scan-like line drawing and flat line
// art, made at any depth as top-down rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvimgtest {

enum class Kind { Photo, Scan, LineArt };

struct Picture {
  std::string name;
  int32_t width = 0, height = 0, bpp = 0;
  size_t stride = 0;
  std::vector<uint8_t> rows;  // top-down
};

Picture MakePicture(Kind kind, int32_t width, int32_t height, int32_t bpp);
std::vector<Picture> PictureSet(int32_t width, int32_t height, int32_t bpp);

// The same rows stored bottom-up (last row first in memory).
std::vector<uint8_t> BottomUp(const Picture& p);

// Peak signal-to-noise ratio over the first `channels` bytes of every pixel
// (whole-byte depths).
double Psnr(const Picture& p, const std::vector<uint8_t>& decoded, size_t stride, int channels);

}  // namespace zvimgtest
