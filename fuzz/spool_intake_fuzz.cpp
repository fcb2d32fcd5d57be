// The spooler hook's entry points played in arbitrary order with arbitrary
// blocks (settings records of any content and length among them): every
// call must return, the job must close, nothing may be read past a block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "spool/entry_points.h"
#include "spool/tests/spool_fixture.h"

using namespace zv::spl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::Machine* machine = new test::Machine();
  void* job = SplStartDoc(machine->printer, machine->jobId);
  if (!job) return 0;
  size_t pos = 0;
  auto take = [&](size_t n) {
    std::vector<uint8_t> out;
    n = std::min(n, size - pos);
    out.assign(data + pos, data + pos + n);
    pos += n;
    return out;
  };
  int steps = 0;
  while (pos < size && steps++ < 64) {
    const uint8_t op = data[pos++];
    switch (op % 7) {
      case 0: {  // a raw block of up to 255 bytes, in its own buffer
        size_t n = pos < size ? data[pos++] : 0;
        auto block = take(n);
        DWORD w = 0;
        SplWrite(job, block.data(), static_cast<DWORD>(block.size()), &w);
        if (w > block.size()) __builtin_trap();
        break;
      }
      case 1: SplStartPage(job); break;
      case 2: SplEndPage(job); break;
      case 3: SplEndDoc(job); break;
      case 4: SplAbort(job); break;
      case 5: {  // a settings record: kind, extra, cut length and patched bytes
        auto head = take(4);
        head.resize(4, 0);
        std::vector<uint8_t> rec = test::Settings();
        auto patch = take(32);
        for (size_t i = 0; i + 4 <= patch.size(); i += 4) {
          size_t off = zv::le::get16(patch.data(), i) % rec.size();
          rec[off] = patch[i + 2];
          if (off + 1 < rec.size()) rec[off + 1] = patch[i + 3];
        }
        auto block = test::SettingsBlock(head[0] & 1 ? 0x11 : 0x12, rec, head[1] % 9);
        // The last few bytes cut off (erased: a shrink never appends).
        block.erase(block.end() - std::min<ptrdiff_t>(ptrdiff_t(block.size()), head[2] % 16), block.end());
        DWORD w = 0;
        SplWrite(job, block.data(), static_cast<DWORD>(block.size()), &w);
        if (w > block.size()) __builtin_trap();
        break;
      }
      case 6: {
        auto c = take(36);
        c.resize(36, 0);
        SplSetRkpComment(job, c.data());
        break;
      }
    }
  }
  SplEndDoc(job);
  SplClose(job);
  return 0;
}
