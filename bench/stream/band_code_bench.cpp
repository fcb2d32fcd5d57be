// Encoding band code is a copy with a byte sum: (a) large data runs through
// the writer's block and (b) bands of many small run and state commands, each
// timed against memcpy of the same bytes. Prints ns per byte and the ratios.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/engine/best_time.h"
#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/stream/band_code.h"
#include "engine/stream/stream_engine.h"

namespace {

struct Sink {
  std::vector<uint8_t> out;
  size_t at = 0;
  static int32_t Callback(uint16_t, uint16_t, void* data, uint32_t length, void* user, int32_t*) {
    Sink* s = static_cast<Sink*>(user);
    if (data && length) {
      if (s->at + length > s->out.size()) s->at = 0;
      std::memcpy(s->out.data() + s->at, data, length);
      s->at += length;
    }
    return 0;
  }
};

volatile uint32_t g_keep;

}  // namespace

int main() {
  using namespace zvstream;
  Sink sink;
  sink.out.resize(64 << 20);
  // (a) 32 MiB of image-like data through the writer in 64 KiB pieces.
  std::vector<uint8_t> data(32 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  immd::Heap heap;
  CodeWriter w;
  OpenCodeWriter(w, heap, &Sink::Callback, &sink);
  const double writer = zvbench::Best(
      [&] {
        for (size_t at = 0; at < data.size(); at += 65536) PutCodeBytes(w, data.data() + at, 65536);
        FlushCodeBlock(w, 2);
      },
      5);
  std::vector<uint8_t> copy(data.size());
  const double plain = zvbench::Best(
      [&] {
        std::memcpy(copy.data(), data.data(), data.size());
        g_keep = copy[12345];
      },
      5);
  CloseCodeWriter(w);
  const double bytesA = static_cast<double>(data.size());
  std::printf("(a) large data: writer %.3f ns/byte, memcpy %.3f ns/byte, ratio %.2f\n", writer * 1e6 / bytesA,
              plain * 1e6 / bytesA, writer / plain);

  // (b) bands of 200,000 small commands (rectangles and raster operations).
  Sink sinkB;
  sinkB.out.resize(64 << 20);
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
