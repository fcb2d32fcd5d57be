// Painting the pages of a band code transcript, as the printer that
// rasterises band code would: every band starts white with the printer's
// start state, and the run and rectangle commands paint through the band's
// raster operation with its pattern (none, a one-bit tile or a tile of whole
// pixels) and its colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdump/transcript.h"

namespace streamdump {

struct PageImage {
  int32_t width = 0, height = 0;
  int32_t channels = 3;  // 3: colour bytes 0, 1, 2 of 32-bit bands (space 0); 1: grey (space 1)
  std::vector<uint8_t> pixels;
};

// Paints every page of a transcript that CheckTranscript accepted: runs,
// rectangles, Bitmaps, PutImage and Image commands of one bit, one byte,
// two bytes (their value byte, on 8-bit bands) and four bytes a pixel, raw or
// coded. Fails with a message for what is not painted yet: images with alpha,
// two-byte images on 32-bit bands, scaled images, alpha blending, and band
// sections sent without an announcement (page kinds 2 to 7), whose band the
// stream does not name.
bool PaintPages(const Transcript& t, std::vector<PageImage>* pages, std::string* error);

// Paints page `index` alone. `images` holds the job's cached images that the
// pages before it defined, and gets those this page adds (start with an empty
// list and paint the pages in order).
bool PaintPage(const Transcript& t, size_t index, std::vector<CachedImage>* images, PageImage* out,
               std::string* error);

}  // namespace streamdump
