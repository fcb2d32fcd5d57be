// The device-state commands through a whole run (paper codes, custom sizes,
// offsets, orientations, units, modes, tint blocks, page ends) with a small
// page budget, then the pattern store with an arbitrary pattern block and a
// tint block over it at a page end. Nothing written outside the raster.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_reader.h"
#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader r{data, size};
  const uint16_t split = r.get<uint16_t>();
  const size_t runBytes = split < r.n ? split : r.n;
  const std::string run(reinterpret_cast<const char*>(r.p), runBytes);
  r.p += runBytes;
  r.n -= runBytes;
  zv::analyser::CPrintDataAnalyzer a;
  a.pageByteBudget = uint64_t{16} << 20;
  a.AnalyzeBuffer(run, u"C:\\fuzz\\device.prn");
  const int32_t id = r.get<uint8_t>() == 0 ? 255 : r.get<int32_t>();
  const int32_t width = static_cast<int16_t>(r.get<uint16_t>()) % 512;
  const int32_t height = static_cast<int16_t>(r.get<uint16_t>()) % 512;
  const int32_t bpp = r.get<uint8_t>();
  const bool compressed = r.get<uint8_t>() & 1;
  const int32_t kind = r.get<int8_t>();
  const int32_t mode = r.get<int8_t>();
  a.monoLanguage = r.get<uint8_t>() & 1;
  a.StorePattern(id, width, height, bpp, r.p, compressed, r.n);
  a.SetTintBlock(kind, mode);
  a.EndPage(true);
  return 0;
}
