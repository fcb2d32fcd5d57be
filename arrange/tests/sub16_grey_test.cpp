// The grey copy of a page: grey levels worked out by hand, page-end flags,
// image parts by type, and a copy as long as the page.
#include <gtest/gtest.h>

#include "arrange/engine/grey_copy.h"
#include "arrange/engine/record_walk.h"
#include "arrange/tests/page_files.h"
#include "render/spoolstream/reader.h"

namespace zv::arr {
namespace {

using testing::Records;
namespace ss = zv::spoolstream;

std::vector<uint8_t> Grey(const std::vector<uint8_t>& records, bool* ok = nullptr) {
  SpoolRecordFile src(records), dst;
  const bool done = CopyPageFileGray(src, dst);
  if (ok) *ok = done;
  return dst.Finished();
}

TEST(GreyCopyTest, LevelsAndColourRecords) {
  struct Row {
    uint8_t r, g, b, want;
  };
  for (const Row& c : std::vector<Row>{{255, 0, 0, 75}, {0, 255, 0, 151}, {0, 0, 255, 27}, {255, 255, 255, 255},
                                       {0, 0, 0, 0}, {10, 20, 30, 18}}) {
    EXPECT_EQ(GrayLevel(c.r, c.g, c.b), c.want);
    const uint32_t colour = c.r | c.g << 8 | c.b << 16;
    const auto page = Records([&](ss::SpoolStreamWriter& w) {
      w.Pen({.width = 1, .color = colour, .dashes = {}});
      w.HatchBrush(1, colour, 0x00FF00);
      w.TextColor(colour);
    });
    const auto out = Grey(page);
    ASSERT_EQ(out.size(), page.size());
    EXPECT_EQ(out[8], c.want);                   // pen colour, red byte
    EXPECT_EQ(out[10], c.want);                  // pen colour, blue byte
    EXPECT_EQ(out[16 + 4], c.want);              // brush colour 1
    EXPECT_EQ(out[16 + 8 + 1], 151);             // brush colour 0 (green)
    EXPECT_EQ(out[28 + 1], c.want);              // text colour
    EXPECT_EQ(out[28 + 3], c.want);
  }
}

TEST(GreyCopyTest, PageEndFlagsAndPointLists) {
  for (const auto& c : std::vector<std::pair<uint8_t, uint8_t>>{{0x07, 0x01}, {0x0E, 0x08}, {0x01, 0x01}}) {
    const uint8_t in = c.first;
    const auto out = Grey(Records([in](ss::SpoolStreamWriter& w) { w.PageEnd(in); }));
    EXPECT_EQ(out[1], c.second);
  }
  // Point kind 256: item 1 is a colour, made grey; a single item stays.
  std::vector<uint8_t> list = {0x32, 0, 0, 1, 2, 0, 0, 0, 9, 9, 9, 9, 255, 0, 0, 7};
  auto out = Grey(list);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), (std::vector<uint8_t>{9, 9, 9, 9, 75, 75, 75, 0}));
  std::vector<uint8_t> single = {0x32, 0, 0, 1, 1, 0, 0, 0, 255, 0, 0, 7};
  EXPECT_EQ(Grey(single), single);
  const auto points = Records([](ss::SpoolStreamWriter& w) {
    w.PathPoints(0, ss::kItemPolyline, std::vector<ss::Point>{{255, 0}, {0, 255}}, false);
  });
  EXPECT_EQ(Grey(points), points);
}

std::vector<uint8_t> ImagePage(const ss::ImagePartSpec& part) {
  ss::Rect source{0, 0, part.width, part.height};
  return Records([&](ss::SpoolStreamWriter& w) { w.Image(0xCCCC, {0, 0, 10, 10}, &source, &part); });
}

const ss::ImagePart& PartOf(const std::vector<ss::SpoolRecord>& recs) {
  return std::get<ss::ImageBody>(recs.at(0).body).sourcePart;
}

TEST(GreyCopyTest, ImagePartsByType) {
  // 24 bits, width 5, height 2, row bytes 16: ten pixels, padding kept.
  std::vector<uint8_t> px(32, 0xEE);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) {
      px[r * 16 + c * 3] = 0;      // blue
      px[r * 16 + c * 3 + 1] = 0;  // green
      px[r * 16 + c * 3 + 2] = 255;  // red
    }
  auto page = ImagePage({.format = ss::kImage24Bgr, .width = 5, .height = 2, .stride = 16, .palette = {}, .data = px});
  auto out = Grey(page);
  ASSERT_EQ(out.size(), page.size());
  auto recs = testing::ParseRecords(out);
  auto data = PartOf(recs).data;
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 15; ++k) EXPECT_EQ(data[r * 16 + k], 75);
    EXPECT_EQ(data[r * 16 + 15], 0xEE);  // the row's padding byte
  }
  // 8 bits: indexes kept, the palette grey.
  std::vector<uint8_t> pal(256 * 4, 0);
  pal[4 + 2] = 255;  // entry 1: red
  std::vector<uint8_t> idx = {1, 0, 1, 0};
  page = ImagePage({.format = ss::kImage8Bit, .width = 2, .height = 2, .stride = 2, .palette = pal, .data = idx});
  recs = testing::ParseRecords(Grey(page));
  EXPECT_TRUE(std::ranges::equal(PartOf(recs).data, idx));
  EXPECT_EQ(PartOf(recs).palette[4], 75);
  EXPECT_EQ(PartOf(recs).palette[6], 75);
  // 16 bits, and 32 bits with bit-field masks: masks are no colours.
  std::vector<uint8_t> w16 = {0x1F, 0x7C, 0xE0, 0x03};
  page = ImagePage({.format = ss::kImage16Bit, .width = 2, .height = 1, .stride = 4, .palette = {}, .data = w16});
  EXPECT_EQ(Grey(page), page);
  const uint8_t masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  std::vector<uint8_t> w32 = {0, 0, 255, 0};
  page = ImagePage({.format = ss::kImage32Bit, .compression = 3, .width = 1, .height = 1, .stride = 4,
                    .palette = masks, .data = w32});
  recs = testing::ParseRecords(Grey(page));
  EXPECT_TRUE(std::ranges::equal(PartOf(recs).palette, masks));
  EXPECT_EQ(PartOf(recs).data[0], 75);
}

TEST(GreyCopyTest, BrokenCountsFailThePageAndNothingIsReadOutside) {
  std::vector<uint8_t> px(16, 0);
  auto page = ImagePage({.format = ss::kImage24Bgr, .width = 5, .height = 1, .stride = 16, .palette = {}, .data = px});
  // Height 9 rows of 16 bytes in 16 pixel bytes.
  const size_t header = 12 + 8 + 4;
  le::put32(page.data(), header + 8, 9);
  bool ok = true;
  Grey(page, &ok);
  EXPECT_FALSE(ok);
  // A record running past the end.
  auto cut = Records([](ss::SpoolStreamWriter& w) { w.Pen({.width = 1, .dashes = {1, 2}}); });
  cut.resize(cut.size() - 2);
  Grey(cut, &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace zv::arr
