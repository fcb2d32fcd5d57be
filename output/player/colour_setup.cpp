/*
 * Starts the output side of a job from its record and the colour table header. StartColourOutput
 * fills a ColorSetupParams, lets the adjustment resource change its percentages, has the colour
 * objects built from it and copies the results into the context. It then makes two output module
 * handles, starts the output job with a 24-byte start record and releases the handles again.
 * StartOutputJobM does only the handle and start steps. The context's outputFlag is cleared during
 * the fill and read by the start record, so that order matters.
 */
#include "output/player/colour_setup.h"

#include <cstring>
#include <new>

#include "common/output_stream.h"
#include "output/player/context.h"
#include "output/player/output_module.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"

namespace zvout {

namespace {

using namespace colour_field;

// 1 -> 2, 2 -> 1, 3 -> 4, 4 -> 3, any other value the default.
uint16_t ModeMap(uint16_t v, uint16_t otherwise) {
  switch (v) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return otherwise;
  }
}

// The selector in FillColorSetupParams and the word at 18 of the start record both depend on this
// test, so the two agree on when header word 44 counts.
bool AlternativeSettings(const jsr::View& rec) {
  return (rec.U32(jsr::kDeviceFlags5394) & 1) && rec.U16(kAlternative) == 1;
}

}  // namespace

void FillColorSetupParams(const jsr::View& rec, const uint8_t header[64], ColorSetupParams* p,
                          uint32_t* outputFlag) {
  *p = ColorSetupParams{};
  p->first = rec.U16(jsr::kWord656) == 4 ? 1 : 0;
  const uint16_t g = rec.U16(kGammaCode);
  // Code 18 has no case of its own: it gets 180 as the fallback, like every code other than 15 and
  // 22.
  p->gamma = g == 15 ? 150 : g == 22 ? 220 : 180;
  p->colour = rec.U16(jsr::kColor) == 2 ? 1 : 0;
  p->item4[0] = rec.I16(kSettingsFirst);
  p->item4[1] = rec.I16(kSettingsFirst + 2);
  // Tests bit 1 of the device flags, not the bit 0 that AlternativeSettings tests, so these two
  // header words can apply without the selector rule and the other way round.
  if ((rec.U32(jsr::kDeviceFlags5394) & 2) && rec.U16(kAlternative) == 1 &&
      (rec.U32(jsr::kJobOptions2760) & (1u << 10))) {
    p->item4[0] = int16_t(zv::le::get16(header, 46));
    p->item4[1] = int16_t(zv::le::get16(header, 48));
  }
  const uint16_t defaults[3] = {1, 2, 2};
  for (int i = 0; i < 3; ++i) {
    ColorSettingsGroup& grp = p->groups[i];
    // Offsets are in bytes. Group 1 starts at 2820 + 16 = 2836, so its mode word is at 2848 and
    // its sub-mode word at 2850.
    const size_t base = kSettingsFirst + kGroupStride * size_t(i);
    for (int s = 0; s < 6; ++s) grp.settings[s] = rec.I16(base + 2 * size_t(s));
    grp.mode = ModeMap(rec.U16(base + 12), defaults[i]);
    const uint16_t sub = rec.U16(base + 14);
    // The same sub-mode code can differ by group: 4 gives 2 in all groups, but 5 gives 2, 4 and 3
    // in turn.
    if (i == 0) grp.subMode = sub == 2 ? 1 : sub == 3 ? 3 : 2;
    else if (i == 1) grp.subMode = sub == 2 ? 1 : sub == 3 ? 3 : sub == 5 ? 4 : 2;
    else grp.subMode = sub == 2 ? 1 : sub == 4 ? 2 : 3;
    grp.percentage = 100;
    // The test is on the mapped mode, so record modes 1 and 2 clear the flag, and so does an
    // unknown mode, whose default is 1 or 2. Only when all three groups hold 3 or 4 does this loop
    // leave the flag alone.
    if (grp.mode == 1 || grp.mode == 2) *outputFlag = 0;
  }
  p->fourthPercentage = 100;
  p->selector = 2;
  if (AlternativeSettings(rec)) {
    p->selector = zv::le::get16(header, 44) == 1 ? 1 : 2;
    *outputFlag = 0;
  }
}

