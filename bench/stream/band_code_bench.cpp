// Encoding band code is a copy with a byte sum: (a) bands of large raw Image
// commands and (b) bands of many small run and state commands, each
// timed against memcpy of the same bytes. Prints ns per byte and the ratios.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/timing.h"
#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/stream_engine.h"

namespace {

// The host: counts the bytes it is handed and reads one of each block (what
// it does with them is not the encoder's time).
struct Sink {
  size_t at = 0;
  uint32_t seen = 0;
  static int32_t Callback(uint16_t, uint16_t, void* data, uint32_t length, void* user, int32_t*) {
    Sink* s = static_cast<Sink*>(user);
    if (data && length) {
      s->seen += static_cast<const uint8_t*>(data)[length - 1];
      s->at += length;
    }
    return 0;
  }
};

volatile uint32_t g_keep;

}  // namespace

int main() {
  using namespace zvstream;
  // (a) a band of 512 raw Image commands of 64 KiB each (4,096 pixels of
  // four bytes in 4 rows): 32 MiB of data through the writer's block.
  std::vector<uint8_t> data(32 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  Sink sinkA;
  ImmdInitInfo infoA{&Sink::Callback, &sinkA, 0, 0, 600};
  ImmdPageGeometry geometryA{4959, 7015, 64};
  ImmdEngine* ea = StreamInit(&infoA, &geometryA);
  StreamNewPage(0, ea);
  immd::CBandRecord* ra = ea->bands->GetRecord(0);
  double writer = 1e30;
  size_t bytesA = 0;
  for (int run = 0; run < 5; ++run) {
    ra->CreateList(ea->heap, 0, &ea->page->ctx);
    for (size_t at = 0; at < data.size(); at += 65536)
      AppendImageCommand(ea->heap, ra->list, 0, 0, 4096, 4, 0x40, 0, data.data() + at, 0);
    sinkA.at = 0;
    writer = std::min(writer, zvbench::Best([&] { EncodeBand(*StateOf(ea), ea, 0, ra, 0); }, 1));
    bytesA = sinkA.at;
    ra->FreeList(ea->heap);
  }
  StreamDisposePage(ea);
  StreamEnd(ea);
  std::vector<uint8_t> source(bytesA, 7), copy(bytesA);
  const double plain = zvbench::Best(
      [&] {
        std::memcpy(copy.data(), source.data(), bytesA);
        g_keep = copy[12345];
      },
      5);
  std::printf("(a) large images: encode %.3f ns/byte, memcpy %.3f ns/byte, ratio %.2f (%zu bytes)\n",
              writer * 1e6 / static_cast<double>(bytesA), plain * 1e6 / static_cast<double>(bytesA), writer / plain,
              bytesA);

  // (b) bands of 200,000 small commands (rectangles and raster operations).
  Sink sinkB;
  ImmdInitInfo info{&Sink::Callback, &sinkB, 0, 0, 600};
  ImmdPageGeometry g{4959, 7015, 64};
  ImmdEngine* e = StreamInit(&info, &g);
  StreamNewPage(0, e);
  double encode = 1e30;
  size_t bytesB = 0;
  for (int run = 0; run < 5; ++run) {
    immd::CBandRecord* r = e->bands->GetRecord(0);
    r->CreateList(e->heap, 0, &e->page->ctx);
    for (int i = 0; i < 200000; ++i) {
      if (i % 4 == 0) immd::BuildLogicalFunc(e->heap, r->list, static_cast<uint8_t>(i));
      auto* c = e->heap.New<immd::CRectangleCommand>();
      c->row = static_cast<uint8_t>(i % 60);
      c->x = static_cast<uint16_t>(i % 4000);
      c->width = 3;
      c->rows = 2;
      immd::AppendBandCommand(e->heap, r->list, c);
    }
    sinkB.at = 0;
    const double t = zvbench::Best([&] { EncodeBand(*StateOf(e), e, 0, r, 0); }, 1);
    bytesB = sinkB.at;
    encode = std::min(encode, t);
    r->FreeList(e->heap);
  }
  std::vector<uint8_t> src(bytesB), dst(bytesB);
  const double plainB = zvbench::Best(
      [&] {
        std::memcpy(dst.data(), src.data(), bytesB);
        g_keep = dst[bytesB / 2];
      },
      5);
  StreamDisposePage(e);
  StreamEnd(e);
  std::printf("(b) small commands: encode %.3f ns/byte, memcpy %.3f ns/byte, ratio %.2f (%zu bytes)\n",
              encode * 1e6 / static_cast<double>(bytesB), plainB * 1e6 / static_cast<double>(bytesB), encode / plainB,
              bytesB);
  return 0;
}
