/*
 * Walks a spool stream record by record and turns the source part of its image records into bitmap
 * files. The conversion takes one of three routes: rows wrapped as they are, method 240 data
 * wrapped as an RLE bitmap, or a full decode first. An empty result means failure, with the reason
 * passed back for the log. Failures are counted, and the walk goes on to the next record.
 */
#include "tools/zvhost/dump_images.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "render/imagecodec/bitmap_rle.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"

namespace zvhost {

namespace ss = zv::spoolstream;

namespace {

std::vector<uint8_t> PartFile(const ss::ImagePart& part, std::string* why) {
  // Indexed by the part's format, so the format must be tested to be below 8 before a lookup.
  static const int kBits[] = {1, 4, 8, 8, 16, 24, 24, 32};
  const std::vector<uint8_t> palette(part.palette.begin(), part.palette.end());
  // For these parts the palette bytes hold the three colour masks instead of colours.
  const bool masks = (part.format == ss::kImage16Bit || part.format == ss::kImage32Bit) && part.compression == 3;
  if (part.format < 8 && part.format != ss::kImage24Rgb && (part.compression == 0 || masks)) {
    const int bits = kBits[part.format];
    // Rounds up to whole bytes: 10 pixels of 1 bit need 2.
    const size_t rowBytes = (size_t(part.width) * size_t(bits) + 7) / 8;
    // The sign tests come first, since a negative number cast to an unsigned type would turn huge.
    if (part.width <= 0 || part.height <= 0 || part.stride <= 0 || size_t(part.stride) < rowBytes ||
        uint64_t(part.stride) * uint64_t(part.height) > part.data.size()) {
      *why = "rows do not fit the data";
      return {};
    }
    std::vector<uint32_t> m;
    // Each mask is four bytes, low byte first: 00 F8 00 00 gives 0xF800.
    if (masks && palette.size() >= 12)
      for (int i = 0; i < 3; ++i)
        m.push_back(uint32_t(palette[4 * i]) | uint32_t(palette[4 * i + 1]) << 8 | uint32_t(palette[4 * i + 2]) << 16 |
                    uint32_t(palette[4 * i + 3]) << 24);
    return PlainBitmapFile(part.data.data(), size_t(part.stride), part.width, part.height, bits,
                           part.format == ss::kImage8Grey || masks ? std::vector<uint8_t>{} : palette, m);
  }
  if (part.compression == 240 && part.format < 8 && (kBits[part.format] == 4 || kBits[part.format] == 8)) {
    const std::vector<uint8_t> data(part.data.begin(), part.data.end());
    auto f = RleBitmapFile(data, part.width, part.height, kBits[part.format],
                           part.format == ss::kImage8Grey ? std::vector<uint8_t>{} : palette);
    if (f.empty()) *why = "method 240 data not well formed";
    return f;
  }
  ss::DecodedImage img;
  if (!ss::DecodeImagePart(part, &img, why)) return {};
  std::vector<uint8_t> pal;
  // Writes each colour low byte first with a zero fourth byte, so 0x112233 becomes 33 22 11 00.
  if (img.bitsPerPixel <= 8 && !img.grey)
    for (uint32_t c : img.palette) pal.insert(pal.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  std::vector<uint32_t> m;
  if (img.masks[0]) m = {img.masks[0], img.masks[1], img.masks[2]};
  return PlainBitmapFile(img.rows.data(), img.stride, img.width, img.height, img.bitsPerPixel, pal, m);
}

}  // namespace

int WriteStreamImages(std::span<const uint8_t> stream, const std::string& dir, std::ostream& log) {
  std::error_code ec;
  // The error code is not looked at; a folder that could not be made shows up as a write failure
  // per image.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  ss::SpoolStreamReader reader(stream);
  ss::SpoolRecord rec;
  int failed = 0;
  for (;;) {
    const auto step = reader.Next(&rec);
    if (step == ss::SpoolStreamReader::Step::End || step == ss::SpoolStreamReader::Step::Truncated) break;
    if (step != ss::SpoolStreamReader::Step::Record) continue;
    const auto* body = std::get_if<ss::ImageBody>(&rec.body);
    // Records with a reported problem are passed over and not counted as failed.
    if (!body || !body->hasSource || !rec.problem.empty()) continue;
    char name[48];
    std::snprintf(name, sizeof name, "image-%08zu.bmp", rec.offset);
    std::string why;
    const std::vector<uint8_t> file = PartFile(body->sourcePart, &why);
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    if (file.empty()) {
      log << name << ": " << why << "\n";
      ++failed;
      continue;
    }
    // Placed after the conversion, so parts that cannot be converted are counted even when nothing
    // is written.
    if (dir.empty()) continue;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) {
      log << name << ": cannot write " << path.string() << "\n";
      ++failed;
    }
  }
  return failed;
}

}  // namespace zvhost
