/*
 * Opens, steps through and closes pages for the three players, and moves a running job to a new
 * settings record. StartPage picks the player's own routine, which opens the page, sets its matrix
 * and resets the drawing state; NextBand walks player M's band window, and EndPage closes the
 * page. They share the DsplContext found through the record: pageSeq carries the rotation code,
 * page rows and band state to the later calls, so StartPage must run first. ResetDevice updates
 * the orientation that the next StartPage turns into a rotation code. Failure is 0 throughout.
 */
#include "output/player/page.h"

#include <algorithm>

#include "common/output_stream.h"
#include "output/player/engine_call.h"
#include "output/player/job_record.h"
#include "output/player/output_module.h"
#include "output/player/player.h"
#include "output/player/preview_page.h"
#include "output/player/tint_block.h"
#include "output/player/trace.h"
#include "platform/base/memory.h"
#include "platform/module/module.h"

namespace zvout {

namespace {

constexpr size_t kToneLevel = 2816;     // u16, zvoutw
constexpr size_t kTintFlags2592 = 2592;  // u32 (tint block over the page: bit 6)

uint32_t PageFlagsOf(const uint8_t* record) { return TailGet<uint32_t>(record, kTailPageFlags); }
uint32_t JobFlagsOf(const uint8_t* record) { return TailGet<uint32_t>(record, kTailJobFlags); }

bool FlagBit(uint32_t word, unsigned bit) { return (word >> bit) & 1; }

// zvoutw's tint block for a monochrome job whose stamp asks for one, unless
// the caller's page flags 13 or 18 suppress it: under the page (page start)
// or, with +2592 bit 6, over it (page end). Its result is not tested; the
// engine state it leaves is unknown to the handlers' cache afterwards.
void TintBlockAt(DsplContext* ctx, uint8_t* record, const jsr::View& rec, bool pageEnd) {
  const uint32_t flags = PageFlagsOf(record);
  if (rec.I16(jsr::kColor) != 1 || rec.U16(jsr::kStampOption) == 0 || FlagBit(flags, 13) || FlagBit(flags, 18)) return;
  // Page start and page end both call this; comparing bit 6 with pageEnd lets just one of the two
  // calls through, so the block is applied once per page.
  if (FlagBit(rec.U32(kTintFlags2592), 6) != pageEnd) return;
  ApplyTintBlock(record, pageEnd ? 1 : 0);
  ctx->draw.cache = EngineCache{};
}

// zvoutw's tone records (x1, y1, x2, y2) by tone level.
const uint32_t* ToneRecord(uint16_t level, uint32_t* out) {
  // Indexed by level - 1. The zero row only keeps level 3's place; the test below returns before
  // it could be used.
  static constexpr uint32_t kTones[][4] = {
      {0x33, 0x66, 0x99, 0xCC}, {0x4C, 0x66, 0x99, 0xB2}, {0, 0, 0, 0}, {0x66, 0x4C, 0xB2, 0x99}, {0x66, 0x33, 0xCC, 0x99}};
  // Levels without a curve give null and leave out untouched; StartPageW hands that null on to the
  // engine as the colour correction.
  if (level < 1 || level > 5 || level == 3) return nullptr;
  const uint32_t* t = kTones[level - 1];
  // The two inner points are framed by fixed end points, so out needs room for eight words. Level
  // 1 gives (0,0), (0x33,0x66), (0x99,0xCC), (255,255).
  const uint32_t r[8] = {0, 0, t[0], t[1], t[2], t[3], 255, 255};
  std::copy(std::begin(r), std::end(r), out);
  return out;
}

// The page matrix by rotation code; longPaper uses the record's height or
// width for the translation (zvoutf).
void PageMatrix(const DsplContext* ctx, const jsr::View& rec, uint16_t code, bool longPaper, int32_t* m6) {
  // Codes 1 and 2 keep the axes, 3 and 4 exchange them; the translation brings the turned page
  // back into positive coordinates behind the border. With code 2, W = 4000 and m = 10, x = 0
  // lands on 4010 and x = 4000 on 10. Only codes 2 and 4 place the page by its height, so only
  // they look at longPaper, and code 4 then takes the sheet width because the sheet lies on its
  // side.
  const int32_t W = ctx->page.width, H = ctx->page.height, m = int32_t(ctx->border);
  const int32_t Hj = int32_t(rec.U32(jsr::kSheetHeight)), Wj = int32_t(rec.U32(jsr::kSheetWidth));
  switch (code) {
    case 1: m6[0] = 1, m6[1] = 0, m6[2] = 0, m6[3] = 1, m6[4] = m, m6[5] = m; break;
    case 2: m6[0] = -1, m6[1] = 0, m6[2] = 0, m6[3] = -1, m6[4] = W + m, m6[5] = (longPaper ? Hj : H) + m; break;
    case 3: m6[0] = 0, m6[1] = 1, m6[2] = -1, m6[3] = 0, m6[4] = W + m, m6[5] = m; break;
    default: m6[0] = 0, m6[1] = -1, m6[2] = 1, m6[3] = 0, m6[4] = m, m6[5] = (longPaper ? Wj : H) + m; break;
  }
}

// Sets the page matrix in the engine and keeps it (and two cleared words).
bool SetPageMatrix(DsplContext* ctx, const jsr::View& rec, bool longPaper) {
  // The code is stored before the engine call because BandInfo and NextBand read it later. It
  // depends on bit4of658, so DuplexModeBits has to run before this in the players that use it.
  ctx->pageSeq.rotationCode = RotationCode(ctx->page.rotate, ctx->orientation, ctx->bit4of658);
  int32_t m6[6];
  PageMatrix(ctx, rec, ctx->pageSeq.rotationCode, longPaper, m6);
  if (!Send<kOrd_IMMDSetMatrix>(ctx, static_cast<const int32_t*>(m6))) return false;
  // Kept only after the engine has accepted the matrix, so a refused one does not replace the
  // stored copy.
  std::copy(m6, m6 + 6, ctx->draw.matrix);
  ctx->draw.matrix[6] = ctx->draw.matrix[7] = 0;
  return true;
}

// Page rows and band info from the record's size along the band direction.
void BandInfo(DsplContext* ctx, const jsr::View& rec, uint32_t* bandInfo) {
  // Bands run along the sheet height for codes 1 and 2 and along its width for 3 and 4. The row
  // count is rounded up to whole bands with a minimum of one: if kBandHeight were 100, 250 rows
  // would become 3 bands and 300 rows. NextBand relies on pageRows being such a multiple. A
  // divisor of 0 counts as 1, and bandInfo may be null.
  const uint16_t code = ctx->pageSeq.rotationCode;
  const uint32_t along = code <= 2 ? rec.U32(jsr::kSheetHeight) : rec.U32(jsr::kSheetWidth);
  uint32_t rows = (along + ctx->border) / std::max<uint16_t>(ctx->bandDivisor, 1);
  uint32_t bands;
  if (rows < kBandHeight) {
    rows = kBandHeight;
    bands = 1;
  } else {
    bands = (rows + kBandHeight - 1) / kBandHeight;
    rows = bands * kBandHeight;
  }
  ctx->pageSeq.pageRows = rows;
  if (bandInfo) {
    bandInfo[0] = kBandHeight;
    bandInfo[1] = bands;
  }
}

// Output mode bits 2 and 3 and the page's bit-4 flag (zvoutw, zvoutm).
uint32_t DuplexModeBits(DsplContext* ctx, const jsr::View& rec, uint32_t pageFlags) {
  // Besides building the mode word this updates bit4of658, which RotationCode uses to turn the
  // page by half. Page flag 17 inverts the layout bit: layout bit 4 set together with flag 17
  // stores 0. When either enabling bit is missing, the result is 0 and bit4of658 keeps its earlier
  // value.
  uint32_t mode = 0;
  if ((rec.U16(jsr::kLayoutFlags) & 0x4) && (rec.U32(jsr::kJobOptions2760) & (1u << 9))) {
    if (FlagBit(pageFlags, 16)) mode |= 0x4;
    if (FlagBit(pageFlags, 17)) mode |= 0x8;
    uint16_t bit4 = (rec.U16(jsr::kLayoutFlags) >> 4) & 1;
    ctx->bit4of658 = FlagBit(pageFlags, 17) ? uint16_t(bit4 ^ 1) : bit4;
  }
  return mode;
}

int32_t StartPageF(DsplContext* ctx, uint8_t* record, const jsr::View& rec, uint32_t* bandInfo) {
  PageState& ps = ctx->pageSeq;
  const uint16_t newPageFlag = (rec.U16(jsr::kWord2870) & 0x100) ? 0x8000 : 0;
  const uint32_t pf = PageFlagsOf(record);
  const bool tintOn = rec.U16(jsr::kStampMode) == 2 && rec.U16(jsr::kStampOption) != 0;
  // With page flag 10 clear, flag 18 alone decides. With flag 10 set, the page is drawn only if
  // flags 14 and 15 are both set, the tint block is on and playback bit 0x100 is clear. EndPage
  // reads notDrawn again to know whether an engine page was opened.
  if (!FlagBit(pf, 10))
    ps.notDrawn = FlagBit(pf, 18);
  else if (FlagBit(pf, 14) && FlagBit(pf, 15))
    ps.notDrawn = !(tintOn && !(rec.U16(jsr::kPlaybackFlags) & 0x100));
  else
    ps.notDrawn = true;
  const bool drawn = !ps.notDrawn;
  if (drawn) {
    PlayerTrace("Call IMMDNewPage");
    if (!Send<kOrd_IMMDNewPage>(ctx, uint16_t(ctx->pageKind | newPageFlag))) return 0;
    ctx->pageState |= 1;
  }
  // Pages that are not drawn are counted too.
  ++ctx->pageCounter;
  ps.pageFlags = (rec.U16(jsr::kPlaybackFlags) & 0x4) ? 5 : 8;
  const uint32_t jf = JobFlagsOf(record);
  // Colour value 2 makes a colour page unless job flag 28 is set without flag 29. The engine's
  // space is then 0 for colour and 1 otherwise.
  ps.colourPage = rec.U16(jsr::kColor) == 2 && !(FlagBit(jf, 28) && !FlagBit(jf, 29));
  if (ps.colourPage) ps.pageFlags |= 0x8000;
  if (drawn) SendUntested<kOrd_IMMDSelectSpace>(ctx, uint16_t(ps.colourPage ? 0 : 1));

  const bool longPaper = IsLongPaper(rec, PaperOri{ctx->paperOri});
  const uint16_t code = RotationCode(ctx->page.rotate, ctx->orientation, ctx->bit4of658);
  // The side that counts as reverse depends on page rotation: binding side 1 on a rotated page, 0
  // on an unrotated one.
  ps.reverseSide = (rec.U16(jsr::kLayoutFlags) & 0x4) && FlagBit(pf, 0) &&
                   ctx->bindingSide == (ctx->page.rotate != 0 ? 1 : 0);
  if (drawn) {
    if (!SetPageMatrix(ctx, rec, longPaper)) return 0;
  } else {
    // SetPageMatrix is skipped for an undrawn page, but BandInfo below still needs this page's
    // code and not the previous one's.
    ps.rotationCode = code;
  }
  if (ps.reverseSide) SendUntested<kOrd_IMMDSetReverseSide>(ctx);

  // Cleared first because the record goes to the output module even when the page is not drawn; it
  // then consists of zeros.
  std::fill(std::begin(ps.pageBand), std::end(ps.pageBand), 0);
  if (drawn) {
    ImmdPageInfo info{};
    if (!Send<kOrd_IMMDGetPageInfo>(ctx, &info)) return 0;
    ps.pageBand[0] = uint16_t(ctx->rowBytes);
    ps.pageBand[1] = kBandHeight;
    ps.pageBand[2] = info.bandCount;
    ps.pageBand[3] = info.pageWidth;
    ps.pageBand[4] = info.pageHeight;
    ps.pageBand[5] = uint16_t(ctx->resY6);
    ps.pageBand[6] = uint16_t(ctx->resX6);
    ps.pageBand[7] = info.reverseRowPad;
    ps.pageBand[8] = info.reverseColumnPad;
  }
  // A preview job bypasses the output module here, and EndPage writes the preview page in its
  // place. Entry 2100 may be absent, but a missing entry 11 fails the page.
  if (!ctx->preview) {
    if (ctx->om2100) reinterpret_cast<PFN_OmPageRecord>(ctx->om2100)(ctx->outputJob, ps.pageBand);
    if (!ctx->om11 || reinterpret_cast<PFN_OmPage>(ctx->om11)(ctx->outputJob, 0) < 0) return 0;
  }
  ResetDrawStateForPage(ctx);
  BandInfo(ctx, rec, bandInfo);
  return 1;
}

int32_t StartPageW(DsplContext* ctx, uint8_t* record, const jsr::View& rec, uint32_t* bandInfo) {
  const uint32_t pf = PageFlagsOf(record);
  uint32_t mode = DuplexModeBits(ctx, rec, pf);
  // The mode word comes first, since DuplexModeBits also settles the bit that SetPageMatrix needs
  // below.
  if (MonoInitPage(ctx->job, &mode) < 0) return 0;
  if (!Send<kOrd_IMMDNewPage>(ctx, uint16_t(0))) return 0;
  ctx->pageState |= 1;
  // Tested before the counter is raised, so the image cache is cleared on the job's first page and
  // kept for the following ones.
  if (ctx->pageCounter == 0 && !Send<kOrd_IMMDClearImageCacheAll>(ctx)) return 0;
  ++ctx->pageCounter;
  if (!SetPageMatrix(ctx, rec, false)) return 0;
  uint32_t tone[8];
  const uint32_t* toneRecord = ToneRecord(rec.U16(kToneLevel), tone);
  if (!Send<kOrd_IMMDSetColorCorrection>(ctx, static_cast<const void*>(toneRecord))) return 0;
  if (!Send<kOrd_IMMDSetBackground>(ctx, int32_t(1))) return 0;
  ResetDrawStateForPage(ctx);
  // State 1 tells NextBand that no band of this page has been handed out yet.
  ctx->pageSeq.bandState = 1;
  BandInfo(ctx, rec, bandInfo);
  // Runs last because it resets the handlers' cache: ResetDrawStateForPage after it would fill in
  // the page-start values again, although the block may have changed them in the engine.
  TintBlockAt(ctx, record, rec, false);
  return 1;
}

int32_t StartPageM(DsplContext* ctx, uint8_t* record, const jsr::View& rec, uint32_t* bandInfo,
                   ImmdHostCallback bandSink) {
  // The engine is created with the first page, when the page size is known, and reused afterwards.
  // Its geometry includes the border on both sides, and the image cache count is sent just once,
  // right after creation.
  if (!ctx->engine) {
    auto init = Immd<PFN_IMMDInit>(ctx, kOrd_IMMDInit);
    if (init) {
      ImmdInitInfo info{bandSink, ctx, 2, ctx->optionFlags, int16_t(ctx->resX)};
      ImmdPageGeometry geometry{ctx->page.width + 2 * int32_t(ctx->border),
                                ctx->page.height + 2 * int32_t(ctx->border), kBandHeight};
      ctx->engine = init(&info, &geometry);
    }
    if (!ctx->engine) {
      // No engine: the job is given up; everything it holds is released.
      AbortDoc(Player::M, record);
      return 0;
    }
    if (!Send<kOrd_IMMDSetImageCacheInfo>(ctx, uint16_t(ctx->cacheCount))) return 0;
  }
  const uint32_t jf = JobFlagsOf(record), pf = PageFlagsOf(record);
  // The low two bits are 0 without job flag 28, 1 with flag 28 alone and 3 with flags 28 and 29.
  // Both job flags plus page flag 18 give 0x13 when no duplex bit is added.
  uint32_t mode = 0;
  if (FlagBit(jf, 28)) mode = FlagBit(jf, 29) ? 3 : 1;
  mode |= DuplexModeBits(ctx, rec, pf);
  if (FlagBit(pf, 18)) mode |= 0x10;
  // The module receives the address of a local variable, so the mode word is valid only during
  // this call.
  if (!ctx->om11 || reinterpret_cast<PFN_OmPage>(ctx->om11)(ctx->outputJob, reinterpret_cast<intptr_t>(&mode)) < 0)
    return 0;
  const uint16_t newPageFlag = (rec.U16(jsr::kWord2870) & 0x100) ? 0x8000 : 0;
  if (!Send<kOrd_IMMDNewPage>(ctx, uint16_t(ctx->pageKind | newPageFlag))) return 0;
  ctx->pageState |= 1;
  ++ctx->pageCounter;
  // Without job flag 28 no space is selected and the engine keeps its own.
  if (FlagBit(jf, 28)) SendUntested<kOrd_IMMDSelectSpace>(ctx, uint16_t(FlagBit(jf, 29) ? 0 : 1));
  if (!SetPageMatrix(ctx, rec, false)) return 0;
  ResetDrawStateForPage(ctx);
  ctx->pageSeq.bandState = 1;
  BandInfo(ctx, rec, bandInfo);
  return 1;
}

// Pops every clip level the handlers pushed.
bool PopClips(DsplContext* ctx) {
  // The depth drops only after the engine has popped a level, so after a failure it still tells
  // how many levels remain.
  while (ctx->draw.clipDepth) {
    if (!Send<kOrd_IMMDPopClip>(ctx)) return false;
    --ctx->draw.clipDepth;
  }
  return true;
}

}  // namespace

// Without rotation, orientation 1 gives code 1 and other orientations give 4; with rotation these
// become 3 and 1. bit4 adds a half turn, exchanging 1 with 2 and 3 with 4. Codes up to 2 therefore
// mean unexchanged axes, which BandInfo and NextBand test as code <= 2.
uint16_t RotationCode(uint32_t rotate, uint16_t orientation, uint16_t bit4) {
  const bool upright = orientation == 1;
  if (!rotate) return upright ? (bit4 ? 2 : 1) : (bit4 ? 3 : 4);
  return upright ? (bit4 ? 4 : 3) : (bit4 ? 2 : 1);
}

void InvalidateCache(DsplContext* ctx) { ctx->draw.cache = EngineCache{}; }

// Each pointer is cleared after its release, so repeated calls are harmless, and the dash count
// and pattern size drop to 0 so that they do not outlive the buffers.
void FreeHandlerBuffers(DsplContext* ctx) {
  for (void*& b : ctx->handlerBuffers)
    if (b) {
      GlobalFree(b);
      b = nullptr;
    }
  ctx->draw.penDashCount = 0;
  ctx->draw.brushPatternSize = 0;
}

// Sets the default pen, brush, text and mix values at page start and again at page end. It changes
// only the context and sends nothing to the engine. White is 255 for player W and 0xFFFFFF for the
// others.
void ResetAttributes(DsplContext* ctx) {
  DrawState& d = ctx->draw;
  const uint32_t white = ctx->player == Player::W ? 255 : 0xFFFFFF;
  FreeHandlerBuffers(ctx);
  d.penStyle = 0;
  d.penMiterLimit = 10;
  d.penWidth = 1;
  d.penColor = 0;
  d.penBackColor = white;
  d.brushKind = 0;
  d.brushHatch = 0;
  d.brushColor = 0;
  d.brushBackColor = white;
  d.textColor = 0;
  d.mix = 0x0D0D;
  d.foreRop = d.backRop = 0xF0;
}

// Clip depth is set to 0 without popping anything, so it may only run where the engine has no
// handler clips left, as on a newly opened page.
void ResetDrawStateForPage(DsplContext* ctx) {
  ResetAttributes(ctx);
  DrawState& d = ctx->draw;
  d.openBrackets = d.segmentCount = 0;
  d.lastPoint[0] = d.lastPoint[1] = -1;
  d.lastSubKind = 0;
  d.scanFlags = 0;
  d.clipDepth = 0;
  d.clipKind = kClipUnknown;
  d.translation[0] = d.translation[1] = 0;
  InvalidateCache(ctx);
  // Has to follow InvalidateCache, which would wipe these entries. They equal the defaults
  // ResetAttributes has just set for this player.
  if (ctx->player == Player::W) {
    // The monochrome engine starts a page with these values.
    d.cache.fore = 0;
    d.cache.back = 255;
    d.cache.width = 1;
    d.cache.miter = 10;
  }
}

// Returns 1 on success and 0 for a null record, a missing context or a failed step. Only player M
// uses bandSink, and only while its engine is being created.
int32_t StartPage(Player player, uint8_t* record, uint32_t* bandInfo, ImmdHostCallback bandSink) {
  PlayerTrace("DsplStartPage");
  if (!record) return 0;
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return 0;
  const jsr::View rec = RecordView(record);
  switch (player) {
    case Player::F: return StartPageF(ctx, record, rec, bandInfo);
    case Player::W: return StartPageW(ctx, record, rec, bandInfo);
    case Player::M: return StartPageM(ctx, record, rec, bandInfo, bandSink);
  }
  return 0;
}

int32_t EndPage(Player player, uint8_t* record) {
  PlayerTrace("DsplEndPage");
  if (!record) return 0;
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return 0;
  const jsr::View rec = RecordView(record);
  // Must come before the clips are popped and the page is closed, because the block still goes
  // onto the open page.
  if (player == Player::W) TintBlockAt(ctx, record, rec, true);
  // An undrawn page of player F never opened an engine page, so there is nothing to pop or close;
  // the output side is still ended below.
  if (!(player == Player::F && ctx->pageSeq.notDrawn)) {
    if (!PopClips(ctx)) return 0;
    if (player == Player::F) PlayerTrace("Call IMMDClosePage");
    if (!Send<kOrd_IMMDClosePage>(ctx)) return 0;
  }
  ctx->pageState &= ~1u;
  const uint32_t pf = PageFlagsOf(record);
  const intptr_t variant = (FlagBit(pf, 13) && (rec.U32(jsr::kDeviceFlags5390) & 0x100)) ? 1 : 0;
  int32_t r = 0;
  switch (player) {
    case Player::F:
      if (ctx->preview) {
        r = WritePreviewPage(ctx, record) ? 0 : -1;
        break;
      }
      // A missing entry 13 counts as a failed page end.
      r = ctx->om13 ? reinterpret_cast<PFN_OmPage>(ctx->om13)(ctx->outputJob, 0) : -1;
      break;
    case Player::W: r = MonoTerminatePage(ctx->job, int32_t(variant)); break;
    case Player::M: r = ctx->om13 ? reinterpret_cast<PFN_OmPage>(ctx->om13)(ctx->outputJob, variant) : -1; break;
  }
  if (r < 0) return 0;
  // Also frees the handler buffers, so dash and pattern memory does not stay allocated between
  // pages.
  ResetAttributes(ctx);
  return 1;
}

// Moves the band window on by n bands, or by the whole page when n is 0. Returns 1 while more of
// the page follows, 2 when this window is the last, and 0 on failure. Players F and W have no
// stepping here and get 1 at once.
int32_t NextBand(Player player, uint8_t* record, int32_t* window, int32_t n) {
  PlayerTrace("DsplNextBand");
  if (!record) return 0;
  if (player != Player::M) return 1;
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return 0;
  const jsr::View rec = RecordView(record);
  PageState& ps = ctx->pageSeq;
  // A step beyond the page reaches its end like a whole-page step.
  const uint32_t rows =
      n != 0 ? uint32_t(std::min<uint64_t>(uint64_t(uint32_t(n)) * kBandHeight, ps.pageRows)) : ps.pageRows;
  // Clips must be gone before the engine steps on; the handlers set them up afresh for the next
  // band.
  if (!PopClips(ctx)) return 0;
  const int32_t Hj = int32_t(rec.U32(jsr::kSheetHeight)), Wj = int32_t(rec.U32(jsr::kSheetWidth));
  const int32_t m = int32_t(ctx->border);
  int32_t* w = ps.bandWindow;
  bool last = false;
  uint32_t d = 0;
  int32_t result = 1;
  // The far edge reaching the page's end, or the near edge reaching 0, makes
  // the band the last one.
  auto farEdge = [&last](int32_t value, int32_t limit) {
    if (uint32_t(value) >= uint32_t(limit)) {
      last = true;
      return limit;
    }
    return value;
  };
  auto nearEdge = [&last](int32_t value) {
    if (value <= 0) {
      last = true;
      return 0;
    }
    return value;
  };
  const uint16_t code = ps.rotationCode;
  // State 1 is the first band, 2 a following one and 3 the end of the page. The walk direction
  // matches the page matrix: codes 1 and 3 start at 0 and go up, codes 2 and 4 start at the far
  // edge and go down.
  if (ps.bandState == 1 || ps.bandState == 2) {
    const bool first = ps.bandState == 1;
    const int32_t r = int32_t(rows);
    switch (code) {
      // The border takes up the first m rows of the first band, so its window is m shorter. With
      // Hj = 290, m = 10 and 100 rows a step, the windows are 0-90, 90-190 and 190-290, the last
      // one meeting the limit exactly.
      case 1:
        if (first) w[0] = 0, w[1] = 0, w[2] = Wj, w[3] = r - m;
        else w[1] = w[3], w[3] = w[3] + r;
        w[3] = farEdge(w[3], Hj);
        break;
      // The same sheet from the far edge: 200-290, then 100-200, then 0-100, where the near edge
      // reaches 0 and ends the page.
      case 2:
        if (first) w[0] = 0, w[1] = Hj + m - r, w[2] = Wj, w[3] = Hj;
        else w[3] = w[1], w[1] = w[1] - r;
        w[1] = nearEdge(w[1]);
        break;
      // Codes 3 and 4 step along x, so the window spans the full sheet height and its left and
      // right edges move.
      case 3:
        if (first) w[0] = 0, w[1] = 0, w[2] = r - m, w[3] = Hj;
        else w[0] = w[2], w[2] = w[2] + r;
        w[2] = farEdge(w[2], Wj);
        break;
      default:
        if (first) w[0] = Wj + m - r, w[1] = 0, w[2] = Wj, w[3] = Hj;
        else w[2] = w[0], w[0] = w[0] - r;
        w[0] = nearEdge(w[0]);
        break;
    }
    // The first step is counted from rows, because its window lacks the border. Later steps are
    // counted from the window after clipping, so a short last band advances no further than
    // needed, rounded up to whole bands.
    if (first) {
      d = (rows + kBandHeight - 1) / kBandHeight;
    } else {
      const int32_t extent = code <= 2 ? w[3] - w[1] : w[2] - w[0];
      d = (uint32_t(std::max(extent, 0)) + kBandHeight - 1) / kBandHeight;
    }
    ps.bandState = last ? 3 : 2;
    result = last ? 2 : 1;
  } else {
    // A call after the last band yields an empty window, a step of 0 and the result 1.
    w[0] = w[1] = w[2] = w[3] = 0;
    d = 0;
    result = 1;
  }
  // The caller's window is filled before the engine steps, so it is written even if that call then
  // fails.
  if (window) std::copy(w, w + 4, window);
  if (!Send<kOrd_IMMDNextBand>(ctx, int16_t(d))) return 0;
  // What the engine held before the step is no longer assumed, so the handlers send their settings
  // and clip again.
  InvalidateCache(ctx);
  ctx->draw.clipDepth = 0;
  ctx->draw.clipKind = kClipUnknown;
  return result;
}

int32_t ExecOverlay(Player player) {
  if (player == Player::F) PlayerTrace("DsplExecOverlay");
  return 1;
}

namespace {

// Kind-1 and kind-2 handles of the new record and ordinal 2200.
bool OutputSettingsChange(DsplContext* ctx, uint8_t* newRecord) {
  auto create = reinterpret_cast<PFN_OmCreate>(ctx->om100);
  auto release = reinterpret_cast<PFN_OmRelease>(ctx->om101);
  // Player M's list of bound ordinals has no 2200, so the entry is looked up when it is needed.
  void* settings = ctx->player == Player::M
                       ? reinterpret_cast<void*>(GetProcAddress(ctx->outputModule, MAKEINTRESOURCEA(2200)))
                       : ctx->om2200;
  if (!create || !release || !settings) return false;
  const jsr::View rec = RecordView(newRecord);
  const std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
  void* out = TailGet<void*>(newRecord, kTailOutputRecord);
  intptr_t y = create(1, newRecord, ini.c_str(), 0, 0, out);
  if (!y) return false;
  intptr_t z = create(2, newRecord, ini.c_str(), 0, 0, out);
  if (!z) {
    release(1, y);
    return false;
  }
  // The job pointer is passed by address, which lets the module replace it. Both handles belong to
  // this function and are released whatever the result.
  int32_t r = reinterpret_cast<PFN_OmSettings>(settings)(&ctx->outputJob, y, z, ctx->outputJob);
  release(1, y);
  release(2, z);
  return r >= 0;
}

// zvoutw: the job takes the new output record and settings; outside duplex
// the orientation command is written again.
bool MonoSettingsChange(DsplContext* ctx, uint8_t* newRecord) {
  OutputStream* out = TailGet<OutputStream*>(newRecord, kTailOutputRecord);
  if (!out || !ctx->job) return false;
  MonoJob* job = ctx->job;
  const jsr::View before(job->settings);
  // Read before the assign below, which overwrites the bytes this view looks at.
  const uint16_t oldOrientation = before.U16(jsr::kOrientation);
  // The new stream and settings go in first, since MonoResetPageOrientation receives nothing but
  // the job.
  job->out = out;
  job->settings.assign(newRecord, newRecord + jsr::kSize);
  const jsr::View now(job->settings);
  const uint16_t layout = now.U16(jsr::kLayoutFlags);
  if (layout & 0x4) {
    if (now.U16(jsr::kOrientation) != oldOrientation) MonoResetPageOrientation(job);
  } else {
    // Bit 0 stands for an orientation other than 1 and bit 1 for layout bit 4: orientation 2 with
    // that bit set gives 3.
    const int32_t n = (now.U16(jsr::kOrientation) != 1 ? 1 : 0) + ((layout & 0x10) ? 2 : 0);
    OutputStreamWriteByte(out, 0x1D);
    OutputStreamPrintf(out, "%lpoE", n);
  }
  return true;
}

void UpdateOrientation(DsplContext* ctx, const jsr::View& rec) {
  PageState& ps = ctx->pageSeq;
  // The first change records the orientation the job began with; later duplex changes switch
  // between that one and its opposite.
  if (!ps.startSaved) {
    ps.startSaved = true;
    ps.startOrientation = ctx->orientation;
    ps.startBit4 = ctx->bit4of658;
  }
  const uint16_t layout = rec.U16(jsr::kLayoutFlags);
  const uint16_t orientation = rec.U16(jsr::kOrientation);
  const uint16_t bit4 = (layout >> 4) & 1;
  if (!(layout & 0x4)) {
    ctx->orientation = orientation;
    ctx->bit4of658 = bit4;
    return;
  }
  if (orientation == ctx->orientation) return;
  // Going back restores the saved pair as it was, without deriving bit 4 from the new record.
  if (ps.switched) {
    ctx->orientation = ps.startOrientation;
    ctx->bit4of658 = ps.startBit4;
    ps.switched = false;
    return;
  }
  const bool savedUpright = ps.startOrientation == 1;
  const bool bound = ctx->binding == 1 || ctx->binding == 2;
  // The half turn is inverted for an upright start with binding 1 or 2, and for a non-upright
  // start with another binding. Starting at orientation 1 with binding 1 and layout bit 4 clear
  // stores orientation 2 and bit 1, so an unrotated page gets code 3 instead of 4.
  ctx->orientation = savedUpright ? 2 : 1;
  const bool invert = (savedUpright && bound) || (!savedUpright && !bound);
  ctx->bit4of658 = invert ? uint16_t(bit4 ^ 1) : bit4;
  ps.switched = true;
}

}  // namespace

int32_t ResetDevice(Player player, uint8_t* newRecord, uint8_t* oldRecord) {
  PlayerTrace("DsplResetDevice");
  if (!newRecord || !oldRecord) return 0;
  const size_t slot = player == Player::W ? kTailSlotW : kTailSlotF;
  DsplContext* ctx = TailGet<DsplContext*>(oldRecord, slot);
  if (!ctx) return 0;
  // The job lives in exactly one record: the new one when the change
  // succeeds, the old one otherwise (two records owning one context would
  // end it twice).
  if (newRecord != oldRecord && TailGet<void*>(newRecord, slot)) return 0;
  const bool ok = player == Player::W ? MonoSettingsChange(ctx, newRecord) : OutputSettingsChange(ctx, newRecord);
  if (!ok) return 0;
  TailPut<DsplContext*>(newRecord, slot, ctx);
  // Skipped when both records are the same, where it would erase the pointer just stored.
  if (newRecord != oldRecord) TailPut<void*>(oldRecord, slot, nullptr);
  // Done only after the change has succeeded; the page matrix follows at the next StartPage.
  UpdateOrientation(ctx, RecordView(newRecord));
  return 1;
}

}  // namespace zvout
