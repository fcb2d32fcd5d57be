// The monochrome engine's band lists built from arbitrary add operations and
// sent: every section must be announced with the length its data calls add
// up to, no call may exceed a block and its checksum, and each section must
// end with its byte sum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/mono/band_list.h"
#include "engine/mono/output_context.h"

namespace {

// Follows the engine's output as a stream of sections. A call without bits announces a section's
// length, and the calls after it deliver the bytes. The sum must leave out the section's last four
// bytes, which hold the expected sum, so bytes wait in tail until four newer ones have arrived.
struct Checker {
  int64_t left = 0;
  uint32_t sum = 0;
  std::vector<uint8_t> tail;
  static int32_t call(uint16_t, uint16_t, void* bits, uint32_t length, void* user, int32_t*) {
    auto* c = static_cast<Checker*>(user);
    if (!bits) {
      if (c->left != 0) std::abort();  // the previous section was not complete
      c->left = length;
      c->sum = 0;
      c->tail.clear();
      return 0;
    }
    // The limit is 2,048 bytes and a four-byte sum. As left starts at 0, data sent before any
    // announcement is refused here too.
    if (length > 2052 || length > c->left) std::abort();
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    for (uint32_t i = 0; i < length; ++i) {
      c->tail.push_back(p[i]);
      if (c->tail.size() > 4) {
        c->sum += c->tail.front();
        c->tail.erase(c->tail.begin());
      }
    }
    c->left -= length;
    if (c->left == 0) {
      // The sum is stored high byte first. A section of 01 02 00 00 00 03 leaves 00 00 00 03 in
      // tail and 1 + 2 in sum, which agree.
      uint32_t s = (uint32_t(c->tail[0]) << 24) | (uint32_t(c->tail[1]) << 16) | (uint32_t(c->tail[2]) << 8) |
                   c->tail[3];
      if (s != c->sum) std::abort();
    }
    return 0;
  }
};

// Once the input is used up, reads give 0 without moving the pointer, so a step begun on the last
// byte can still finish.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t u8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  immd::Heap heap;
  Checker check;
  const int32_t bandHeight = 1 + r.u8() % 128;
  const uint32_t options = r.u8() & 1 ? 0x810 : 0;
  // A first byte under 16 takes the next byte as an allocation budget of 0 to 255; otherwise no
  // second byte is read. It is armed before the context exists, so beginPage can meet it too.
  heap.FailAfter(r.u8() < 16 ? r.u8() : -1);
  {
    zvmono::COutputContext ctx(heap, &Checker::call, &check, r.u8() % 8, 1 << 30, options);
    if (ctx.beginPage(4095, 512, bandHeight, 4) == 0) {
      zvmono::CBandListV* lists[4] = {};
      for (int steps = 0; r.n && steps < 2000; ++steps) {
        const uint8_t op = r.u8();
        const int32_t band = op & 3;
        // A list is made when its band is first drawn on. If that fails the entry stays null, and
        // a later step for the band tries again.
        if (!lists[band]) lists[band] = zvmono::CBandListV::create(heap, static_cast<uint16_t>(band), bandHeight, options);
        zvmono::CBandListV* l = lists[band];
        if (!l) continue;
        int32_t x0 = r.u16() % 4096, x1 = x0 + r.u8() * 3;
        if (x1 > 4095) x1 = 4095;
        // Both rows stay inside the band with last never above f: at height 8 and f 5, last is 5
        // to 7.
        int32_t f = r.u8() % bandHeight, last = f + r.u8() % (bandHeight - f);
        switch ((op >> 2) % 10) {
          case 0: l->addRopCommand(r.u8()); break;
          case 1: {
            static const uint8_t ops[] = {0xA2, 0xA4, 0xA5, 0xA6, 0xA7};
            l->addTileSelect(ops[r.u8() % 5], r.u16(), r.u16());
            break;
          }
          case 2: l->addOpacityCommand(r.u8() & 1, r.u8()); break;
          case 3: l->addRectangleCommand(x0, x1, f, last); break;
          case 4: {
            uint16_t count = 1 + r.u8() % 64;
            auto* b = static_cast<uint8_t*>(heap.Alloc(4 + count * sizeof(zvmono::SpanEntry)));
            if (!b) break;
            // The block carries its count in bytes 2 and 3, with the span entries from byte 4.
            std::memcpy(b + 2, &count, 2);
            for (uint16_t i = 0; i < count; ++i) {
              zvmono::SpanEntry e{static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint8_t>(f), 0};
              std::memcpy(b + 4 + i * sizeof e, &e, sizeof e);
            }
            size_t before = l->commandCount();
            l->addSpansCommand(count, b);
            // An unchanged command count means the list did not take the block, so it is freed
            // here; otherwise the list owns it.
            if (l->commandCount() == before) heap.Free(b);
            break;
          }
          case 5: {
            // Both ends are inclusive: columns 10 to 17 are 8 pixels and one byte, 10 to 18 are 9
            // pixels and two.
            int32_t rows = last - f + 1, rowBytes = (x1 - x0 + 8) / 8;
            auto* b = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>(rows * rowBytes)));
            if (!b) break;
            for (int32_t i = 0; i < rows * rowBytes; ++i) b[i] = r.u8();
            l->addBitmapCommand(x0, x1, f, last, b, rowBytes, 0, true);
            break;
          }
          case 6: {
            int32_t rows = last - f + 1, rowBytes = (x1 - x0 + 8) / 8;
            auto* b = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>(rows * rowBytes)));
            if (!b) break;
            // The mask leaves four possible byte values, so runs of equal bytes are common.
            for (int32_t i = 0; i < rows * rowBytes; ++i) b[i] = r.u8() & 0x81;
            l->setWorkArea(ctx.bandBitmap(), ctx.bandBitmapBytes());
            l->addImageCommand(x0, x1, f, last, b, rowBytes);
            break;
          }
          case 7: {
            uint8_t w = 1 + r.u8() % 248, h = 1 + r.u8() % 16;
            auto* b = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>((w + 7) / 8 * h)));
            if (!b) break;
            for (int32_t i = 0; i < (w + 7) / 8 * h; ++i) b[i] = r.u8() & 0xF0;
            uint16_t id = r.u8();
            // The resource is registered before the command that names its id. Ids are single
            // bytes, so one can be registered again.
            ctx.addImageResource(id, w, h, b);
            l->addCachedImageCommand(x0, x1, f, last, id, 0, 0);
            break;
          }
          case 8: l->addReleaseImageCommand(r.u8()); break;
          default: ctx.markImageResource(r.u8(), r.u8() & 1); break;
        }
      }
      bool clearAll = r.u8() & 1;
      ctx.emitPage(lists, 4, &clearAll);
      // The callback notices a short section only when the next is announced, so the last one is
      // checked here, even if emitting failed.
      if (check.left != 0) std::abort();
      ctx.discardPage(lists, 4);
    }
    ctx.resetPage();
  }
  return 0;
}
