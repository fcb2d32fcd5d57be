// Every image decoder over arbitrary bytes: the first bytes choose the method,
// the size and the output capacity; a decoder must stop at the capacity and
// never read past the input. Decoded pictures are compressed again by the
// same method as a check that the encoder takes any rows.
#include "render/imagecodec/bitmap_rle.h"
#include "render/imagecodec/imagecodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const struct { uint32_t code; int32_t bpp; } kMethods[] = {
      {3 << 16, 1},  {4 << 16, 1},  {5 << 16, 1},  {5 << 16, 4},  {5 << 16, 8},   {10 << 16, 8},
      {11 << 16, 8}, {(11 << 16) | 1, 8}, {20 << 16, 24}, {20 << 16, 32}, {21 << 16, 24}, {21 << 16, 32},
      {22 << 16, 24}, {(22 << 16) | 2, 32}, {30 << 16, 24}, {240 << 16, 4}, {240 << 16, 8}, {241 << 16, 8},
      {242 << 16, 32}, {7 << 16, 8}};
  const auto& m = kMethods[data[0] % (sizeof(kMethods) / sizeof(kMethods[0]))];
  const int32_t width = 1 + data[1] % 64;
  const int32_t height = 1 + data[2] % 24;
  const size_t stride = ImageRowStride(width, m.bpp);
  const size_t need = ImageDecodedSize(width, height, m.bpp, stride);
  // Capacity: mostly enough, sometimes one byte short.
  const size_t capacity = (data[3] & 0x80) ? need - 1 : need;
  const size_t slack = data[4] & 0x0F;
  std::vector<uint8_t> input(data + 5, data + size);  // exactly sized: ASan sees any over-read
  std::vector<uint8_t> out(capacity);
  ImageDecodeRequest q;
  q.methodCode = m.code;
  q.width = width;
  q.height = height;
  q.bitsPerPixel = m.bpp;
  q.input = input.data();
  q.inputSize = input.size();
  q.output = out.data();
  q.outputSize = out.size();
  q.stride = stride;
  const ImageDecodeResult r = DecompressImageRows(q);
  if (r == ImageDecodeResult::Ok && m.code >> 16 != 7) {
    ImageCompressRequest c;
    c.methodCode = m.code;
    c.width = width;
    c.height = height;
    c.source = {width, -height, m.bpp, out.data()};
    std::vector<uint8_t> work(GetCompressedSizeBound(c.methodCode, 0, 0, width, height, c.source));
    std::vector<uint8_t> enc(input.size() + slack);
    c.output = enc.data();
    c.capacity = enc.size();
    c.work = work.data();
    c.workSize = work.size();
    if (!enc.empty()) (void)CompressImageRows(c);
    if (m.code >> 16 == 240) (void)RleBitmapFile(input, width, height, m.bpp);
  }
  return 0;
}
