// A preview of the pages of a SpoolStream as PNG files, on white: the
// records drawn by the graphics interface's own drawing services (those the
// banding renderer draws its bands with), with the pen, brush, mix and clip
// they set. Paths filled and stroked (widths, caps, joins, mitre limits,
// dashes), rectangles and lines, brushes solid, hatched or patterned, clips
// of rectangles and paths, blits of the brush, images stretched and masked,
// glyph bitmaps (kept ones resolved through the reader's 2,001-slot table).
// Text runs of device fonts are not drawn: their glyphs are the printer's.
// For checking what a recorded page shows; not the print path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zvhost {

// The most pages a preview is made for (`dump-stream --png`, `replay
// --preview`): each page may cost a 100-million-pixel bitmap and seconds of
// drawing, and a page start takes a few bytes of stream.
inline constexpr int kMaxPreviewPages = 1000;

// The pages a stream starts, and whether the last one is still open where
// the stream (or its readable part) ends.
struct StreamPages {
  int started = 0;
  bool openAtEnd = false;
};
StreamPages CountStreamPages(std::span<const uint8_t> stream);

// The refusal of a preview of `pages` pages, or empty when it is allowed.
std::string PreviewPageCountError(int pages, int maxPages = kMaxPreviewPages);

// Writes page-N.png (N from 1) into `dir` for every page of the stream. The
// number of pages written, or -1 with *error: a stream that ends inside a page
// or a record, a page larger than a preview is made for (100 million
// pixels), or a record the interface cannot draw (named with its offset).
// The size of a page before the stream's settings give one (A4 at 600 dpi),
// and the largest page drawn; lowered by the fuzz target. With an empty
// `dir` the pages are drawn and not written.
// A stream with more pages than maxPages is refused before anything is
// drawn.
struct PreviewLimits {
  int defaultWidth = 4960, defaultHeight = 7016;
  int64_t maxPagePixels = 100'000'000;
  int maxPages = kMaxPreviewPages;
};
int WriteStreamPngs(std::span<const uint8_t> stream, const std::filesystem::path& dir, std::string* error,
                    const PreviewLimits& limits = {});

}  // namespace zvhost
