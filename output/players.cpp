// A display-list player module: zvoutf, zvoutw or zvoutm, chosen at build time
// by ZV_PLAYER (0, 1, 2). Exports DsplStartDoc (ordinal 1) and ZVDataOut
// (ordinal 1000); zvoutw also its job writer's entry points.
#include <cstdint>

#include "common/output_stream.h"
#include "output/band/band_output.h"
#include "output/image/image_slots.h"
#include "output/player/job_record.h"
#include "output/player/mono_job.h"
#include "output/player/player.h"
#include "output/player/slots.h"
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"

#ifndef ZV_PLAYER
#error ZV_PLAYER must be set
#endif

namespace {

using zvout::Player;
constexpr Player kPlayer = ZV_PLAYER == 0 ? Player::F : ZV_PLAYER == 1 ? Player::W : Player::M;

int32_t EndDoc(uint8_t* record) { return zvout::EndDoc(kPlayer, record); }
int32_t AbortDoc(uint8_t* record) { return zvout::AbortDoc(kPlayer, record); }
// zvoutw's band step and overlay do nothing but succeed; each has the type
// its callers call it through.
int32_t DoNothing(uint8_t*) { return 1; }
int32_t NoBandStep(uint8_t*, int32_t*, int32_t) { return 1; }
ZV_CHECK_PROC_TYPE(NoBandStep, zvout::DsplNextBand);

}  // namespace

ZV_EXPORT int32_t DsplStartDoc(uint8_t* record);
ZV_EXPORT int32_t ZVDataOut(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t* box);

ZV_EXPORT int32_t DsplStartDoc(uint8_t* record) {
  zvout::PlayerEntries entries{};
  for (auto& e : entries.slots) e = &zvout::NotProvided;
  entries.slots[0] = &DsplStartDoc;
  entries.slots[1] = &EndDoc;
  entries.slots[2] = &AbortDoc;
  if (kPlayer == Player::W) {
    entries.slots[5] = zv::ProcCast<zvout::DsplEntry>(&NoBandStep);
    entries.slots[22] = &DoNothing;
  }
  zvout::FillImageSlots<kPlayer>(entries.slots);
  zvout::FillPageAndRecordSlots<kPlayer, &ZVDataOut>(entries.slots);
  entries.bandSink = &ZVDataOut;
  return zvout::StartDoc(kPlayer, record, entries);
}

ZV_EXPORT int32_t DllMain(void*, uint32_t, void*) { return 1; }

#if ZV_PLAYER == 1

// The monochrome engine's section protocol (kind ignored): an announcement
// without data, then the section's bytes.
ZV_EXPORT int32_t ZVDataOut(uint16_t, uint16_t sectionId, void* data, uint32_t length, void* user, int32_t*) {
  auto* ctx = static_cast<zvout::DsplContext*>(user);
  return zvout::MonoSectionOut(ctx ? ctx->job : nullptr, sectionId, data, length);
}

ZV_EXPORT int32_t InitJob(zvout::MonoJob** out, const uint8_t* settings, OutputStream* stream,
                          const uint8_t* paperTable, const char* subfolder) {
  size_t size = paperTable ? 4 + 8 * size_t(uint16_t(paperTable[0] | (paperTable[1] << 8))) : 0;
  return zvout::MonoInitJob(out, settings, stream, paperTable, size, subfolder);
}
ZV_EXPORT int32_t DestroyJob(zvout::MonoJob* job) { return zvout::MonoDestroyJob(job); }
ZV_EXPORT int32_t InitPage(zvout::MonoJob* job, const uint32_t* pageWord) {
  return zvout::MonoInitPage(job, pageWord);
}
ZV_EXPORT int32_t TerminatePage(zvout::MonoJob* job, int32_t flag) { return zvout::MonoTerminatePage(job, flag); }
ZV_EXPORT int64_t CreateStruct(int32_t kind, const void* a, intptr_t, intptr_t, intptr_t, int64_t f) {
  if (kind == 1) return reinterpret_cast<intptr_t>(a);
  if (kind == 2) return f;
  if (kind == 10 && a) {
    auto rec = zv::spoolstream::jsr::View(std::span<const uint8_t>(static_cast<const uint8_t*>(a),
                                                                   zv::spoolstream::jsr::kSize));
    uint32_t v = (uint32_t(rec.U16(zv::spoolstream::jsr::kUnitWidth)) << 16) |
                 rec.U16(zv::spoolstream::jsr::kUnitDivisor);
    return int64_t(int32_t(v));
  }
  return 0;
}
ZV_EXPORT int32_t DestroyStruct() { return 1; }

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {{1, reinterpret_cast<void*>(&DsplStartDoc)},
                                           {1000, reinterpret_cast<void*>(&ZVDataOut)},
                                           {0, nullptr}};

#else

// zvoutf: planes to the output module's DataOut4, or the page image in
// preview mode; zvoutm: the band forwarded to the output module's ordinal 12.
ZV_EXPORT int32_t ZVDataOut(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t* box) {
  auto* ctx = static_cast<zvout::DsplContext*>(user);
  if (kPlayer == Player::M) return zvout::MBandOut(ctx, kind, band, bits, length, box);
  if (ctx && ctx->preview) return zvout::PreviewBandOut(ctx, kind, band, bits, length);
  return zvout::FBandOut(ctx, kind, band, bits, length);
}

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {{1, reinterpret_cast<void*>(&DsplStartDoc)},
                                           {1000, reinterpret_cast<void*>(&ZVDataOut)},
                                           {0, nullptr}};

#endif
