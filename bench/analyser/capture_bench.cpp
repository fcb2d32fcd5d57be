// A port capture of the print path analysed whole: the VKX/Page data that
// `zvhost vkx-readback PRINTER FILE DIR` leaves in DIR/capture.prn (a
// recorded document played through zvoutm to the output module's
// page-language form: per page its set-up and the painted bands as colour
// image blocks), read, interpreted and drawn by the analyser, its pages
// stored; against pixman compositing the same band images (PIXMAN_OP_SRC,
// 24-bit blue, green, red rows) into a white page surface of the analysed
// page's size, one made for each page, the work the capture's image blocks
// ask for. Prints the times and
// the ratio pixman / analyser (above 1: the analyser is faster).
//   zvbench_analyser_capture CAPTURE [ROUNDS]
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "ui/analyser/analyser.h"

namespace {

struct Band {
  int32_t y, w, h;
  std::vector<uint32_t> rows;  // w x 3 bytes a row, padded to whole words
  int32_t stride;
};

struct Page {
  int32_t w = 0, h = 0;  // the analysed page: paper + 1 + the page start's offsets
  int32_t offset = 0;
  std::vector<Band> bands;
};

// The pages and band images of a capture as the stand-in's form writes them.
std::vector<Page> Pages(const std::string& data) {
  std::vector<Page> pages;
  size_t at = 0;
  while (at < data.size()) {
    const size_t setup = data.find("\x1D-1;", at), image = data.find("scrI\x1D", at);
    if (setup == std::string::npos && image == std::string::npos) break;
    if (setup < image) {
      Page p;
      if (std::sscanf(data.c_str() + setup, "\x1D-1;%d;%dpsE\x1D%*dpoE\x1D%d;", &p.w, &p.h, &p.offset) != 3) break;
      p.w += 1 + p.offset;
      p.h += 1 + p.offset;
      pages.push_back(std::move(p));
      at = setup + 4;
      continue;
    }
    const size_t head = data.rfind("\x1D" "0X\x1D", image), block = data.find("cu{I", image);
    Band b{};
    size_t bytes = 0;
    if (pages.empty() || head == std::string::npos || block == std::string::npos ||
        std::sscanf(data.c_str() + head, "\x1D" "0X\x1D%dY\x1D" "0;101;0;0;%d;%d;", &b.y, &b.w, &b.h) != 3 ||
        std::sscanf(data.c_str() + image + 5, "%zu;", &bytes) != 1 || b.w <= 0 || b.h <= 0)
      break;
    const size_t start = block + 4;
    if (bytes > data.size() - start || bytes < size_t(b.w) * size_t(b.h) * 3) break;
    b.stride = (b.w * 3 + 3) / 4 * 4;
    b.rows.assign(size_t(b.stride) * size_t(b.h) / 4, 0);
    for (int32_t r = 0; r < b.h; ++r)
      std::memcpy(reinterpret_cast<char*>(b.rows.data()) + size_t(r) * size_t(b.stride),
                  data.data() + start + size_t(r) * size_t(b.w) * 3, size_t(b.w) * 3);
    pages.back().bands.push_back(std::move(b));
    at = start + bytes;
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zvbench_analyser_capture CAPTURE [ROUNDS] (CAPTURE: zvhost vkx-readback's capture.prn)\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string data = ss.str();
  const std::vector<Page> pages = Pages(data);
  if (data.rfind("\x1B\x01@RKP EN LA=VKX/PAGE", 0) != 0 || pages.empty()) {
    std::fprintf(stderr, "%s: not a capture of the page-language form\n", argv[1]);
    return 1;
  }
  size_t bands = 0;
  for (const Page& p : pages) bands += p.bands.size();

  int stored = 0;
  auto ours = [&] {
    zv::analyser::CPrintDataAnalyzer a;
    a.Init();
    a.pageImageSink = [&](const zv::analyser::PageImage&, const std::u16string&) { ++stored; };
    a.AnalyzeBuffer(data, u"C:\\bench\\capture.prn");
    a.Terminate();
  };
  auto theirs = [&] {
    for (const Page& p : pages) {
      // A page surface of its own for every page (the analyser makes a page
      // raster per page), white paper.
      pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, p.w, p.h, nullptr, p.w * 4);
      pixman_fill(pixman_image_get_data(dst), p.w, 32, 0, 0, p.w, p.h, 0xFFFFFFFF);
      for (const Band& b : p.bands) {
        pixman_image_t* src = pixman_image_create_bits(PIXMAN_r8g8b8, b.w, b.h, const_cast<uint32_t*>(b.rows.data()),
                                                       b.stride);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, p.offset, p.offset + b.y, b.w, b.h);
        pixman_image_unref(src);
      }
      pixman_image_unref(dst);
    }
  };
  const auto [mine, peer] = zvbench::AlternateMedians(ours, theirs, rounds);
  if (stored != rounds * int(pages.size())) {
    std::fprintf(stderr, "the analyser stored %d page images for %d rounds of %zu pages\n", stored, rounds,
                 pages.size());
    return 1;
  }
  std::printf("%s: %zu page(s), %zu band images, %zu bytes\n", argv[1], pages.size(), bands, data.size());
  std::printf("analyser %8.2f ms, pixman %8.2f ms (pixman/analyser %.2f)\n", mine, peer, peer / mine);
  return 0;
}
