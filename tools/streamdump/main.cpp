// zvstreamdump: checks a transcript of band code (the engine host's --calls
// file), lists its pages and sections, and with --png paints every page into
// page-NNN.png of the folder (RGB for 32-bit bands, grey for 8-bit ones).
//
//   zvstreamdump <calls file> [--png <folder>]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/enginehost/image_out.h"
#include "tools/streamdump/paint.h"
#include "tools/streamdump/transcript.h"

// Exit codes are 0 for success, 1 when the transcript does not read, check or paint, and 2 for bad
// usage or a file that cannot be opened or written.
int main(int argc, char** argv) {
  std::string file, png;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) png = argv[++i];
    else if (file.empty() && a.rfind("--", 0) != 0) file = a;
    else file.clear(), i = argc;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: zvstreamdump <calls file> [--png <folder>]\n");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zvstreamdump: cannot open %s\n", file.c_str());
    return 2;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  streamdump::Transcript t;
  std::string error;
  // The check takes the transcript that the reader filled, so it runs only after a successful
  // read.
  if (!streamdump::ReadTranscript(data.data(), data.size(), &t, &error) || !streamdump::CheckTranscript(t, &error)) {
    std::fprintf(stderr, "zvstreamdump: %s\n", error.c_str());
    return 1;
  }
  for (size_t p = 0; p < t.pages.size(); ++p) {
    std::printf("page %zu kind %d\n", p + 1, t.pages[p].kind);
    for (const streamdump::Section& s : t.pages[p].sections)
      std::printf("  section band %u %s %zu bytes\n", s.band, s.announced ? "announced" : "unannounced", s.bytes.size());
  }
  if (png.empty()) return 0;
  std::vector<streamdump::PageImage> pages;
  if (!streamdump::PaintPages(t, &pages, &error)) {
    std::fprintf(stderr, "zvstreamdump: %s\n", error.c_str());
    return 1;
  }
  // The error_code overload does not throw; a folder that could not be made shows up below as a
  // picture that cannot be written.
  std::error_code ec;
  std::filesystem::create_directories(png, ec);
  for (size_t p = 0; p < pages.size(); ++p) {
    char base[32];
    // Names count from 1 as the listing does, so the first page is page-001.
    std::snprintf(base, sizeof base, "page-%03zu", p + 1);
    // Rows are packed without padding, which makes the row length width times channels.
    const streamdump::PageImage& img = pages[p];
    const std::string name = enginehost::WritePicture((std::filesystem::path(png) / base).string(), img.pixels.data(),
                                                      img.width, img.height, img.width * img.channels, img.channels);
    if (name.empty()) {
      std::fprintf(stderr, "zvstreamdump: cannot write %s\n", base);
      return 2;
    }
    std::printf("wrote %s\n", name.c_str());
  }
  return 0;
}