int32_t ApplyColorResourceOverrides(HMODULE resources, const jsr::View& rec, ColorSetupParams* p) {
  HGLOBAL copy = LoadColorAdjustResource(resources);
  if (!copy) return 0;
  const auto* data = static_cast<const uint8_t*>(copy);
  const size_t size = GlobalSize(copy);
  const int16_t amount = rec.I16(jsr::kWord2878);
  // A colour of 1 here stands for record colour 2. The size test covers the two lead words read
  // below.
  if (amount == 0 || p->colour != 1 || size < 4) {
    GlobalFree(copy);
    return 0;
  }
  // Set before any record is looked at, so it holds even when none matches. An amount of -20 gives
  // 80.
  p->fourthPercentage = uint16_t(100 + amount);
  if (zv::le::get16(data, 0) == 1) {
    const uint16_t count = zv::le::get16(data, 2);
    const uint16_t key = uint16_t(rec.I16(kAdjustKey));
    const uint16_t dpi = rec.U16(kAdjustResolution);
    // Records that do not fit the resource are not read.
    for (size_t i = 0; i < count && 4 + 16 * (i + 1) <= size; ++i) {
      const uint8_t* r = data + 4 + 16 * i;
      const uint16_t kind = zv::le::get16(r, 2), cls = zv::le::get16(r, 4);
      const bool resolution = cls == 0 || (cls == 1 && dpi == 300) || (cls == 2 && dpi == 600) ||
                              (cls == 3 && dpi == 1200);
      // The first record that passes ends the search, even if none of its three group words is 1.
      // Class 0 fits every resolution.
      if (zv::le::get16(r, 0) != key || kind > 1 || !resolution) continue;
      for (int g = 0; g < 3; ++g)
        if (zv::le::get16(r, 6 + 2 * size_t(g)) == 1) p->groups[g].percentage = uint16_t(100 + amount);
      break;
    }
  }
  GlobalFree(copy);
  return 1;
}

void BuildOutputStartRecord(const jsr::View& rec, const uint8_t header[64], uint32_t outputWord,
                            uint32_t outputFlag, uint8_t out[24]) {
  std::memset(out, 0, 24);
  zv::le::put16(out, 0, 4);
  zv::le::put16(out, 2, zv::le::get16(header, 2));
  zv::le::put32(out, 4, outputWord);
  zv::le::put16(out, 8, zv::le::get16(header, 28));
  zv::le::put16(out, 10, zv::le::get16(header, 30));
  zv::le::put32(out, 12, zv::le::get32(header, 40));
  zv::le::put16(out, 16, zv::le::get16(header, 22));
  // The word stays 0 unless the alternative settings are chosen, even if the header holds a value
  // there.
  zv::le::put16(out, 18, AlternativeSettings(rec) ? zv::le::get16(header, 44) : 0);
  zv::le::put32(out, 20, outputFlag);
}

namespace {

struct Handles {
  DsplContext* ctx;
  intptr_t y = 0, z = 0;
  // Kinds 1 and 2 and the unit pair; false when a handle is null.
  bool Make(uint8_t* record) {
    // Both entries are called without a test, so om100 and om101 must be bound before Make or
    // Release runs.
    auto create = reinterpret_cast<PFN_OmCreate>(ctx->om100);
    auto release = reinterpret_cast<PFN_OmRelease>(ctx->om101);
    const jsr::View rec = RecordView(record);
    const std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
    void* out = TailGet<void*>(record, kTailOutputRecord);
    y = create(1, record, ini.c_str(), 0, 0, out);
    if (!y) return false;
    z = create(2, record, ini.c_str(), 0, 0, out);
    // The first handle is given back here, so a caller may return at once when Make fails.
    if (!z) {
      release(1, y);
      y = 0;
      return false;
    }
    // Kind 10 yields a packed number instead of a handle to release: 0x00640032 gives unitW 100
    // and unitH 50.
    const uint32_t units = uint32_t(create(10, record, nullptr, 0, 0, nullptr));
    ctx->unitW = int16_t(units >> 16);
    ctx->unitH = int16_t(units & 0xFFFF);
    return true;
  }
  // There is no destructor, so a caller must call this after a successful Make. Zeroing both
  // handles makes a second call do nothing.
  void Release() {
    auto release = reinterpret_cast<PFN_OmRelease>(ctx->om101);
    if (y) release(1, y);
    if (z) release(2, z);
    y = z = 0;
  }
};

}  // namespace

