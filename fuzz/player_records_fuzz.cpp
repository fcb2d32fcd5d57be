// Drives a started player page (zvoutf, zvoutw or zvoutm, by the first byte)
// on the recording engine with a sequence of arbitrary display-list records:
// path brackets and segments, pens, brushes with pattern bitmaps, text
// colours, mixes, clips, origins and solid rectangles. The target plays the
// caller's part: every record is bounded by the bytes the input still has
// (as the caller bounds records by the stream's length rules); what is inside
// a record (sub-kinds, flags, coordinates, styles, pattern headers) is the
// input's. No crash, no leak, no read outside a record.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cfgx.h"
#include "common/output_stream.h"
#include "fuzz/player_fuzz.h"
#include "output/player/context.h"
#include "output/player/job_record.h"
#include "output/player/output_module.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/module/rescontainer.h"

namespace {

namespace jsr = zv::spoolstream::jsr;
using Bytes = std::vector<uint8_t>;

using player_fuzz::Host;
using player_fuzz::WriteFile;

// A colour table of version 1024 with a screen directory for 600 dpi.
Bytes ColourTable() {
  // The stored offsets must stay in step with the writes: the 200 put at 88 (16 + 64 + 8) is where
  // the 600 goes, and the 240 put at 204 is where the next group begins. The 300 and 320 also lie
  // inside the 512 bytes, in a part left zero.
  Bytes b(512);
  std::memcpy(b.data(), "ZCTD", 4);
  zv::le::put16(b.data(), 4, 16);
  zv::le::put16(b.data(), 6, 1024);
  zv::le::put16(b.data(), 16, 64);
  zv::le::put32(b.data(), 16 + 8, 2716000);
  zv::le::put32(b.data(), 16 + 52, 0x2BFF);
  zv::le::put32(b.data(), 16 + 64 + 8, 200);
  zv::le::put16(b.data(), 200, 600);
  zv::le::put16(b.data(), 202, 1);
  zv::le::put32(b.data(), 204, 240);
  zv::le::put32(b.data(), 240, 300);
  zv::le::put32(b.data(), 244, 320);
  zv::le::put16(b.data(), 250, 16), zv::le::put16(b.data(), 252, 16), zv::le::put16(b.data(), 254, 2);
  return b;
}

// Reports the whole length as written, so the stream sees each write succeed while nothing is
// kept.
BOOL Discard(HANDLE, LPVOID, DWORD length, LPDWORD written) {
  *written = length;
  return TRUE;
}

// Built once and shared by all inputs: the driver folder, the table files, the resource module and
// the loaded players. The folder comes first because res.bin is written into it and Load takes the
// modules from it.
struct World : player_fuzz::Players {
  HMODULE resources = nullptr;
  World() {
    const std::filesystem::path drv = player_fuzz::RecordingDriver("C:\\RecDrv");
    auto table = [](int index, Bytes b) {
      WriteFile(Host(std::string("C:\\ProgramData\\ZAVRO\\ZVREC\\CFGXBIN\\") + CfgxTableFileName(index)), b);
    };
    // One row, so 4 + 8 x 1 = 12 bytes. The default value and the row's code are both 9, the paper
    // code set in the job record.
    Bytes ori(4 + 8);
    zv::le::put16(ori.data(), 0, 1), zv::le::put16(ori.data(), 2, 9), zv::le::put16(ori.data(), 4, 9);
    table(kCfgxPaperOri, ori);
    // One row again, for the same code 9; its 4760 x 6814 is the sheet size the job record
    // carries, so change them together.
    Bytes ppi(4 + 42);
    zv::le::put32(ppi.data(), 0, 1);
    zv::le::put16(ppi.data(), 4, 9);
    zv::le::put16(ppi.data(), 14, 4760), zv::le::put16(ppi.data(), 16, 6814);
    std::memcpy(ppi.data() + 18, "A4", 2), std::memcpy(ppi.data() + 28, "A4", 2);
    table(kCfgxPpi5mm, ppi);
    table(kCfgxPpi4mm, ppi);
    zv::res::Builder builder;
    std::string error;
    // The 1 is the colour table id that the job record names.
    builder.Add(zv::res::Key::Num(525), zv::res::Key::Num(1), 0, ColourTable(), error);
    Bytes container;
    builder.Build(container, error);
    WriteFile(drv / "res.bin", container);
    resources = LoadLibraryExA((drv / "res.bin").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    unsetenv("ZV_RECENGINE_LOG");
    unsetenv("ZV_RECENGINE_STATUS");
    unsetenv("ZV_RECENGINE_SECTIONS");
    Load(drv);
  }
};

// The input as a stream of bytes.
struct Input {
  const uint8_t* data;
  size_t size, pos = 0;
  size_t Left() const { return size - pos; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  // May return fewer than n bytes; callers that need a fixed size resize the result, which fills
  // it up with zeros.
  Bytes Take(size_t n) {
    n = std::min(n, Left());
    Bytes b(data + pos, data + pos + n);
    pos += n;
    return b;
  }
};

// The bytes a segment record's data needs, or SIZE_MAX when its count does
// not fit what is left.
size_t SegmentBytes(uint16_t subKind, uint32_t count, bool wide, const uint8_t* data, size_t left) {
  const size_t p = wide ? 8 : 4;
  auto fits = [left](size_t n) { return n <= left ? n : SIZE_MAX; };
  switch (subKind) {
    // The count is held against left / p before it is multiplied, so the product cannot wrap. With
    // 10 bytes left and 4-byte points, 2 points need 8 bytes and 3 are refused.
    case 1: case 6: case 18: case 20: case 22: return count > left / p ? SIZE_MAX : fits(count * p);
    case 3: case 23: case 39: return fits(5 * p);
    case 7: return fits(2 * p);
    case 72: return fits(3 * p);
    case 256: return fits(p + 3);
    case 4: return count == 0 || count > left / p ? SIZE_MAX : fits(count * p);
    // Groups vary in size, so the walk reads each one's leading number n: 6 gives 3 spans and 8 +
    // 4 x 3 = 20 bytes, while 0, 1 or a negative n takes 12. The tests against left - at come
    // before the read and before the step, so at never passes left.
    case 5: {
      size_t at = 0;
      for (uint32_t g = 0; g < count; ++g) {
        if (left - at < 6) return SIZE_MAX;
        const int16_t n = int16_t(zv::le::get16(data, at));
        const size_t spans = n / 2 > 0 ? size_t(n / 2) : 0;
        const size_t need = spans ? 8 + 4 * spans : 12;
        if (need > left - at) return SIZE_MAX;
        at += need;
      }
      return at;
    }
    // The 32-bit point counts come first, then the points they add up to: counts of 2 and 3 with
    // 4-byte points need 4 x 2 + 5 x 4 = 28 bytes. The sum is tested after each addition, before
    // it can grow large enough to wrap.
    case 0x4014: case 0x4016: {
      if (count > left / 4) return SIZE_MAX;
      size_t points = 0;
      for (uint32_t i = 0; i < count; ++i) {
        points += zv::le::get32(data, 4 * size_t(i));
        if (points > left / p) return SIZE_MAX;
      }
      return fits(4 * size_t(count) + points * p);
    }
    // An unlisted sub-kind needs no data, so its record is still sent, with a null data pointer.
    default: return 0;
  }
}

}  // namespace

// Keeps a caller's order: start the document, start a page, send records, end the page, end the
// document. If a start fails, the steps that depend on it are skipped, but the closing steps for
// the context and the stream still run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1 || !world.resources) return 0;
  Input in{data, size};
  const int which = in.Byte() % 3;
  if (!world.start[which]) return 0;
  Bytes record(zvout::kJobRecordSize, 0);
  jsr::InitRecord(std::span<uint8_t>(record.data(), jsr::kSize));
  jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, "C:\\RecDrv\\model.ini");
  e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVREC");
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "Records");
  e.U32(jsr::kSheetWidth, 4760), e.U32(jsr::kSheetHeight, 6814);
  e.U16(jsr::kOrientation, 1), e.U16(jsr::kPaperCode, 9), e.U16(jsr::kColor, 1);
  e.U16(jsr::kResolutionX, 600), e.U16(jsr::kResolutionY, 600);
  e.U16(jsr::kColorTableId, 1), e.U16(jsr::kUnitWidth, 600), e.U16(jsr::kUnitDivisor, 600);
  e.U32(jsr::kPrinterMemory, 64u << 20);
  e.U32(jsr::kPageValue5410, 3);
  zvout::TailPut<HMODULE>(record.data(), zvout::kTailResourceModule, world.resources);
  OutputStreamOptions o{};
  o.callback = &Discard;
  OutputStream* stream = nullptr;
  OutputStreamCreate(&o, &stream);
  if (stream) stream->callbackUser = stream;
  zvout::TailPut<OutputStream*>(record.data(), zvout::kTailOutputRecord, stream);
  uint8_t* r = record.data();
  // zvoutw keeps its context in a slot of its own; zvoutf and zvoutm share the other.
  const size_t slot = which == 1 ? zvout::kTailSlotW : zvout::kTailSlotF;
  if (world.start[which](r) == 1) {
    auto* ctx = zvout::TailGet<zvout::DsplContext*>(r, slot);
    // The output job of zvoutf and zvoutm, through the stand-in, when the
    // start has not made one.
    if (which != 1 && !ctx->outputJob && ctx->om100 && ctx->om101) {
      auto create = reinterpret_cast<zvout::PFN_OmCreate>(ctx->om100);
      intptr_t y = create(1, r, "C:\\RecDrv\\model.ini", 0, 0, stream);
      intptr_t z = create(2, r, "C:\\RecDrv\\model.ini", 0, 0, stream);
      // y and z serve only the start call and are released below whichever branch ran. The 24 zero
      // bytes are a temporary that lasts until this call returns.
      if (which == 0 && ctx->om2210)
        reinterpret_cast<zvout::PFN_OmStartJob>(ctx->om2210)(&ctx->outputJob, y, z, Bytes(24).data(),
                                                             ctx->paperOri.data(), ctx->subfolder);
      if (which == 2 && ctx->om10)
        reinterpret_cast<zvout::PFN_OmStartJobM>(ctx->om10)(&ctx->outputJob, y, z, ctx->paperOri.data(),
                                                            ctx->subfolder);
      reinterpret_cast<zvout::PFN_OmRelease>(ctx->om101)(1, y);
      reinterpret_cast<zvout::PFN_OmRelease>(ctx->om101)(2, z);
    }
    // The entries differ in signature, so a slot is cast to a neutral function type here and to
    // its real one at the call; a wrong pairing of number and type still compiles.
    auto entry = [ctx](int s) { return reinterpret_cast<void (*)()>(ctx->head.entries[s]); };
    using Rec = int32_t (*)(uint8_t*, const uint8_t*);
    uint32_t info[2];
    zvout::TailPut<uint32_t>(r, zvout::kTailPageFlags, in.Byte() & 1 ? (1u << 18) : 0);
    if (reinterpret_cast<int32_t (*)(uint8_t*, uint32_t*)>(entry(3))(r, info) == 1) {
      for (int steps = 0; steps < 256 && in.Left(); ++steps) {
        const uint8_t op = in.Byte() % 11;
        switch (op) {
          case 0: {
            Bytes rec = in.Take(4);
            rec.resize(4);
            reinterpret_cast<Rec>(entry(6))(r, rec.data());
            break;
          }
          case 1: {
            Bytes rec = in.Take(4);
            rec.resize(4);
            reinterpret_cast<Rec>(entry(7))(r, rec.data());
            break;
          }
          case 2: {
            Bytes head = in.Take(8);
            head.resize(8);
            // The top bit of byte 1 selects wide points. A refused record has still used up its 8
            // header bytes, and the loop goes on after them.
            const uint16_t sub = zv::le::get16(head.data(), 2);
            const uint32_t count = zv::le::get32(head.data(), 4);
            const size_t need = SegmentBytes(sub, count, head[1] & 0x80, in.data + in.pos, in.Left());
            if (need == SIZE_MAX) break;  // the caller refuses a record its data does not hold
            Bytes rest = in.Take(need);
            reinterpret_cast<int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*)>(entry(13))(
                r, head.data(), rest.empty() ? nullptr : rest.data());
            break;
          }
          case 3: {  // pen
            Bytes rec = in.Take(16);
            rec.resize(20);
            const uint32_t wanted = in.Byte();
            // Only whole 4-byte values count: 10 wanted with 9 bytes left gives 2, so the stored
            // count matches what follows it.
            const uint32_t n = std::min<uint32_t>(wanted, uint32_t(in.Left() / 4));
            zv::le::put32(rec.data(), 16, n);
            Bytes values = in.Take(4 * size_t(n));
            rec.insert(rec.end(), values.begin(), values.end());
            reinterpret_cast<Rec>(entry(18))(r, rec.data());
            break;
          }
          case 4: {  // brush
            Bytes rec = in.Take(12);
            rec.resize(16);
            const uint32_t low = in.Byte();
            const uint32_t high = in.Byte();
            // The length is cut to 10 bits, at most 1,023, and then to the bytes left: low 5 and
            // high 6 make 0x605, masked to 0x205 = 517.
            const uint32_t n = std::min<uint32_t>((low | (high << 8)) & 0x3FF, uint32_t(in.Left()));
            zv::le::put32(rec.data(), 12, n);
            Bytes pattern = in.Take(n);
            rec.insert(rec.end(), pattern.begin(), pattern.end());
            reinterpret_cast<Rec>(entry(19))(r, rec.data());
            break;
          }
          case 5: {
            Bytes rec = in.Take(4);
            rec.resize(4);
            reinterpret_cast<Rec>(entry(in.Byte() & 1 ? 20 : 21))(r, rec.data());
            break;
          }
          case 6: {
            Bytes rec = in.Take(20);
            rec.resize(20);
            reinterpret_cast<Rec>(entry(17))(r, rec.data());
            break;
          }
          case 7: {
            Bytes p = in.Take(8);
            p.resize(8);
            int32_t point[2];
            std::memcpy(point, p.data(), 8);
            reinterpret_cast<int32_t (*)(uint8_t*, const int32_t*)>(entry(16))(r, point);
            break;
          }
          case 8: {
            const bool wide = in.Byte() & 1;
            Bytes rect = in.Take(wide ? 20 : 12);
            rect.resize(20);
            reinterpret_cast<int32_t (*)(uint8_t*, void*, void*, const uint8_t*, void*)>(entry(wide ? 9 : 8))(
                r, nullptr, nullptr, rect.data(), nullptr);
            break;
          }
          case 9: {  // zvoutm steps its bands
            int32_t window[4];
            reinterpret_cast<int32_t (*)(uint8_t*, int32_t*, int32_t)>(entry(5))(r, window, in.Byte() % 4);
            break;
          }
          default: {  // a new page
            reinterpret_cast<int32_t (*)(uint8_t*)>(entry(4))(r);
            // No record may follow when the new page does not start; 256 ends the loop.
            if (reinterpret_cast<int32_t (*)(uint8_t*, uint32_t*)>(entry(3))(r, info) != 1) steps = 256;
            break;
          }
        }
      }
      reinterpret_cast<int32_t (*)(uint8_t*)>(entry(4))(r);
    }
    // The slot is read again since the calls above may have changed it. An odd input size ends
    // through entry 1, an even one through entry 2.
    if (auto* head = zvout::TailGet<zvout::DsplContext*>(r, slot)) head->head.entries[size & 1 ? 1 : 2](r);
  }
  // Covers a failed start and a context the call above left behind; a null slot means there is
  // nothing to end.
  if (auto* head = zvout::TailGet<zvout::DsplContext*>(r, slot)) head->head.entries[2](r);
  if (stream) {
    // The stream goes last, because the job record holds its pointer through the calls above.
    stream->callbackUser = nullptr;
    OutputStreamClose(stream);
  }
  return 0;
}
