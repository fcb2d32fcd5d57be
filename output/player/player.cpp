/*
 * Starts and ends print jobs for the players W, M and F. StartDoc reads the job record, settles
 * the page size, loads the engine and output modules, reads the colour table and then takes one
 * branch per player to create the engine or job. What it builds hangs on a DsplContext whose
 * pointer sits in a slot at the record's tail, where ContextOf finds it for later calls. Once that
 * slot is filled, a failing step leaves through FailStart, which undoes the work and empties the
 * slot. EndDoc and AbortDoc share Finish, which shuts the engine down before the modules are
 * unloaded.
 */
#include "output/player/player.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/cfgx.h"
#include "common/module_table.h"
#include "common/output_stream.h"
#include "common/paper_tables.h"
#include "output/player/colour_setup.h"
#include "output/player/colour_table.h"
#include "output/player/job_record.h"
#include "output/player/output_module.h"
#include "output/player/tint_block.h"
#include "output/player/trace.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace zvout {

namespace {

constexpr uint32_t kFail = 0;
// The largest page side the players accept, in pixels (about 109 inches at
// 1,200 dpi); a larger or non-positive size from the record is refused before
// any geometry is computed from it.
constexpr int32_t kMaxPageSide = 1 << 17;

// Run after long-paper, rotation and substitution changes, so it judges the final size. With both
// sides at most 131,072, adding two borders later (at most 2 * 2,184 pixels) cannot overflow an
// int32_t.
bool PageFits(const PageSize& p) {
  return p.width > 0 && p.height > 0 && p.width <= kMaxPageSide && p.height <= kMaxPageSide;
}

// F uses one of two slots depending on job flag 0x400, while M shares F's normal slot. The flag
// has to stay unchanged between StartDoc and EndDoc, or ContextOf looks in the other slot and does
// not find the job.
size_t SlotOf(Player player, const jsr::View& rec) {
  switch (player) {
    case Player::W: return kTailSlotW;
    case Player::M: return kTailSlotF;
    case Player::F: return (rec.U32(jsr::kJobFlags) & 0x400) ? kTailSlotPreview : kTailSlotF;
  }
  return kTailSlotF;
}

// Owns one global memory block and frees it on scope exit, which covers the early returns of
// StartDoc. Copying is deleted because two owners would free the block twice. The handle itself
// serves as the address, which holds for fixed memory but not for movable blocks.
struct GlobalBlock {
  HGLOBAL h = nullptr;
  GlobalBlock() = default;
  explicit GlobalBlock(HGLOBAL b) : h(b) {}
  GlobalBlock(const GlobalBlock&) = delete;
  ~GlobalBlock() {
    if (h) GlobalFree(h);
  }
  const uint8_t* data() const { return static_cast<const uint8_t*>(h); }
  size_t size() const { return h ? GlobalSize(h) : 0; }
};

// Call this after the engine and its job have ended, because function pointers taken from these
// modules are dead afterwards.
void UnloadPlayerModules(DsplContext* ctx) {
  if (ctx->engineModule) FreeLibrary(ctx->engineModule);
  if (ctx->outputModule) FreeLibrary(ctx->outputModule);
  ctx->engineModule = ctx->outputModule = nullptr;
}

// Returns null both when no path is known for the code and when Windows cannot load the file, so
// callers need a single check.
HMODULE LoadByKey(DriverModuleCode code, const std::string& ini) {
  char path[MAX_PATH] = {};
  if (!GetModulePath(code, path, ini.c_str())) return nullptr;
  return LoadLibraryA(path);
}

// Frees everything the context owns and clears the slot.
void Release(uint8_t* record, DsplContext* ctx) {
  for (void*& b : ctx->handlerBuffers)
    if (b) {
      GlobalFree(b);
      b = nullptr;
    }
  delete[] ctx->planes;
  delete[] ctx->work;
  if (ctx->pageSeq.previewImage) GlobalFree(ctx->pageSeq.previewImage);
  FreeColorTables(ctx->conversion.objects);
  FreeTintBlockBitmap(ctx->tintBitmap);
  UnloadPlayerModules(ctx);
  // The slot number lives inside the context, so it is copied out before the delete and used
  // afterwards to clear the record.
  size_t slot = ctx->slot;
  delete ctx;
  TailPut<void*>(record, slot, nullptr);
}

// Releases what a failed start made (engine first) and clears the slot.
int32_t FailStart(uint8_t* record, DsplContext* ctx) {
  // The engine's end routine lies in the engine module, so it must run before Release unloads that
  // module. The pointers are tested because a start can fail before either object exists.
  if (ctx->engine) {
    if (auto end = Immd<PFN_IMMDEnd>(ctx, 1001)) end(ctx->engine);
    ctx->engine = nullptr;
  }
  if (ctx->job) {
    MonoDestroyJob(ctx->job);
    ctx->job = nullptr;
  }
  Release(record, ctx);
  return kFail;
}

// Resolves the output module's entries by ordinal, with one list for F and a shorter one for the
// other caller. A missing required ordinal fails the bind, and StartDoc then gives up the job.
bool BindOutputModule(DsplContext* ctx) {
  auto get = [ctx](uint32_t ord) {
    return reinterpret_cast<void*>(GetProcAddress(ctx->outputModule, MAKEINTRESOURCEA(ord)));
  };
  if (ctx->player == Player::F) {
    void** slots[] = {&ctx->om2210, &ctx->om14, &ctx->om11, &ctx->om13, &ctx->om2002, &ctx->om2200, &ctx->om2100,
                      &ctx->om2110};
    // Slot i receives ordinal i, so the pointer list above and kOmOrdinalsF must keep the same
    // order and length. A swap would still bind without error but call the wrong routine.
    for (size_t i = 0; i < std::size(kOmOrdinalsF); ++i)
      if (!(*slots[i] = get(kOmOrdinalsF[i]))) return false;
    ctx->om2220 = get(2220);  // optional
  } else {
    void** slots[] = {&ctx->om10, &ctx->om14, &ctx->om11, &ctx->om13, &ctx->om12};
    for (size_t i = 0; i < std::size(kOmOrdinalsM); ++i)
      if (!(*slots[i] = get(kOmOrdinalsM[i]))) return false;
  }
  ctx->om100 = get(100);
  ctx->om101 = get(101);
  return ctx->om100 && ctx->om101;
}

// zvoutw's screen data for the monochrome engine; false when an offset of the
// directory, its entries or records leaves the resource.
bool FindScreen(const ColourTable& t, DsplContext* ctx, const jsr::View& rec) {
  uint16_t w0 = 0;
  if (!t.HeaderU16(0, &w0)) return false;
  // The header word is a signed offset: it is sign-extended and added modulo 2^32. With the header
  // at 0x200, a word of 0xFFF0 means -16 and gives 0x1F0.
  uint32_t p = t.header + uint32_t(int32_t(int16_t(w0)));
  // Selection 1 takes a further signed hop, relative to the position just reached, to a second
  // directory block.
  if (ctx->tableSelection == 1) {
    uint16_t d = 0;
    if (!t.AtU16(p, &d)) return false;
    p += uint32_t(int32_t(int16_t(d)));
  }
  uint32_t dir = 0;
  if (!t.AtU32(p + 8, &dir)) return false;
  // The directory has 16-byte entries and no stored count. The first entry whose resolution
  // matches, or is 0 for any resolution, wins; without a match the walk ends when an entry no
  // longer fits the resource.
  for (uint32_t e = dir;; e += 16) {
    if (!t.Fits(e, 16)) return false;
    uint16_t res = zv::le::get16(t.base, e);
    if (res != 0 && res != ctx->resX) continue;
    uint16_t count = zv::le::get16(t.base, e + 2);
    uint32_t records = zv::le::get32(t.base, e + 4);
    uint16_t index = rec.U16(jsr::kWord2814);
    // A screen number outside the entry's count falls back to the first record instead of failing
    // the job.
    if (index >= count) index = 0;
    uint32_t r = records + 16u * index;
    // The sum is 32-bit, so a result below its start means it wrapped. Without that test a huge
    // offset could come round to a small one that passes Fits. Normally, records at 0x100 and
    // index 3 give 0x130.
    if (r < records || !t.Fits(r, 16)) return false;
    uint32_t data = zv::le::get32(t.base, r);
    uint32_t desc = zv::le::get32(t.base, r + 4);
    // A zero data offset stands for no screen data and becomes a null pointer below, so it skips
    // the range check; the descriptor offset gets no such exception.
    if (data && !t.Fits(data, 1)) return false;
    if (!t.Fits(desc, 1)) return false;
    // These pointers lead into the table's own bytes, and nothing is copied. The bytes must stay
    // in place for as long as monoInit and monoScreen are used.
    ctx->monoInit.screenData = data ? t.base + data : nullptr;
    ctx->monoScreen.width = zv::le::get16(t.base, r + 10);
    ctx->monoScreen.height = zv::le::get16(t.base, r + 12);
    ctx->monoScreen.rowBytes = zv::le::get16(t.base, r + 14);
    ctx->monoScreen.descriptors = t.base + desc;
    ctx->monoInit.screen = &ctx->monoScreen;
    return true;
  }
}

// The common tail of the start.
void StartTail(DsplContext* ctx, const jsr::View& rec) {
  ctx->orientation = rec.U16(jsr::kOrientation);
  ctx->bit4of658 = (rec.U16(jsr::kLayoutFlags) >> 4) & 1;
  ctx->binding = rec.U16(jsr::kDuplexWord688);
  if (ctx->player == Player::F) {
    uint16_t b = ctx->binding;
    // With orientation 1 the flag is set for binding 1 alone; with any other orientation it is set
    // for bindings 0 and 2.
    ctx->bindingSide = ctx->orientation == 1 ? (b == 1) : (b == 0 || b == 2);
  }
  // Copies bit 1 of the options into bit 0 of the context flags and keeps the rest, including the
  // 0x2 that StartDoc may have set earlier. Options 0x2 with flags 0x2 give 0x3.
  ctx->flags = (ctx->flags & ~1u) | ((rec.U32(jsr::kJobOptions2764) >> 1) & 1);
}

}  // namespace

