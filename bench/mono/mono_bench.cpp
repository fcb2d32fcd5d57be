// Serialising band lists is a copy with a byte sum: lists of long span sets
// and of large placed bitmaps go through the packet writer into a sink that
// only counts, timed beside memcpy of the same number of bytes (ns per byte
// and the ratio). Then findOrAdd, findByKey and idOf on caches of 1,000 and
// 16,384 tiles: the searches are linear, so their cost per call is printed.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/timing.h"
#include "engine/mono/band_list.h"
#include "engine/mono/resource_cache.h"

namespace {

int32_t countingSink(uint16_t, uint16_t, void* bits, uint32_t length, void* user, int32_t*) {
  if (bits) *static_cast<uint64_t*>(user) += length;
  return 0;
}

struct Lists {
  immd::Heap heap;
  std::vector<zvmono::CBandListV*> lists;
  std::vector<std::vector<uint8_t>> keep;  // bitmap rows the caller keeps
  ~Lists() {
    for (auto* l : lists) heap.Delete(l);
  }
};

// 50 bands of span sets (64 spans each, 40 commands a band).
void makeSpans(Lists& L) {
  for (int b = 0; b < 50; ++b) {
    auto* l = zvmono::CBandListV::create(L.heap, static_cast<uint16_t>(b), 128, 0);
    for (int c = 0; c < 40; ++c) {
      uint16_t n = 64;
      auto* buf = static_cast<uint8_t*>(L.heap.Alloc(4 + n * sizeof(zvmono::SpanEntry)));
      std::memcpy(buf + 2, &n, 2);
      for (uint16_t i = 0; i < n; ++i) {
        zvmono::SpanEntry e{static_cast<uint16_t>(i * 7), static_cast<uint16_t>(i * 7 + 3000), static_cast<uint8_t>(i), 0};
        std::memcpy(buf + 4 + i * sizeof e, &e, sizeof e);
      }
      l->addSpansCommand(n, buf);
    }
    L.lists.push_back(l);
  }
}

// 50 bands each with four noise bitmaps of 128 rows x 200 bytes (raw).
void makeBitmaps(Lists& L) {
  uint32_t seed = 1;
  for (int b = 0; b < 50; ++b) {
    auto* l = zvmono::CBandListV::create(L.heap, static_cast<uint16_t>(b), 128, 0);
    for (int c = 0; c < 4; ++c) {
      L.keep.emplace_back(200 * 128);
      for (auto& v : L.keep.back()) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
      l->addBitmapCommand(c * 1600, c * 1600 + 1599, 0, 127, L.keep.back().data(), 200, 0, false);
    }
    L.lists.push_back(l);
  }
}

void serialiseRun(const char* name, void (*make)(Lists&)) {
  // Lists are consumed by sending (span buffers are freed), so each timing
  // builds fresh lists and times only the sending.
  double best = 1e30;
  uint64_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    Lists L;
    make(L);
    uint64_t count = 0;
    zvmono::CPacketWriter w(&countingSink, &count);
    double t = zvbench::TimeOnce([&] {
      for (auto* l : L.lists) l->serialise(w);
    });
    if (t < best) best = t;
    bytes = count;
  }
  std::vector<uint8_t> src(bytes), dst(bytes);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  double mc = zvbench::Best([&] { std::memcpy(dst.data(), src.data(), src.size()); }, 5);
  std::printf("%-22s %10llu bytes  writer %.3f ns/B  memcpy %.3f ns/B  ratio %.2f\n", name,
              static_cast<unsigned long long>(bytes), best * 1e6 / bytes, mc * 1e6 / bytes, best / mc);
}

void cacheRun(uint32_t tiles) {
  immd::Heap heap;
  zvmono::CResourceCache cache(heap);
  std::vector<uint8_t*> stored;
  for (uint32_t i = 0; i < tiles; ++i) {
    auto* bits = static_cast<uint8_t*>(heap.Alloc(32));
    std::memcpy(bits, &i, 4);
    zvmono::TileBitmap t{bits, 32, 8, 4, 255};
    if (i % 2) stored.push_back(cache.findOrAdd(t));
    else cache.addWithKey(t, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), i), stored.push_back(bits);
  }
  const int calls = 200;
  // A content search for the last tile walks the whole list.
  double fo = zvbench::Best([&] {
    for (int k = 0; k < calls; ++k) {
      auto* bits = static_cast<uint8_t*>(heap.Alloc(32));
      uint32_t last = tiles - 1;
      std::memcpy(bits, &last, 4);
      cache.findOrAdd({bits, 32, 8, 4, 255});
    }
  }, 3);
  double fk = zvbench::Best([&] {
    for (int k = 0; k < calls; ++k) cache.findByKey(static_cast<uint8_t>(tiles - 2), static_cast<uint8_t>((tiles - 2) >> 8), tiles - 2);
  }, 3);
  double io = zvbench::Best([&] {
    for (int k = 0; k < calls; ++k) cache.idOf(stored.back(), nullptr);
  }, 3);
  std::printf("cache of %5u tiles: findOrAdd %.2f us  findByKey %.2f us  idOf %.2f us (per call, worst case)\n",
              tiles, fo * 1e3 / calls, fk * 1e3 / calls, io * 1e3 / calls);
}

}  // namespace

int main() {
  serialiseRun("span-set lists", makeSpans);
  serialiseRun("placed-bitmap lists", makeBitmaps);
  cacheRun(1000);
  cacheRun(16384);
  return 0;
}
