// The monochrome engine given arbitrary init records (geometry, plane mode,
// threshold matrix, grey table, printer memory, work limit, row alignment)
// and a few page calls: a refusal or a working engine, never a crash or a
// leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/mono/mono_frame.h"
#include "fuzz/fuzz_reader.h"

namespace {

using fuzz_input::Reader;

int32_t Sink(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  ImmdPageGeometry g{};
  // Pages up to 4,096 x 4,096 keep each run small; the band height is taken
  // whole, so the refusals are reached.
  g.lastX = r.get<int16_t>() % 4096;
  g.lastY = r.get<int16_t>() % 4096;
  g.bandHeight = r.get<int16_t>();
  const uint8_t flags = r.get<uint8_t>();
  std::vector<uint8_t> cells;
  ImmdMonoScreen screen{};
  screen.width = r.get<uint8_t>();
  screen.height = r.get<uint8_t>();
  if (flags & 1) screen.width = static_cast<uint16_t>(screen.width * 37);  // reaches the too-wide tiles
  cells.resize(size_t{screen.width} * screen.height + 1);
  for (uint8_t& c : cells) c = r.get<uint8_t>();
  screen.descriptors = cells.data();
  std::vector<uint8_t> greys(256);
  for (uint8_t& c : greys) c = r.get<uint8_t>();
  ImmdMonoInitInfo info{};
  info.callback = &Sink;
  info.optionFlags = r.get<uint32_t>();
  info.tableSelection = (flags & 2) ? 1u : r.get<uint32_t>();
  info.screenData = (flags & 4) ? greys.data() : nullptr;
  info.screen = (flags & 8) ? nullptr : &screen;
  info.bandBudgetKb = r.get<uint16_t>();
  info.resolutionValue = r.get<uint32_t>();
  info.lastWord = (flags & 16) ? 8u : r.get<uint32_t>();
  const int64_t budget = (flags & 32) ? int64_t{r.get<uint8_t>()} : -1;
  ImmdEngine* e = zvmono::MonoInit(&info, &g, budget);
  if (!e) return 0;
  for (int page = 0; page < 2 && r.n; ++page) {
    if (zvmono::MonoNewPage(r.get<uint16_t>(), e) != 0) continue;
    ImmdPageInfo pi{};
    zvmono::MonoGetPageInfo(&pi, e);
    while (r.n) {
      const uint8_t op = r.get<uint8_t>();
      if (op % 6 == 5) break;
      const uint32_t rgb = r.get<uint32_t>();
      switch (op % 6) {
        case 0: zvmono::MonoSetColor(&rgb, static_cast<int16_t>(rgb >> 24), e); break;
        case 1: zvmono::MonoSetLogicalFunc(static_cast<uint16_t>(rgb), e); break;
        case 2: zvmono::MonoSetLogicalFunc2(static_cast<uint16_t>(rgb), e); break;
        case 3: immd::IMMDPushGState(e); break;
        case 4: zvmono::MonoPopGState(e); break;
      }
    }
    if (page == 0)
      zvmono::MonoClosePage(e);
    else
      zvmono::MonoDisposePage(e);
  }
  zvmono::MonoEnd(e);
  return 0;
}
