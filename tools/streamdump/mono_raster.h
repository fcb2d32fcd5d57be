// Painting the pages of a monochrome transcript as the printer would: every
// band list is executed pixel by pixel into the band (two planes in
// two-plane mode) from the state the engine's band records assume (raster
// operation 238 in ink polarity, no tile, both opacities 1), with the tiles
// of the page's pattern definitions and the cached images of the image
// definitions; raster sections are decoded. The data comes from outside, so
// every shape is checked against its band before it is painted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdump/mono_transcript.h"

namespace streamdump {

struct MonoPageImage {
  int32_t width = 0, height = 0;
  int32_t planes = 1;
  // Per pixel: 0 or 1 (ink) with one plane; the ink level 0..3 with two
  // (the first plane is its high bit).
  std::vector<uint8_t> levels;
  // Grey picture bytes: paper 255, full ink 0.
  std::vector<uint8_t> Grey() const;
};

// Pages of more than maxPixels pixels are refused (the geometry comes from
// the transcript).
bool PaintMonoPages(const MonoTranscript& t, std::vector<MonoPageImage>* pages, std::string* error,
                    size_t maxPixels = size_t{1} << 28);

// PBM (one plane) or 4-level PGM (two planes) bytes of a page.
std::vector<uint8_t> NetpbmOf(const MonoPageImage& page);

}  // namespace streamdump
