// Fixture of the page and record handler tests: a started player on the
// recording engine (and, for zvoutf and zvoutm, the output-module stand-in
// with a running output job), its context table called slot by slot, and the
// engine lines each step wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/player/context.h"
#include "output/player/output_module.h"
#include "output/tests/player_fixture.h"
#include "platform/base/endian.h"
#include "platform/base/proc_cast.h"

namespace player_test {

using Lines = std::vector<std::string>;

// Drives a player module the way its caller would, but one context slot at a time. Start loads the
// module, finds its context through a pointer in the record's tail and makes sure an output job
// exists; the helpers then build small binary records and pass them to numbered entries of the
// context table, returning the handler's own result. Start has to succeed before any of them is
// called, because SlotFn follows Ctx() without a check. Take reads the engine side of a step and
// OutputTags the output side.
class PageFixture : public PlayerFixture {
 protected:
  void TearDown() override {
    // The context's entry 2 is code inside the module, so it has to run before FreeLibrary. A
    // start that failed leaves module_ set but may leave no context, hence the second test.
    if (module_) {
      if (zvout::DsplContext* c = Ctx()) c->head.entries[2](Record());
      FreeLibrary(module_);
    }
    // Comes last because the base frees the resource module whose handle the job record still
    // carries while the player shuts down.
    PlayerFixture::TearDown();
  }

  // Loads and starts the player ("zvoutf", "zvoutw" or "zvoutm").
  bool Start(const std::string& name) {
    name_ = name;
    const bool preview = name == "zvoutf" && (zv::le::get32(Record(), jsr::kJobFlags) & 0x400);
    // Tail offset at which this player keeps its context pointer. zvoutf has two of them, chosen
    // by bit 0x400 of the job flags, so those flags must be set before Start.
    slot_ = name == "zvoutw" ? zvout::kTailSlotW : preview ? zvout::kTailSlotPreview : zvout::kTailSlotF;
    module_ = LoadLibraryA((Modules() / (name + ".so")).c_str());
    if (!module_) return false;
    auto start = reinterpret_cast<int32_t (*)(uint8_t*)>(GetProcAddress(module_, "DsplStartDoc"));
    if (!start || start(Record()) != 1) return false;
    EnsureOutputJob();
    // Clears what the start wrote, so that the first Take() returns only lines of the steps the
    // test makes.
    ClearEngineLog();
    return Ctx() != nullptr;
  }

  // The output job of zvoutf and zvoutm, started through the stand-in when
  // the player's start has not made one.
  void EnsureOutputJob() {
    zvout::DsplContext* c = Ctx();
    // zvoutw is left without an output job, an existing job is kept, and without the om100 entry
    // there is nothing to create one with.
    if (!c || name_ == "zvoutw" || c->outputJob || !c->om100) return;
    auto create = reinterpret_cast<zvout::PFN_OmCreate>(c->om100);
    auto release = reinterpret_cast<zvout::PFN_OmRelease>(c->om101);
    intptr_t y = create(1, Record(), kIni, 0, 0, capture_.stream);
    intptr_t z = create(2, Record(), kIni, 0, 0, capture_.stream);
    if (name_ == "zvoutf") {
      uint8_t startRecord[24] = {};
      reinterpret_cast<zvout::PFN_OmStartJob>(c->om2210)(&c->outputJob, y, z, startRecord, c->paperOri.data(),
                                                         c->subfolder);
    } else {
      reinterpret_cast<zvout::PFN_OmStartJobM>(c->om10)(&c->outputJob, y, z, c->paperOri.data(), c->subfolder);
    }
    // Only the two helper objects go back, each under the number it was created with; the job
    // itself stays in c->outputJob.
    release(1, y);
    release(2, z);
  }

  // Read afresh from the record on each call, so a context the player replaces or clears is
  // noticed.
  zvout::DsplContext* Ctx() { return zvout::TailGet<zvout::DsplContext*>(Record(), slot_); }

  template <class F>
  F SlotFn(int slot) {
    // F must match the slot's real signature; the cast cannot check it.
    return zv::ProcCast<F>(Ctx()->head.entries[slot]);
  }