int32_t NotProvided(uint8_t*) { return 0; }

// Gives null for a null record or an empty slot, which the page and record functions treat as "no
// job". The slot is empty again once Release has run.
DsplContext* ContextOf(Player player, const uint8_t* record) {
  if (!record) return nullptr;
  return TailGet<DsplContext*>(record, SlotOf(player, RecordView(record)));
}

// Returns 1 with the context in the slot, or 0 with the slot as it was on entry. The order
// matters: page size before geometry, modules before entry lookups, colour table before the
// engine's option flags.
int32_t StartDoc(Player player, uint8_t* record, const PlayerEntries& entries) {
  PlayerTrace("DsplStartDoc");
  if (!record) return kFail;
  const jsr::View rec = RecordView(record);
  const bool preview = player == Player::F && (rec.U32(jsr::kJobFlags) & 0x400);
  const size_t slot = SlotOf(player, rec);
  // A record whose slot still holds a job is refused: that job stays intact.
  if (TailGet<void*>(record, slot)) return kFail;
  // Resolutions divide the page border, the margins and the paper sizes.
  if (rec.U16(jsr::kResolutionX) == 0 || rec.U16(jsr::kResolutionY) == 0) return kFail;

  const std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
  const std::string model = rec.Text(jsr::kModelName, jsr::kModelNameSize);
  char sub[260] = {};
  zv::StrCopy(sub, sizeof sub, rec.Text(jsr::kPrinterName, 259));
  GetModelDataSubfolder(model.c_str(), sub);

  GlobalBlock ori(GetPaperOriTable(model.c_str(), sub, ini.c_str(), rec.U16(jsr::kPaperOriSubstitute)));
  if (!ori.h) return kFail;

  DsplContext* ctx = new (std::nothrow) DsplContext;
  if (!ctx) return kFail;
  // The context is not in the record yet, so a failed copy needs just a delete. The catch keeps
  // the allocation exception from leaving the function.
  try {
    ctx->paperOri.assign(ori.data(), ori.data() + ori.size());
  } catch (...) {
    delete ctx;
    return kFail;
  }
  ctx->player = player;
  ctx->preview = preview;
  ctx->slot = slot;
  // From here on a failure has to go through FailStart. A plain return would leave a half-built
  // context in the slot, and the next start on this record would be refused.
  TailPut<DsplContext*>(record, slot, ctx);
  zv::StrCopy(ctx->subfolder, sizeof ctx->subfolder, std::string(sub));
  std::copy(std::begin(entries.slots), std::end(entries.slots), ctx->head.entries);
  const uint32_t words[5] = {500, 0x500000, 0, 248, 248};
  std::copy(std::begin(words), std::end(words), ctx->head.words);
  ctx->cacheCount = kImageCacheCount;

  PageSize& page = ctx->page;
  page.rotate = rec.U16(jsr::kRotationFlag);
  const bool upright = rec.U16(jsr::kOrientation) == 1;
  // Orientation 1 takes the sheet as stored and any other value swaps the sides. A 4960 by 7016
  // sheet in orientation 2 becomes 7016 by 4960, and the rotation flag further down swaps it back
  // to 4960 by 7016.
  page.width = int32_t(rec.U32(upright ? jsr::kSheetWidth : jsr::kSheetHeight));
  page.height = int32_t(rec.U32(upright ? jsr::kSheetHeight : jsr::kSheetWidth));
  ctx->traceMode = ReadTraceMode();
  const PaperOri paperOri{ctx->paperOri};

  if (player == Player::F && IsLongPaper(rec, paperOri)) {
    DWORD first = 0, second = 0;
    // When no free paper size can be read, the page keeps the record's size; a size that is found
    // but yields no minimum ends the start.
    if (GetFreePaperSize(model.c_str(), sub, ini.c_str(), &first, &second)) {
      int32_t minimum = 0;
      if (!LongPaperMinimum(rec, static_cast<uint16_t>(first >> 16), &minimum)) return FailStart(record, ctx);
      ApplyLongPaperMinimum(&page, minimum);
    }
  }
  // The swap follows the long-paper step, so that minimum is applied to the unrotated page.
  if (page.rotate) std::swap(page.width, page.height);
  ctx->resX = rec.U16(jsr::kResolutionX);
  ctx->resY = rec.U16(jsr::kResolutionY);
  ctx->bandHeight = kBandHeight;

  // Modules.
  if (player == Player::W) {
    ctx->engineModule = LoadByKey(kIMMDMonoModule, ini);
    if (!ctx->engineModule) return FailStart(record, ctx);
  } else if (preview) {
    ctx->engineModule = LoadByKey(kPreviewIMMDModule, ini);
    if (!ctx->engineModule) return FailStart(record, ctx);
  } else {
    ctx->engineModule = LoadByKey(kIMMDModule, ini);
    ctx->outputModule = LoadByKey(kOutputModuleI, ini);
    if (!ctx->engineModule || !ctx->outputModule) return FailStart(record, ctx);
  }
  // Needs engineModule loaded, and the Immd lookups further down rely on it having run.
  BindImmdEntries(ctx);
  ctx->bandDivisor = 1;
  // The border is a thirtieth of an inch, or none when option bit 11 is set. At 600 dpi it is 20
  // pixels, added later on all four sides, so a 4960 by 7016 page gives the engine 5000 by 7056.
  ctx->border = (rec.U32(jsr::kJobOptions2760) & (1u << 11)) ? 0 : ctx->resX / 30;
  ctx->resX6 = int16_t(ctx->resX / 6);
  ctx->resY6 = int16_t(ctx->resY / 6);

  // W and the preview load no output module, so there is nothing to bind for them.
  if (player != Player::W && !preview && !BindOutputModule(ctx)) return FailStart(record, ctx);

  // Paper-size table, substitution, printable area.
  const bool fourMm = player == Player::F && (rec.U32(jsr::kJobOptions2760) & (1u << 11));
  GlobalBlock sizes(GetPaperSizeTable(model.c_str(), sub, ini.c_str(), fourMm));
  if (!sizes.h) return FailStart(record, ctx);
  if (player == Player::F) {
    if (!preview) SubstitutePaper(rec, paperOri, sizes.data(), sizes.size(), true, &page);
  } else {
    if (player == Player::W) {
      // Selection 1 needs bit 0x20 clear and, above 600 dpi, device flag bit 19 set as well. At
      // 600 dpi the device flag plays no part; at 1,200 dpi with the flag clear the result is 0.
      bool keep = !(rec.U16(jsr::kWord2870) & 0x20) &&
                  !(!(rec.U32(jsr::kDeviceFlags5390) & (1u << 19)) && ctx->resX > 600);
      ctx->tableSelection = keep ? 1 : 0;
    }
    if (rec.U16(jsr::kWord2870) & 0x80) ctx->flags |= 0x2;
    ctx->values5406[0] = rec.U32(jsr::kPageValue5406);
    ctx->values5406[1] = rec.U32(jsr::kPageValue5410);
    ctx->values5406[2] = rec.U32(jsr::kPageValue5414);
    bool substituted = SubstitutePaper(rec, paperOri, sizes.data(), sizes.size(), false, &page);
    ApplyPrintableArea(rec, sizes.data(), sizes.size(), substituted, &page);
  }

  if (!PageFits(page)) return FailStart(record, ctx);

  // Colour table.
  ColourTable table;
  const HMODULE resources = TailGet<HMODULE>(record, kTailResourceModule);
  const uint16_t tableId = rec.U16(jsr::kColorTableId);
  uint32_t flags = 0;
  uint8_t header[64] = {};
  if (player == Player::M) {
    // Ids from 0x8000 up load no table and go on with flags 0. Below that, the table must load and
    // must yield non-zero flags.
    if (tableId < 0x8000) {
      uint16_t word = 0;
      uint32_t f52 = 0;
      if (!LoadColourTable(resources, tableId, &table) || !table.HeaderU16(16, &word) || !table.HeaderU32(52, &f52))
        return FailStart(record, ctx);
      flags = OptionFlagsFromWord(int16_t(word), f52);
      if (!flags) return FailStart(record, ctx);
    }
  } else {
    if (!LoadColourTable(resources, tableId, &table)) return FailStart(record, ctx);
    const uint16_t v = table.version;
    if (player == Player::F) {
      // Version 256 contributes just these six words, and the rest of the 64-byte copy stays zero.
      // The flag value read at 52 is therefore 0 and the quantization bit at 36 is off, whatever
      // the resource holds there.
      if (v == 256) {
        if (!table.magic) return FailStart(record, ctx);
        for (uint32_t off : {0u, 2u, 16u, 22u, 26u, 28u}) {
          uint16_t w = 0;
          if (!table.HeaderU16(off, &w)) return FailStart(record, ctx);
          zv::le::put16(header, off, w);
        }
      } else if (v == 1024) {
        if (!table.Fits(table.header, 64)) return FailStart(record, ctx);
        std::memcpy(header, table.base + table.header, 64);
      } else {
        return FailStart(record, ctx);
      }
      flags = OptionFlagsFromWord(int16_t(zv::le::get16(header, 16)), zv::le::get32(header, 52));
    } else {
      if (v == 1024) {
        if (!table.Fits(table.header, 64)) return FailStart(record, ctx);
        std::memcpy(header, table.base + table.header, 64);
        flags = OptionFlagsFromWord(int16_t(zv::le::get16(header, 16)), zv::le::get32(header, 52));
      } else if (v == 768) {
        // Version 768 has a 16-byte header, so the fields beyond it are supplied here: fixed flags
        // 0xF, and 4 at offset 32, which later becomes monoInit.lastWord.
        if (!table.Fits(table.header, 16)) return FailStart(record, ctx);
        std::memcpy(header, table.base + table.header, 16);
        flags = 0xF;
        zv::le::put32(header, 32, 4);
      } else {
        return FailStart(record, ctx);
      }
    }
    if (!flags) return FailStart(record, ctx);
  }

  if (player == Player::F) {
    ctx->pageKind = 9;
    if (rec.U16(jsr::kStampMode) == 2 && rec.U16(jsr::kStampOption) != 0) {
      flags |= 0x1000;
      ctx->tintLayer = true;
    }
    bool adjust = false;
    if (rec.U16(jsr::kWord2878) != 0 && rec.U16(jsr::kColor) == 2) {
      // The resource is loaded merely to learn whether it exists, so the copy is freed at once.
      if (HGLOBAL copy = LoadColorAdjustResource(resources)) {
        adjust = true;
        GlobalFree(copy);
      }
    }
    if (ctx->tintLayer || adjust) flags &= ~0x80u;
    flags |= 0x20000;
    // The preview drops bits 0x20000 and 0x80 and sets 0x40000, 0x1000 and 0x400. Flags 0x200A1
    // become 0x41421. This must come after the lines above, which set 0x20000.
    if (preview) flags = (flags & ~0x20080u) | 0x41400u;
    ctx->optionFlags = flags;
    auto init = Immd<PFN_IMMDInit>(ctx, 1000);
    auto resource = Immd<PFN_IMMDGetPageResource>(ctx, 1106);
    if (!init || !resource) return FailStart(record, ctx);
    ImmdInitInfo info{entries.bandSink, ctx, 3, flags, int16_t(ctx->resX)};
    ImmdPageGeometry geometry{page.width + 2 * int32_t(ctx->border), page.height + 2 * int32_t(ctx->border),
                              kBandHeight};
    ctx->engine = init(&info, &geometry);
    if (!ctx->engine) return FailStart(record, ctx);
    if (resource(&ctx->engineW, &ctx->engineH, ctx->engine) != IMMD_OK) return FailStart(record, ctx);
    // The width reported by the engine sizes the buffers below, so a zero, negative or oversized
    // value is refused first.
    if (ctx->engineW <= 0 || ctx->engineW > kMaxPageSide + 1024) return FailStart(record, ctx);
    // Rounds the row up to a multiple of 8 bytes: a width of 5001 gives 5008.
    ctx->rowBytes = (uint32_t(ctx->engineW) + 7) & ~7u;
    ctx->planeSize = ctx->rowBytes * kBandHeight;
    const bool colour = rec.U16(jsr::kColor) == 2;
    // A colour job gets five planes in one allocation. Otherwise there are two, entered as planes
    // 0 and 4 so that both cases use the same indices, and planes 1 to 3 get no memory.
    const unsigned planeCount = colour ? 5 : 2;
    ctx->planes = new (std::nothrow) uint8_t[size_t(planeCount) * ctx->planeSize]();
    // One block holds three parts: 128 bytes, one band plane, then two rows, where work2 points.
    // The offsets in workParts must match this layout.
    ctx->work = new (std::nothrow) uint8_t[128 + 2 * size_t(ctx->rowBytes) + ctx->planeSize]();
    if (!ctx->planes || !ctx->work) return FailStart(record, ctx);
    if (colour) {
      for (unsigned i = 0; i < 5; ++i) ctx->plane[i] = ctx->planes + size_t(i) * ctx->planeSize;
    } else {
      ctx->plane[0] = ctx->planes;
      ctx->plane[4] = ctx->planes + ctx->planeSize;
    }
    ctx->compression = 4;
    ctx->outputFlag = 1;
    ctx->work2 = ctx->work + 128 + ctx->planeSize;
    ctx->workParts[0] = 128;
    ctx->workParts[1] = ctx->planeSize;
    const bool reversed = zv::le::get16(header, 22) == 1;
    ctx->planeOrder = reversed ? 1 : 0;
    // Lists planes 1 to 4 upwards, or 4 down to 1 when header word 22 is 1. Each descriptor pairs
    // the number with its plane, so number and memory stay together in either order.
    const uint16_t order[4] = {uint16_t(reversed ? 4 : 1), uint16_t(reversed ? 3 : 2), uint16_t(reversed ? 2 : 3),
                               uint16_t(reversed ? 1 : 4)};
    for (unsigned i = 0; i < 4; ++i) ctx->descriptors[i] = {order[i], ctx->plane[order[i]]};
    ctx->descriptors[4] = {zv::le::get16(header, 26), ctx->plane[0]};
    auto cache = Immd<PFN_IMMDSetImageCacheInfo>(ctx, 1800);
    if (!cache || cache(uint16_t(ctx->cacheCount), ctx->engine) != IMMD_OK) return FailStart(record, ctx);
    if (!preview && !StartColourOutput(ctx, record, table, header)) return FailStart(record, ctx);
    StartTail(ctx, rec);
    // Quantization needs both the table's bit and the job's option. It is an extra: a missing
    // entry or a failed call does not stop the job.
    if ((header[36] & 1) && (rec.U32(jsr::kJobOptions2760) & (1u << 6)))
      if (auto q = Immd<PFN_IMMDSetQuantization>(ctx, 1108)) q(ctx->engine);
    if (ctx->tintLayer) SetTintBlockLayer(record);  // in preview too: the preview shows the layer
    return 1;
  }

  if (player == Player::W) {
    ctx->pageKind = 0;
    if (!FindScreen(table, ctx, rec)) return FailStart(record, ctx);
    // The job's memory in kilobytes less the colour table's reserve; the
    // engine takes whole megabytes.
    int64_t kilobytes = int64_t(rec.U32(jsr::kPrinterMemory) >> 10) - int64_t(zv::le::get16(header, 2));
    // The subtraction runs in signed 64 bits, so a reserve larger than the memory gives a negative
    // number instead of wrapping. 64 MB with a reserve of 4,096 leaves 61,440 kilobytes.
    ctx->monoInit.bandBudgetKb = ImmdPrinterMemoryMb(kilobytes);
    // The header has one value for 600 dpi at offset 8, one for 1,200 dpi at 12 and one for all
    // other resolutions at 4. All three lie within the 16 bytes that version 768 supplies.
    ctx->monoInit.resolutionValue = ctx->resX == 600 ? zv::le::get32(header, 8)
                                    : ctx->resX == 1200 ? zv::le::get32(header, 12)
                                                        : zv::le::get32(header, 4);
    ctx->monoInit.callback = entries.bandSink;
    ctx->monoInit.userData = ctx;
    ctx->monoInit.outputMode = 0;
    ctx->monoInit.optionFlags = flags;
    ctx->monoInit.resolution = int16_t(ctx->resX);
    ctx->monoInit.tableSelection = ctx->tableSelection;
    ctx->monoInit.lastWord = zv::le::get32(header, 32);
    ctx->optionFlags = flags;
    auto init = Immd<PFN_IMMDInit>(ctx, 1000);
    if (!init) return FailStart(record, ctx);
    ImmdPageGeometry geometry{page.width + 2 * int32_t(ctx->border), page.height + 2 * int32_t(ctx->border),
                              kBandHeight};
    // This engine takes its own start structure through the shared init signature, hence the cast.
    // It lies in the context, so it stays valid after StartDoc returns.
    ctx->engine = init(reinterpret_cast<const ImmdInitInfo*>(&ctx->monoInit), &geometry);
    if (!ctx->engine) return FailStart(record, ctx);
    auto cache = Immd<PFN_IMMDSetImageCacheInfo>(ctx, 1800);
    OutputStream* stream = TailGet<OutputStream*>(record, kTailOutputRecord);
    if (!cache || cache(uint16_t(ctx->cacheCount), ctx->engine) != IMMD_OK || !stream) return FailStart(record, ctx);
    ctx->unitW = int16_t(rec.U16(jsr::kUnitWidth));
    ctx->unitH = int16_t(rec.U16(jsr::kUnitDivisor));
    if (MonoInitJob(&ctx->job, record, stream, ctx->paperOri.data(), ctx->paperOri.size(), ctx->subfolder) < 0)
      return FailStart(record, ctx);
    StartTail(ctx, rec);
    ctx->tintBitmap = nullptr;
    ctx->tintMade = 0;
    return 1;
  }

  // zvoutm: the engine is made at the first page.
  ctx->pageKind = 0;
  ctx->optionFlags = flags;
  if (!StartOutputJobM(ctx, record)) return FailStart(record, ctx);
  StartTail(ctx, rec);
  return 1;
}