bool StartColourOutput(DsplContext* ctx, uint8_t* record, const ColourTable& table, const uint8_t header[64]) {
  const jsr::View rec = RecordView(record);
  const HMODULE resources = TailGet<HMODULE>(record, kTailResourceModule);
  ColorSetupParams params;
  FillColorSetupParams(rec, header, &params, &ctx->outputFlag);
  ApplyColorResourceOverrides(resources, rec, &params);
  // The colour data: the table header plus its word 0, bounded by the resource.
  const uint32_t at = table.header + uint32_t(int32_t(int16_t(zv::le::get16(header, 0))));
  // With header offset 4, a word of -8 gives 0xFFFFFFFC, which fails this test; the builder then
  // gets null and length 0.
  const bool inside = at < table.size;  // a negative word 0 before the resource wraps past its size
  const bool built = BuildColorObjects(&params, inside ? table.base + at : nullptr, inside ? table.size - at : 0);
  // A colour job cannot print without object 0 (the fallback of every class).
  if (!built && params.colour == 1) return false;
  // The context holds the object pointers from here on, so the failing returns below leave them in
  // place.
  for (int i = 0; i < 4; ++i) ctx->conversion.objects[i] = params.objects[i];
  ctx->conversion.selector = 1;
  ctx->conversion.order = ctx->planeOrder;
  for (int i = 0; i < 3; ++i) ctx->colourWords[i] = params.classWords[i];
  // An engine without this entry is skipped and the start goes on.
  if (auto attribute = Immd<PFN_IMMDColorAttribute>(ctx, 1312))
    attribute(uint8_t(params.classWords[0]), uint8_t(params.classWords[1]), uint8_t(params.classWords[2]),
              ctx->engine);

  Handles h{ctx};
  if (!h.Make(record)) return false;
  uint8_t start[24];
  BuildOutputStartRecord(rec, header, params.outputWord, ctx->outputFlag, start);
  const int32_t r = reinterpret_cast<PFN_OmStartJob>(ctx->om2210)(&ctx->outputJob, h.y, h.z, start,
                                                                   ctx->paperOri.data(), ctx->subfolder);
  h.Release();
  // The handles are already released at this point, whatever the result. Clearing outputJob keeps
  // a failed start from looking like a running job.
  if (r < 0) {
    ctx->outputJob = nullptr;
    return false;
  }
  const uint16_t colour = rec.U16(jsr::kColor);
  // Record colour 1 always asks for the block; colour 2 needs the tail flag as well.
  const bool block = colour == 1 || (colour == 2 && (TailGet<uint32_t>(record, kTailJobFlags) & kTailColourBlock));
  if (ctx->om2220 && block) {
    auto* bytes = new (std::nothrow) uint8_t[256]();
    // The output job is already running here, so it has to be ended before the start can report
    // failure.
    if (!bytes) {
      reinterpret_cast<PFN_OmEndJob>(ctx->om14)(ctx->outputJob);
      ctx->outputJob = nullptr;
      return false;
    }
    // Without object 3 the block is still sent, as 256 zero bytes.
    if (params.objects[3]) std::memcpy(bytes, params.objects[3]->greyToBlack, 256);
    reinterpret_cast<PFN_OmColourBlock>(ctx->om2220)(ctx->outputJob, 2, bytes, 256, 0);
    delete[] bytes;
  }
  return true;
}

bool StartOutputJobM(DsplContext* ctx, uint8_t* record) {
  Handles h{ctx};
  if (!h.Make(record)) return false;
  const int32_t r = reinterpret_cast<PFN_OmStartJobM>(ctx->om10)(&ctx->outputJob, h.y, h.z, ctx->paperOri.data(),
                                                                  ctx->subfolder);
  h.Release();
  if (r < 0) {
    ctx->outputJob = nullptr;
    return false;
  }
  return true;
}

}  // namespace zvout
