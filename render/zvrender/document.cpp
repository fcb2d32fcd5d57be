// Job settings record and document framing.
#include "render/zvrender/document.h"

#include "platform/base/proc_cast.h"
#include "render/zvrender/banding.h"

#include <cstring>

#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/geometry.h"
#include "render/zvrender/glyph_cache.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/stream_sink.h"

namespace zvrender {

namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;

namespace {


constexpr int kSlotAbort = 0;
constexpr int kSlotEndDoc = 2;
constexpr int kSlotEndPage = 3;
constexpr int kSlotStartDoc = 4;
constexpr int kSlotStartPage = 5;
static_assert(std::is_same_v<PFN_DrvSplAbort, PFN_DrvSplEndDoc>, "an abort ends the document in its place");

// Length of the character starting at s[i] in the code page (1 for a byte
// that starts no longer character).
size_t CharLength(const std::string& s, size_t i, UINT cp) {
  const BYTE b = BYTE(s[i]);
  if (cp == CP_UTF8) {
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - i);
  }
  return IsDBCSLeadByteEx(cp, b) && i + 1 < s.size() ? 2 : 1;
}

}  // namespace

std::string CutDocumentName(const std::string& ansi, UINT cp) {
  if (ansi.size() < 63) return ansi;
  size_t i = 0;
  while (i < ansi.size()) {
    const size_t n = CharLength(ansi, i, cp);
    if (i + n > 63) break;
    i += n;
  }
  return ansi.substr(0, i);
}

std::vector<BYTE> BuildJobSettingsRecord(const RenderPDEV* p, bool first) {
  std::vector<BYTE> rec(jsr::kSize, 0);
  jsr::Editor e(rec);
  const BYTE* dm = p->devmode;
  const DEVMODEW* pub = Public(dm);
  const PageGeometry& g = p->page;
  // Offset 0: the rotation flag, as the paper source step settled it from the
  // output paper's own code (the devmode copy holds 256 for a user size by
  // now, which the user-size entries no longer name).
  e.U16(jsr::kRotationFlag, WORD(g.rotation));
  e.U32(jsr::kPrintableWidth, g.printableWidth);
  e.U32(jsr::kPrintableHeight, g.printableHeight);
  const bool output = (p->renderFlags & kFlagScaleToOutputPaper) != 0;
  e.U32(jsr::kSheetWidth, output ? g.outputPrintableWidth : g.physicalWidth - 2 * g.leftMargin);
  e.U32(jsr::kSheetHeight, output ? g.outputPrintableHeight : g.physicalHeight - 2 * g.topMargin);
  // The size of the document's glyph store, so that a reader knows how many
  // glyph bitmaps are kept at once.
  static_assert(GlyphCache::kCapacity == jsr::kHead28Value);
  e.U32(jsr::kGlyphStoreSize, GlyphCache::kCapacity);
  e.U16(jsr::kOrientation, WORD(pub->dmOrientation));
  e.U16(jsr::kPaperCode, WORD(g.paperCode));
  e.U16(jsr::kCopies, WORD(pub->dmCopies));
  e.U16(jsr::kPaperSource, WORD(g.paperSource));
  e.U16(jsr::kColor, WORD(pub->dmColor));
  e.U16(jsr::kCollate, (p->renderFlags & 0x10000) ? WORD(pub->dmCollate) : WORD((PD(dm, 2096) >> 5) & 1));
  e.U16(jsr::kSelfContained, (p->renderMode & kModeSelfContainedPages) ? 1 : 0);
  e.U32(jsr::kPrinterMemory, JobHeadPrinterMemory(p));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, p->iniPath);
  if (first) e.Text(jsr::kDocumentName, jsr::kDocumentNameSize, p->documentName);
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, p->printerName);
  if (!jsr::CopyPrivatePart(rec, std::span<const uint8_t>(dm, kDevmodeSize))) return {};
  e.U16(662, 1);
  e.U16(664, WORD(pub->dmPaperWidth));
  e.U16(666, WORD(pub->dmPaperLength));
  e.U16(668, 1);
  if (Mode(p) == RenderModeBanding) {
    e.U16(646, 2);
    if (p->renderFlags & kFlagNoDeviceBlockBit3) e.U16(2872, 0);
  }
  return rec;
}