namespace {

// Ends the engine: an open page is disposed of first. False on an engine
// status other than 0 (the context then stays).
bool EndEngine(DsplContext* ctx) {
  if (!ctx->engine) return true;
  if (ctx->pageState & 1) {
    if (auto dispose = Immd<PFN_IMMDDisposePage>(ctx, 1102))
      if (dispose(ctx->engine) != IMMD_OK) return false;
    // Cleared as soon as the page is disposed of, so that a second attempt after a failed end does
    // not dispose of it again.
    ctx->pageState &= ~1u;
  }
  if (auto end = Immd<PFN_IMMDEnd>(ctx, 1001))
    if (end(ctx->engine) != IMMD_OK) return false;
  ctx->engine = nullptr;
  return true;
}

// Ending and aborting take the same steps and differ in the trace text alone. If the engine
// refuses to end, the context stays in its slot, so the call can be repeated and a new StartDoc on
// that record is refused.
int32_t Finish(Player player, uint8_t* record, bool abort) {
  PlayerTrace(abort ? "DsplAbortDoc" : "DsplEndDoc");
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return kFail;
  if (!EndEngine(ctx)) return kFail;
  // The output job ends after the engine and before Release, which unloads the module that om14
  // points into.
  if (ctx->player != Player::W && !ctx->preview && ctx->outputJob && ctx->om14) {
    reinterpret_cast<PFN_OmEndJob>(ctx->om14)(ctx->outputJob);
    ctx->outputJob = nullptr;
  }
  int32_t result = 1;
  if (ctx->job) {
    // The job's last bytes could not be written: the job is not reported as printed.
    if (MonoDestroyJob(ctx->job) != kMonoOk) result = kFail;
    ctx->job = nullptr;
  }
  // Runs after a failed last write too: the caller gets 0, but the slot is free for a new job.
  Release(record, ctx);
  return result;
}

}  // namespace

int32_t EndDoc(Player player, uint8_t* record) { return Finish(player, record, false); }
int32_t AbortDoc(Player player, uint8_t* record) { return Finish(player, record, true); }

}  // namespace zvout
