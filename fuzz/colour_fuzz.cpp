// Builds colour conversion objects from arbitrary colour data (the part of a
// type-525 colour table the builder reads) and converts a band with them.
// Input: byte 0 flags (bit 0 colour job, bit 1 selector 1, bit 2 gamma 150,
// bit 3 settings at the range ends, bit 4 ink percentage 120), byte 1 the band
// width (1 to 64), bytes 2-3 the length of the band bytes that follow (cut to
// what the input holds; the band repeats them), then the colour data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/immd_api.h"
#include "output/player/colour_convert.h"
#include "output/player/colour_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const uint32_t width = 1 + data[1] % 64;
  size_t bandBytes = size_t(data[2] | (data[3] << 8));
  if (bandBytes > size - 4) bandBytes = size - 4;
  const uint8_t* band = data + 4;
  const uint8_t* t = band + bandBytes;
  const uint32_t tSize = uint32_t(size - 4 - bandBytes);

  zvout::ColorSetupParams p;
  p.colour = flags & 1;
  p.selector = (flags & 2) ? 1 : 2;
  p.gamma = (flags & 4) ? 150 : 333;
  const int16_t s = (flags & 8) ? 50 : -7;
  for (int g = 0; g < 3; ++g) p.groups[g] = {{s, int16_t(-s), s, 3, -3, 0}, uint16_t(g + 1), uint16_t(g + 2),
                                             uint16_t((flags & 16) ? 120 : 100)};
  p.item4[0] = s;
  p.item4[1] = -s;
  p.fourthPercentage = 90;
  const bool built = zvout::BuildColorObjects(&p, tSize ? t : nullptr, tSize);
  if (p.colour == 1 && built && !p.objects[0]) __builtin_trap();

  // A band of 64 rows: the band bytes repeated (any words, any run marks).
  const uint32_t rows = 64, stride = (width + 1) & ~1u, rowBytes = (width + 7) & ~7u;
  std::vector<uint32_t> pixels(size_t(stride) * rows, 0xFFFFFFFFu);
  if (bandBytes)
    for (size_t i = 0; i < pixels.size() * 4; ++i)
      reinterpret_cast<uint8_t*>(pixels.data())[i] = band[i % bandBytes];
  std::vector<uint8_t> planes(size_t(rowBytes) * rows * 5);
  uint8_t* plane[5];
  for (int i = 0; i < 5; ++i) plane[i] = planes.data() + size_t(i) * rowBytes * rows;
  zvout::ColorConversionRecord rec;
  for (int i = 0; i < 4; ++i) rec.objects[i] = p.objects[i];
  rec.order = flags >> 7;
  int32_t ink[4];
  for (uint16_t kind : {0x500, 0x600, 0x700, 0x800, 0x900})
    zvout::ZVCMRGBtoCMYK(width, rows, &rec, pixels.data(), uint32_t(pixels.size() * 4), plane[1], plane[2], plane[3],
                         plane[4], plane[0], ink, kind);
  // A band shorter than its rows.
  zvout::ZVCMRGBtoCMYK(width, rows, &rec, pixels.data(), stride * 4 * 3 + 5, plane[1], plane[2], plane[3], plane[4],
                       plane[0], ink, 0x500);
  zvout::FreeColorTables(p.objects);
  return 0;
}