int WriteJobSettingsRecord(RenderPDEV* p, bool first) {
  if (!p->stream) return 0;
  auto rec = BuildJobSettingsRecord(p, first);
  if (rec.empty()) return 0;
  StreamSink sink(p->stream);
  ss::SpoolStreamWriter w(&sink);
  return w.Settings(first ? ss::RecJobSettings : ss::RecSectionSettings, rec) ? 1 : 0;
}

BOOL StartDoc(SURFOBJ* pso, LPWSTR docName, DWORD jobId) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  // 1. The glyph store's size, as the job head carries it.
  p->page.documentStartValue = GlyphCache::kCapacity;
  // 2. The document name, cut at a character boundary.
  if (docName && *docName) {
    const UINT cp = GetACP();
    int n = WideCharToMultiByte(CP_ACP, 0, docName, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      std::string ansi(size_t(n), '\0');
      if (WideCharToMultiByte(CP_ACP, 0, docName, -1, ansi.data(), n, nullptr, nullptr) > 1) {
        ansi.resize(std::strlen(ansi.c_str()));
        std::string cut = CutDocumentName(ansi, cp);
        std::memset(p->documentName, 0, sizeof p->documentName);
        std::memcpy(p->documentName, cut.data(), cut.size());
      }
    }
  }
  // 3. The spool job (kept over a reset).
  if (!((p->renderFlags & kFlagReset) && p->spoolJob)) {
    auto start = zv::ProcCast<PFN_DrvSplStartDoc>(p->spoolEntries[kSlotStartDoc]);
    p->spoolJob = start ? start(p->printer, jobId) : nullptr;
    if (!p->spoolJob) return FALSE;
  }
  // 4.
  if (p->stream) p->stream->callbackUser = p->spoolJob;
  // 5.
  if (!(p->renderFlags & kFlagDocumentStarted)) {
    if (!WriteJobSettingsRecord(p, true)) return FALSE;
    p->renderFlags = (p->renderFlags | kFlagDocumentStarted) & ~kFlagReset;
  } else if (p->renderFlags & kFlagReset) {
    if (!WriteJobSettingsRecord(p, false)) return FALSE;
    p->renderFlags &= ~kFlagReset;
  } else {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  // 6. The mode's document start, then the model's barcode list for this
  // document (text output reads it; none without the model's cached tables).
  BOOL started = TRUE;
  if (Mode(p) == RenderModeRecords)
    started = StartVectorDoc(p);
  else if (Mode(p) != RenderModeBanding)
    return Refuse(ERROR_INVALID_PARAMETER);
  FreeBarcodeFontList(p->barcodeFonts);
  p->barcodeFonts = BuildBarcodeFontList(Public(p->devmode)->dmDeviceName);
  return started;
}

BOOL StartPage(SURFOBJ* pso) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  auto start = zv::ProcCast<PFN_DrvSplStartPage>(p->spoolEntries[kSlotStartPage]);
  if (!start || !start(p->spoolJob)) return FALSE;
  if (Mode(p) == RenderModeRecords) return StartVectorPage(p);
  if (Mode(p) == RenderModeBanding) return StartBandingPage(p);
  return Refuse(ERROR_INVALID_PARAMETER);
}

BOOL SendPage(SURFOBJ* pso) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (Mode(p) == RenderModeRecords && !EndVectorPage(p)) return FALSE;
  const int flushed = p->stream ? OutputStreamFlush(p->stream) : 0;
  auto end = zv::ProcCast<PFN_DrvSplEndPage>(p->spoolEntries[kSlotEndPage]);
  if (!end || !end(p->spoolJob)) return FALSE;
  return flushed ? TRUE : FALSE;
}

BOOL EndDoc(SURFOBJ* pso, FLONG flags) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (Mode(p) != RenderModeRecords && Mode(p) != RenderModeBanding) return Refuse(ERROR_INVALID_PARAMETER);
  if (p->stream) OutputStreamFlush(p->stream);
  // An aborted document reaches the hook as an abort: a job that failed is
  // never handed on as if it had ended.
  const int slot = (flags & ED_ABORTDOC) ? kSlotAbort : kSlotEndDoc;
  if (p->spoolJob)
    if (auto end = zv::ProcCast<PFN_DrvSplEndDoc>(p->spoolEntries[slot])) end(p->spoolJob);
  p->renderFlags &= ~kFlagDocumentStarted;
  return TRUE;
}

}  // namespace zvrender
