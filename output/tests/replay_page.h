// The replay end-to-end tests' streams: the sample printer's job settings
// record followed by records of the caller's, a fixture page holding one of
// each kind of drawing the players replay, and the tagged records of the
// output-module stand-in read back from a port capture.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/tests/player_fixture.h"
#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/writer.h"

namespace player_test {

namespace ss = zv::spoolstream;

// The sample printer's job settings: a sheet of 4,760 x 6,814 pixels at
// 600 dpi, monochrome (colour 1) or colour (2), paper code `paper` (9 is A4,
// 256 a size of the user's), the sample's colour table 99.
inline std::vector<uint8_t> SampleRecord(uint16_t paper = 9, uint16_t colour = 1) {
  std::vector<uint8_t> record(jsr::kSize, 0);
  jsr::InitRecord(std::span<uint8_t>(record.data(), jsr::kSize));
  jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI");
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "ZV-P4500");
  e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVP4500");
  e.U32(jsr::kSheetWidth, 4760);
  e.U32(jsr::kSheetHeight, 6814);
  e.U16(jsr::kOrientation, 1);
  e.U16(jsr::kPaperCode, paper);
  e.U16(jsr::kCopies, 1);
  e.U16(jsr::kColor, colour);
  e.U16(jsr::kResolutionX, 600);
  e.U16(jsr::kResolutionY, 600);
  e.U16(jsr::kColorTableId, 99);
  e.U16(jsr::kUnitWidth, 600);
  e.U16(jsr::kUnitDivisor, 600);
  e.U32(jsr::kPrinterMemory, 64u << 20);
  return record;
}

// A stream of the sample printer's monochrome job settings on paper `paper`,
// then what `more` writes.
inline std::vector<uint8_t> SampleStream(const std::function<void(ss::SpoolStreamWriter&)>& more,
                                         uint16_t paper = 9) {
  const std::vector<uint8_t> record = SampleRecord(paper);
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.Settings(ss::RecJobSettings, record);
  if (more) more(w);
  w.Flush();
  return sink.bytes;
}

// A five-pointed star (its edges cross) of radius 100 around (cx, cy).
inline std::vector<ss::Point> Star(int32_t cx, int32_t cy) {
  std::vector<ss::Point> p;
  for (int k = 0; k < 5; ++k) {
    const double a = (-90.0 + 144.0 * k) * M_PI / 180.0;
    p.push_back({cx + int32_t(std::lround(100 * std::cos(a))), cy + int32_t(std::lround(100 * std::sin(a)))});
  }
  return p;
}