  int32_t StartPage(uint32_t* info = nullptr) {
    uint32_t local[2] = {};
    return SlotFn<int32_t (*)(uint8_t*, uint32_t*)>(3)(Record(), info ? info : local);
  }
  int32_t EndPage() { return SlotFn<int32_t (*)(uint8_t*)>(4)(Record()); }
  int32_t NextBand(int32_t* window, int32_t n) {
    return SlotFn<int32_t (*)(uint8_t*, int32_t*, int32_t)>(5)(Record(), window, n);
  }
  int32_t Rec(int slot, const Bytes& rec) {
    return SlotFn<int32_t (*)(uint8_t*, const uint8_t*)>(slot)(Record(), rec.data());
  }
  int32_t PathBegin(uint8_t flags = 0) { return Rec(6, Bytes{0x31, flags, 0, 0}); }
  int32_t PathEnd(uint8_t flags) { return Rec(7, Bytes{0x33, flags, 0, 0}); }
  // The 8-byte head and the point data travel as separate pointers, with null for empty data. The
  // count is taken as given, not derived from the data, so a test can announce a number that
  // differs from the points supplied.
  int32_t Segments(uint8_t flags, uint16_t subKind, uint32_t count, const Bytes& data) {
    Bytes head(8);
    head[0] = 0x32;
    head[1] = flags;
    Put16(head, 2, subKind);
    Put32(head, 4, count);
    return SlotFn<int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*)>(13)(Record(), head.data(),
                                                                          data.empty() ? nullptr : data.data());
  }
  int32_t FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    Bytes r(20);
    Put32(r, 0, uint32_t(x0)), Put32(r, 4, uint32_t(y0)), Put32(r, 8, uint32_t(x1)), Put32(r, 12, uint32_t(y1));
    Put32(r, 16, colour);
    return SlotFn<int32_t (*)(uint8_t*, void*, void*, const uint8_t*, void*)>(9)(Record(), nullptr, nullptr,
                                                                               r.data(), nullptr);
  }
  int32_t SetOrigin(int32_t x, int32_t y) {
    const int32_t p[2] = {x, y};
    return SlotFn<int32_t (*)(uint8_t*, const int32_t*)>(16)(Record(), p);
  }
  // Shares slot 17 with ClipReset; the lead byte, 0x51 here and 0x52 there, tells the two records
  // apart.
  int32_t ClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Bytes r(20);
    r[0] = 0x51;
    r[1] = 0x81;
    Put32(r, 4, uint32_t(x0)), Put32(r, 8, uint32_t(y0)), Put32(r, 12, uint32_t(x1)), Put32(r, 16, uint32_t(y1));
    return Rec(17, r);
  }
  int32_t ClipReset() { return Rec(17, Bytes{0x52, 0, 0, 0}); }
  // The dash count stands at 16 and the dashes follow from 20, so two dashes make a 28-byte record
  // with values at 20 and 24. Miter precedes width in the record, unlike in the argument list.
  int32_t Pen(int16_t style, int16_t width, uint32_t colour, uint32_t back = 0xFFFFFF,
              const std::vector<int32_t>& dashes = {}, int16_t miter = 10) {
    Bytes r(20 + 4 * dashes.size());
    r[0] = 0x61;
    Put16(r, 2, uint16_t(style)), Put16(r, 4, uint16_t(miter)), Put16(r, 6, uint16_t(width));
    Put32(r, 8, colour), Put32(r, 12, back), Put32(r, 16, uint32_t(dashes.size()));
    for (size_t k = 0; k < dashes.size(); ++k) Put32(r, 20 + 4 * k, uint32_t(dashes[k]));
    return Rec(18, r);
  }
  // A declaredSize of zero or more replaces the true pattern length in the record: 8 pattern bytes
  // with declaredSize 4 still give 24 bytes, but the word at 12 says 4.
  int32_t Brush(uint8_t kind, uint8_t hatch, uint32_t colour, uint32_t back = 0xFFFFFF, const Bytes& pattern = {},
                int32_t declaredSize = -1) {
    Bytes r(16 + pattern.size());
    r[0] = 0x62;
    r[2] = kind;
    r[3] = hatch;
    Put32(r, 4, colour), Put32(r, 8, back);
    Put32(r, 12, declaredSize >= 0 ? uint32_t(declaredSize) : uint32_t(pattern.size()));
    std::copy(pattern.begin(), pattern.end(), r.begin() + 16);
    return Rec(19, r);
  }
  int32_t Mix(uint16_t mix) {
    Bytes r(4);
    r[0] = 0x64;
    Put16(r, 2, mix);
    return Rec(21, r);
  }

  // Points as the 16-bit or 32-bit record data.
  static Bytes P16(const std::vector<int16_t>& v) {
    Bytes b(2 * v.size());
    for (size_t k = 0; k < v.size(); ++k) Put16(b, 2 * k, uint16_t(v[k]));
    return b;
  }
  static Bytes P32(const std::vector<int32_t>& v) {
    Bytes b(4 * v.size());
    for (size_t k = 0; k < v.size(); ++k) Put32(b, 4 * k, uint32_t(v[k]));
    return b;
  }

  // The engine lines written since the last call (and clears the log).
  Lines Take() {
    Lines l = EngineLines();
    ClearEngineLog();
    return l;
  }

  void SetPageFlags(uint32_t v) { zvout::TailPut<uint32_t>(Record(), zvout::kTailPageFlags, v); }
  void SetJobFlags(uint32_t v) { zvout::TailPut<uint32_t>(Record(), zvout::kTailJobFlags, v); }

  // The tagged records the output-module stand-in wrote so far.
  std::vector<std::string> OutputTags() {
    // Bytes still buffered in the stream reach capture_ only through this flush.
    OutputStreamFlush(capture_.stream);
    std::vector<std::string> tags;
    const std::string& b = capture_.bytes;
    for (size_t at = 0; at + 8 <= b.size();) {
      tags.push_back(b.substr(at, 4));
      // Each record is a 4-byte tag, a 32-bit payload length and the payload, so a 10-byte payload
      // moves on by 18. Nothing is consumed: a later call lists the earlier tags again.
      at += 8 + zv::le::get32(reinterpret_cast<const uint8_t*>(b.data()), at + 4);
    }
    return tags;
  }

  std::string name_;
  size_t slot_ = 0;
  HMODULE module_ = nullptr;
};

}  // namespace player_test
