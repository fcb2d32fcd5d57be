// Fuzzes the TIFF directory reader alone: the first byte picks the TIFF
// opener (directory, strip tables and their checks) or the reader of a JPEG's
// "Exif" block over the rest. Invariants: a code or success, never a read
// outside the data; an orientation code of 0-4, the size exchanged only for
// codes 1 and 3.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/jpeg/imgdecoder.h"
#include "ui/jpeg/imgformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize);
  zvimg::ImgLibrary lib;
  lib.Init(pool.data(), zvimg::kMmsPoolSize);
  // A copy of exactly the rest, so that any read past it is seen.
  std::vector<uint8_t> rest(data + 1, data + size);
  zvimg::ImageSource src;
  zvimg::MakeMemorySource(&src, rest.data(), int32_t(rest.size()));
  zvimg::ImageDecoder d(&lib);
  d.honourTurn = data[0] & 2 ? 1 : 0;
  try {
    d.rd.Attach(&src);
    if (data[0] & 1) {
      d.bigEndian = rest[0] == 'M';
      d.rd.Skip(4);
      zvimg::TiffOpen(d);
      if (d.width <= 0 || d.height <= 0 || d.rowsPerStrip <= 0 || d.samples < 3) std::abort();
    } else {
      zvimg::ExifRead(d, int32_t(rest.size()) - 1);
    }
  } catch (const zvimg::ImgFailure&) {
  }
  if (d.orientation < 0 || d.orientation > 4) std::abort();
  if (d.exchanged && d.orientation != 1 && d.orientation != 3) std::abort();
  zvimg::TiffClose(d);
  lib.pool.ReleaseAll();
  return 0;
}