// One page's records: rectangles, stars under both fill rules, a dashed and
// a wide stroke, a rectangle and a path clip, hatch and pattern brushes, a
// grey and a one-bit image, a black blit, a compressed grey band image, a
// four-byte image and a line of cached glyphs. `tag` moves a marker
// rectangle so that pages differ.
inline void FixturePage(ss::SpoolStreamWriter& w, int tag = 0) {
  w.PageStart();
  const ss::Rect marker{100 + 40 * tag, 40, 130 + 40 * tag, 70};
  w.Rectangles(std::span<const ss::Rect>(&marker, 1), ss::kDrawFill);
  // A rectangle clip with a fill larger than it, then removed.
  w.ClipRect({100, 500, 200, 600});
  const ss::Rect big{50, 450, 250, 640};
  w.Rectangles(std::span<const ss::Rect>(&big, 1), ss::kDrawFill);
  w.ClipReset();
  const ss::Rect box{100, 100, 300, 200};
  w.Rectangles(std::span<const ss::Rect>(&box, 1), ss::kDrawFill);
  const auto alternate = Star(500, 250), winding = Star(800, 250);
  for (const auto* star : {&alternate, &winding}) {
    w.PathBegin({});
    w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, ss::kItemPolyline, *star,
                 false);
    w.PathDraw(ss::kDrawFill | (star == &alternate ? 1 : 2));
  }
  // A path clip (a triangle) over a filled square, then removed.
  const std::vector<ss::Point> triangle = {{1100, 450}, {1300, 650}, {1100, 650}};
  w.PathBegin({}, true);
  w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, ss::kItemPolyline, triangle,
               false);
  w.PathDraw(1);
  w.ClipToPath();
  const ss::Rect square{1050, 400, 1350, 700};
  w.Rectangles(std::span<const ss::Rect>(&square, 1), ss::kDrawFill);
  w.ClipReset();
  ss::PenSpec dashed;
  dashed.dashes = {30, 20};
  w.Pen(dashed);
  w.Line({100, 700}, {600, 700}, ss::kDrawStroke);
  ss::PenSpec wide;
  wide.penFlags = ss::kPenGeometric | ss::kPenFlatCap;
  wide.width = 20;
  w.Pen(wide);
  w.Line({100, 800}, {600, 800}, ss::kDrawStroke);
  w.Line({700, 900}, {1200, 1300}, ss::kDrawStroke);
  w.HatchBrush(4, 0x000000, 0xFFFFFF);
  const ss::Rect hatched{704, 672, 896, 864};
  w.Rectangles(std::span<const ss::Rect>(&hatched, 1), ss::kDrawFill);
  // A pattern brush: an 8 x 8 one-bit checker of 2-pixel squares.
  static const uint8_t checker[8 * 4] = {0xCC, 0, 0, 0, 0xCC, 0, 0, 0, 0x33, 0, 0, 0, 0x33, 0, 0, 0,
                                         0xCC, 0, 0, 0, 0xCC, 0, 0, 0, 0x33, 0, 0, 0, 0x33, 0, 0, 0};
  static const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  ss::ImagePartSpec tile;
  tile.format = 0;
  tile.width = 8;
  tile.height = 8;
  tile.stride = 4;
  tile.palette = blackWhite;
  tile.data = checker;
  w.PatternBrush(tile);
  const ss::Rect patterned{1400, 100, 1600, 300};
  w.Rectangles(std::span<const ss::Rect>(&patterned, 1), ss::kDrawFill);
  w.SolidBrush(0x000000);
  // A grey image (a ramp) and a one-bit image (stripes), copied.
  static std::vector<uint8_t> ramp;
  ramp.resize(64 * 64);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 4 % 256);
  ss::ImagePartSpec grey;
  grey.format = 3;
  grey.width = 64;
  grey.height = 64;
  grey.stride = 64;
  grey.data = ramp;
  const ss::Rect src{0, 0, 64, 64};
  w.Image(0xCCCC, {300, 1000, 364, 1064}, &src, &grey);
  static const uint8_t stripes[32 * 4] = {
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
      0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
  ss::ImagePartSpec bits;
  bits.format = 0;
  bits.width = 32;
  bits.height = 32;
  bits.stride = 4;
  bits.palette = blackWhite;
  bits.data = stripes;
  const ss::Rect bitsSrc{0, 0, 32, 32};
  w.Image(0xCCCC, {400, 1000, 432, 1032}, &bitsSrc, &bits);
  w.Image(0x0000, {500, 1000, 600, 1050});  // a black blit
  // A grey band as a page of the banding mode sends it: rows compressed by
  // the image library's lossless grey method (10); value (x + 3 y) & 0xFF.
  static std::vector<uint8_t> coded;
  if (coded.empty()) {
    std::vector<uint8_t> rows(64 * 32), work(1 << 16);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % 64 + 3 * (i / 64));
    coded.resize(1 << 14);
    ImageCompressRequest q;
    q.methodCode = ImageMethodCode(kImageMethodGreyDelta);
    q.width = 64;
    q.height = 32;
    q.source = {64, -32, 8, rows.data()};
    q.output = coded.data();
    q.capacity = coded.size();
    q.work = work.data();
    q.workSize = work.size();
    coded.resize(CompressImageRows(q));
    while (coded.size() % 4) coded.push_back(0);
  }
  ss::ImagePartSpec band;
  band.format = 3;
  band.compression = kImageMethodGreyDelta;
  band.width = 64;
  band.height = 32;
  band.stride = 64;
  band.data = coded;
  const ss::Rect bandSrc{0, 0, 64, 32};
  w.Image(0xCCCC, {700, 1000, 764, 1032}, &bandSrc, &band);
  // Four bytes a pixel (format 7, blue, green, red, x): grey 100 + x.
  static std::vector<uint8_t> quad;
  if (quad.empty())
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) quad.insert(quad.end(), {uint8_t(100 + x), uint8_t(100 + x), uint8_t(100 + x), 0});
  ss::ImagePartSpec four;
  four.format = 7;
  four.width = 16;
  four.height = 16;
  four.stride = 64;
  four.data = quad;
  const ss::Rect fourSrc{0, 0, 16, 16};
  w.Image(0xCCCC, {800, 1000, 816, 1016}, &fourSrc, &four);
  // A line of cached glyphs: five stored, then drawn again from the cache.
  for (uint16_t id = 1; id <= 5; ++id) {
    std::vector<uint8_t> rows(2 * 20, 0);
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 16; ++c)
        if ((r + c * id) % 5 < 2) rows[size_t(r) * 2 + c / 8] |= uint8_t(0x80 >> (c % 8));
    w.MonoBitmap(id, {100 + 20 * id, 1200}, 16, 20, rows);
  }
  for (uint16_t id = 1; id <= 5; ++id) w.MonoBitmapRef(id, {200 + 20 * id, 1200});
  w.PageEnd();
}

// A tagged record of the output-module stand-in in a port capture.
struct PortRecord {
  std::string tag;
  std::vector<uint8_t> body;
};

// Little-endian fields of a record body.
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

inline std::vector<PortRecord> PortRecords(const std::string& port, size_t from = 0) {
  std::vector<PortRecord> out;
  for (size_t at = from; at + 8 <= port.size();) {
    const uint32_t n = uint32_t(uint8_t(port[at + 4])) | uint32_t(uint8_t(port[at + 5])) << 8 |
                       uint32_t(uint8_t(port[at + 6])) << 16 | uint32_t(uint8_t(port[at + 7])) << 24;
    if (n > port.size() - at - 8) break;
    out.push_back({port.substr(at, 4), std::vector<uint8_t>(port.begin() + at + 8, port.begin() + at + 8 + n)});
    at += 8 + n;
  }
  return out;
}

}  // namespace player_test
