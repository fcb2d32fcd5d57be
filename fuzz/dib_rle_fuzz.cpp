// Fuzzes the bitmaps of image records: the head checks and the RLE8 and RLE4
// decoders. Invariant: an accepted head keeps its pixels inside the input, and
// the decoders never write outside row bytes x height nor read past the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "output/image/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::out::DibView view;
  if (!zv::out::ReadDib(data, size, view)) return 0;
  if (view.pixels < data || view.pixels + view.pixelBytes > data + size) std::abort();
  if (!zv::out::DibIsRle(view.head)) return 0;
  const uint64_t bytes = static_cast<uint64_t>(view.head.rowBytes) * static_cast<uint64_t>(view.head.height);
  if (bytes > (16u << 20)) return 0;  // the record handler refuses such an allocation too
  // Exactly sized, so that a write past the block shows under the sanitizer.
  std::vector<uint8_t> block(static_cast<size_t>(bytes));
  // The data is copied so that a read past it shows as well.
  std::vector<uint8_t> rle(view.pixels, view.pixels + view.pixelBytes);
  const bool ok = view.head.format == zv::out::kDibEightBit
                      ? zv::out::DecodeRle8(view.head, rle.data(), rle.size(), block.data(), block.size())
                      : zv::out::DecodeRle4(view.head, rle.data(), rle.size(), block.data(), block.size());
  if (!ok) std::abort();  // a head that passed its checks always decodes
  return 0;
}
