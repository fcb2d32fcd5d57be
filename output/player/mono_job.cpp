/*
 * Writes the control stream of a print job: settings lines, job and page commands, and section
 * data. MonoInitJob copies the job settings, loads the model's paper tables, writes the @RKP lines
 * and then the job commands. For each page, MonoInitPage comes first, MonoSectionOut carries the
 * content and MonoTerminatePage closes it; MonoDestroyJob writes the trailer and frees the job.
 * The MonoJob carries the orientation, offsets, side and section counters between these calls.
 * Write results are not tested one by one; the entry points that report stream failure look at the
 * stream's state at the end.
 */
#include "output/player/mono_job.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/cfgx.h"
#include "common/module_table.h"
#include "common/paper_tables.h"
#include "output/player/job_record.h"
#include "output/player/page_size.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

namespace zvout {

namespace {

constexpr uint8_t kGS = 0x1D;

// Expands to one comma expression, so it can stand as an unbraced if branch, but it evaluates job
// twice. In formats such as "%lpoE" the conversion is %l, and poE is command text.
#define GS(job, ...) (OutputStreamWriteByte((job)->out, kGS), OutputStreamPrintf((job)->out, __VA_ARGS__))

bool Bit(uint32_t v, int n) { return (v >> n) & 1u; }

// A model table block freed on scope exit.
struct Block {
  // The destructor frees this handle, so pass a Block by reference; a copy would free it a second
  // time.
  HGLOBAL h = nullptr;
  ~Block() {
    if (h) GlobalFree(h);
  }
  const uint8_t* data() const { return static_cast<const uint8_t*>(h); }
  size_t size() const { return h ? GlobalSize(h) : 0; }
};

// Stops at a zero byte or after n bytes, so a name that fills its field needs no terminator.
std::string Field(const uint8_t* p, size_t n) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string(s, strnlen(s, n));
}

// PAPERSOURCE and PAPERDEST: u32 count (low 16 bits), 22-byte records from 4.
struct IdNameTable {
  const Block& b;
  uint16_t Count() const {
    if (b.size() < 4) return 0;
    // Takes the smaller of the stated count and the records that fit: a 100-byte block holds at
    // most (100 - 4) / 22 = 4. Id and Name do no check of their own and rely on k staying below
    // this.
    return static_cast<uint16_t>(std::min<size_t>(zv::le::get16(b.data()), (b.size() - 4) / 22));
  }
  uint16_t Id(uint16_t k) const { return zv::le::get16(b.data(), 4 + 22 * size_t(k)); }
  std::string Name(uint16_t k) const { return Field(b.data() + 4 + 22 * size_t(k) + 4, 6); }
};

// PAPERKIND: u16 count, 32-byte records from 2.
struct KindTable {
  const Block& b;
  uint16_t Count() const {
    if (b.size() < 2) return 0;
    // Same limit as above, but with a 2-byte lead: 100 bytes give at most 98 / 32 = 3 records.
    return static_cast<uint16_t>(std::min<size_t>(zv::le::get16(b.data()), (b.size() - 2) / 32));
  }
  const uint8_t* Rec(uint16_t k) const { return b.data() + 2 + 32 * size_t(k); }
};

// Tries the ready binary table first and falls back to reading the configuration documents, which
// needs both a model and an ini path. The caller owns the returned block; null means no table, and
// the items that depend on it are left out or skipped.
HGLOBAL IdNameTableFor(int index, const std::string& model, const char* sub, const std::string& ini) {
  if (HGLOBAL h = ReadCfgxBinTable(index, model.c_str(), sub)) return h;
  if (model.empty() || ini.empty()) return nullptr;
  LPWSTR wide = AnsiToWideAlloc(ini.c_str());
  if (!wide) return nullptr;
  CfgxDocuments docs;
  docs.defaultLanguage = 1033;
  HGLOBAL h = nullptr;
  if (LoadCfgxDocuments(&docs, wide))
    h = index == kCfgxPaperSource ? CfgxReadPaperSourceTable(&docs) : CfgxReadPaperDestTable(&docs);
  // Runs after a failed load as well, so whatever was loaded by then is released.
  ReleaseCfgxDocuments(&docs);
  GlobalFree(wide);
  return h;
}

// Scales a count of 1/600 units to the resolution, rounding down: 100 becomes 50 at 300 and 200 at
// 1200.
int32_t Margin(uint16_t x, uint32_t r) { return static_cast<int32_t>(int32_t(x) * int32_t(r) / 600); }

int16_t Clamp(int32_t v, const MonoJob* job) {
  // Needs minOffset and maxOffset to be set already; MonoInitJob does so before its first use.
  return static_cast<int16_t>(std::clamp<int32_t>(v, job->minOffset, job->maxOffset));
}

// Turns the two binding widths into front and back shifts of opposite sign. With binding 2 and
// widths 5 and 7, the front moves by -5 and the back by 7 along x; binding 1 shifts along y
// instead. The results stay in the job, unscaled, for the offset commands and for
// MonoResetPageOrientation.
void BindingOffsets(MonoJob* job, const jsr::View& rec) {
  int32_t m1 = rec.U16(jsr::kDuplexWord690), m2 = rec.U16(jsr::kDuplexWord692);
  int32_t fx, fy, bx, by;
  if (job->binding == 1) {
    fx = 0, fy = m1, bx = 0, by = -m2;
  } else if (job->binding == 2) {
    fx = -m1, fy = 0, bx = m2, by = 0;
  } else {
    fx = m1, fy = 0, bx = -m2, by = 0;
  }
  job->frontOffsetX = Clamp(fx, job);
  job->frontOffsetY = Clamp(fy, job);
  job->backOffsetX = Clamp(bx, job);
  job->backOffsetY = Clamp(by, job);
}

// Used for the SG item and for the mm command in MonoInitJob, so both follow the same device bits.
bool SgCondition(uint32_t f5386) {
  return (Bit(f5386, 16) && !Bit(f5386, 15)) || (Bit(f5386, 13) && !Bit(f5386, 12));
}

// Builds the single SET line item by item, between the SE and EN lines. It reads the settings
// before MonoInitJob substitutes the paper, so it must run first.
void WriteRkpJobSettings(MonoJob* job, const jsr::View& rec, const Block& ppi, const Block& source,
                         const Block& dest, const Block& kind) {
  if (MonoRkpSuppressed(job->settings.data())) return;
  OutputStream* s = job->out;
  const uint32_t res = rec.U16(jsr::kResolutionX);
  const uint16_t color = rec.U16(jsr::kColor);
  const uint16_t layout = rec.U16(jsr::kLayoutFlags);
  const uint16_t f700 = rec.U16(jsr::kPlaybackFlags);
  const uint32_t f2760 = rec.U32(jsr::kJobOptions2760);
  const uint32_t f5386 = rec.U32(jsr::kDeviceFlags5386);
  const uint32_t f5390 = rec.U32(jsr::kDeviceFlags5390);
  const uint16_t w5352 = rec.U16(jsr::kDeviceWord5352);
  const uint16_t orient = rec.U16(jsr::kOrientation);
  const uint16_t outBin = rec.U16(jsr::kMediaWord);
  const uint8_t f2870 = rec.U8(jsr::kWord2870);
  const bool duplex = layout & 0x4;

  OutputStreamWriteString(s, "@RKP SE LA=VKX/PAGE\n");
  OutputStreamWriteString(s, "@RKP SET");
  OutputStreamWriteString(s, res == 600 ? " RS=FN" : res == 1200 ? " RS=SU" : " RS=QK");
  // 2, 3: paper source and the multi-feed item.
  IdNameTable src{source};
  for (uint16_t k = 0; source.h && k < src.Count(); ++k) {
    if (src.Id(k) != rec.U16(jsr::kPaperSource)) continue;
    std::string name = src.Name(k);
    OutputStreamPrintf(s, " PU=%s", name.c_str());
    uint16_t id = src.Id(k);
    bool mfBits = (w5352 & 0x2) && (f700 & 0x1000);
    // Source 266 counts as multi-feed whatever the device word says. If neither this nor the
    // device bit holds, no MF item is written.
    if (id == 266 || mfBits) {
      if (!Bit(f5390, 2))
        OutputStreamWriteString(s, " MF=ON");
      else
        OutputStreamWriteString(s, Bit(rec.U32(jsr::kJobOptions2736), 28) ? " MF=ALL" : " MF=FIRST");
    } else if ((w5352 & 0x2) && !(f700 & 0x1000)) {
      OutputStreamWriteString(s, " MF=OFF");
    }
    // Only the first record with the source's id counts; without a match neither PU nor MF is
    // written.
    break;
  }
  // 4, 5: paper size name before substitution.
  uint16_t p2 = (layout & 0x3) ? rec.U16(jsr::kOutputPaper) : rec.U16(jsr::kPaperCode);
  // The lookup gives a record's address as an integer. A result of 0 or an empty name drops the
  // whole PS item, and WA with it.
  if (ULONG_PTR rkp = FindPaperSizeRecord(ppi.data(), ppi.size(), p2, 3, 0)) {
    std::string name = Field(reinterpret_cast<const uint8_t*>(rkp), 10);
    if (!name.empty()) {
      OutputStreamPrintf(s, " PS=%s", name.c_str());
      if (p2 == 527)
        OutputStreamWriteString(s, " WA=ON");
      else if (Bit(f5386, 4))
        OutputStreamWriteString(s, " WA=OFF");
    }
  }
  // 6, 7, 8: output bin, finisher, offset stacking.
  if (dest.h) {
    IdNameTable d{dest};
    std::string name;
    for (uint16_t k = 0; k < d.Count(); ++k)
      if (d.Id(k) == outBin) {
        name = d.Name(k);
        break;
      }
    // Falls back to the first bin only if the wanted id is absent from the table. An id that is
    // present with an empty name keeps the empty name.
    if (name.empty() && d.Count() > 0) {
      bool found = false;
      for (uint16_t k = 0; k < d.Count(); ++k) found = found || d.Id(k) == outBin;
      if (!found) name = d.Name(0);
    }
    if (d.Count() > 0) OutputStreamPrintf(s, " OU=%s", name.c_str());
    if (outBin == 306 && (f700 & 0x8000)) {
      static const char* const kFin[] = {" FI=SP SO=LE", " FI=BI", " FI=SP SO=RI", " FI=BI SO=LE",
                                         " FI=BI SO=RI"};
      uint16_t mode = rec.U16(jsr::kWord2744);
      // Guards the five-entry list; a larger mode writes no FI item.
      if (mode <= 4) OutputStreamWriteString(s, kFin[mode]);
    } else {
      OutputStreamWriteString(s, " FI=NN");
    }
    OutputStreamWriteString(s, (f700 & 0x4000) ? " OS=ON" : " OS=OFF");
  }
  // 9, 10: duplex and binding edge.
  bool dxOn = false;
  uint16_t bind = rec.U16(jsr::kDuplexWord688);
  if ((w5352 & 0x1) && duplex) {
    dxOn = true;
    bool edge02 = bind == 0 || bind == 2;
    // Orientation 1 takes LE for binding 0 or 2, and other orientations reverse the choice:
    // binding 1 gives SE with orientation 1 but LE with orientation 2.
    bool le = orient == 1 ? edge02 : !edge02;
    OutputStreamWriteString(s, le ? " DX=ON BD=LE" : " DX=ON BD=SE");
  } else if (w5352 & 0x1) {
    OutputStreamWriteString(s, " DX=OFF");
  }
  // Without duplex the edge comes from the finishing mode instead. The dxOn test keeps BD from
  // appearing twice.
  if (!dxOn && outBin == 306 && (f700 & 0x8000)) {
    uint16_t mode = rec.U16(jsr::kWord2744);
    bool m34 = mode == 3 || mode == 4;
    bool le = orient == 1 ? m34 : !m34;
    OutputStreamWriteString(s, le ? " BD=LE" : " BD=SE");
  }
  OutputStreamWriteString(s, " ZO=OFF");
  OutputStreamWriteString(s, " EC=ON");
  if (SgCondition(f5386)) OutputStreamWriteString(s, (f700 & 0x4) ? " SG=ON" : " SG=OFF");
  if (!Bit(f2760, 3)) OutputStreamWriteString(s, (f700 & 0x1) ? " SZ=ON" : " SZ=OFF");
  // At 1200 the item depends on a device bit for the job's colour: bit 2 for colour 2, bit 1 for
  // colour 1.
  if (res != 1200 || (Bit(f5386, 2) && color == 2) || (Bit(f5386, 1) && color == 1))
    OutputStreamWriteString(s, (f2870 & 0x8) ? " RI=ON" : " RI=OFF");
  OutputStreamWriteString(s, (f2870 & 0x10) ? " SN=ON" : " SN=OFF");
  if (color == 2)
    OutputStreamWriteString(s, rec.U16(jsr::kWord2868) == 4 ? " GAMMAMODE=SRGB" : " GAMMAMODE=NORMAL");
  else
    OutputStreamWriteString(s, (f2870 & 0x20) ? " PGIMODE=OFF" : " PGIMODE=ON");
  if (color != 2 && !Bit(f2760, 3) && (rec.U8(jsr::kDeviceByte5356) & 0x2))
    OutputStreamPrintf(s, " DL=%d", int(rec.U16(jsr::kWord2752)));
  if (!Bit(f2760, 3)) OutputStreamWriteString(s, (f700 & 0x100) ? " SL=YES" : " SL=NO");
  if (rec.U32(jsr::kDeviceFlags5394) & 0x1000)
    OutputStreamWriteString(s, (rec.U32(jsr::kJobFlags) & 0x40) ? " EAN128=ON" : " EAN128=OFF");
  // 22: copies, at least 1 (a zero or negative count would read as billions).
  int32_t copies = std::max<int32_t>(1, rec.I16(jsr::kCopies));
  // Decides which item carries the count, the other being 1: three copies become QT 3 and CO 1
  // when this holds, else CO 3 and QT 1.
  bool toQt = (rec.U16(jsr::kCollate) == 1 && (layout & 0x4000)) || outBin == 303 || outBin == 304;
  OutputStreamPrintf(s, " CO=%ul QT=%ul", toQt ? 1 : copies, toQt ? copies : 1);
  if (kind.h) {
    KindTable t{kind};
    if (t.Count() > 0) {
      // Record 0 stands in when no record has the wanted kind, so a non-empty table always yields
      // a PK item.
      uint16_t pick = 0;
      for (uint16_t k = 0; k < t.Count(); ++k)
        if (zv::le::get16(t.Rec(k), 2) == rec.U16(jsr::kWord2740)) {
          pick = k;
          break;
        }
      std::string name = Field(t.Rec(pick) + 4, 6);
      OutputStreamPrintf(s, " PK=%s", name.c_str());
    }
  }
  OutputStreamWriteString(s, (rec.U16(jsr::kWord656) & 0x100) ? " FC=BA" : " FC=FR");
  if (!Bit(f2760, 3)) {
    // In this case the line carries zeros, because MonoInitPage writes the offsets itself when the
    // side changes.
    bool perPageZero = Bit(f5390, 13) && duplex && Bit(f2760, 9);
    // Bit 0 selects a separate pair of words for the back side; WritePageOffsets makes the same
    // choice, and the two must stay in step.
    int32_t bt = Bit(f5386, 0) ? rec.I16(jsr::kWord2780) : rec.I16(jsr::kWord694);
    int32_t bl = Bit(f5386, 0) ? rec.I16(jsr::kWord2782) : rec.I16(jsr::kWord696);
    if (perPageZero) {
      OutputStreamPrintf(s, " TO=%T TB=%T LO=%T LB=%T", 0, 0, 0, 0);
    } else {
      OutputStreamPrintf(s, " TO=%T", rec.I16(jsr::kWord694) * 100);
      if (duplex) OutputStreamPrintf(s, " TB=%T", bt * 100);
      OutputStreamPrintf(s, " LO=%T", rec.I16(jsr::kWord696) * 100);
      if (duplex) OutputStreamPrintf(s, " LB=%T", bl * 100);
    }
  }
  if (rec.U8(jsr::kDeviceByte5396) & 0x1) {
    uint16_t fe = rec.U16(jsr::kBackOrientation2794);
    // A value of 2 defers to the second word: 0 or 2 there gives LEF, 1 gives SEF, and anything
    // else becomes 3, which writes no item.
    if (fe == 2) {
      uint16_t sub = rec.U16(jsr::kBackOrientation2796);
      fe = sub == 0 || sub == 2 ? 0 : sub == 1 ? 1 : 3;
    }
    if (fe == 0) OutputStreamWriteString(s, " FE=LEF");
    if (fe == 1) OutputStreamWriteString(s, " FE=SEF");
  }
  if (Bit(f5390, 22)) OutputStreamWriteString(s, (f2870 & 0x80) ? " DC=ON" : " DC=OFF");
  OutputStreamWriteString(s, "\n");
  OutputStreamWriteString(s, color == 2 ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n");
}

// Adds both margins on each axis to the sheet size, after scaling them to the resolution. A sheet
// width of 4000 at 600 with margins of 100 each side gives 4200. Orientation 1 sends width first,
// others height first.
void WriteCustomPaperSize(MonoJob* job, const jsr::View& rec) {
  uint32_t r = rec.U16(jsr::kResolutionX);
  int32_t W = static_cast<int32_t>(rec.U32(jsr::kSheetWidth)), H = static_cast<int32_t>(rec.U32(jsr::kSheetHeight));
  int32_t a = Margin(rec.U16(jsr::kMargin5338), r) + Margin(rec.U16(jsr::kMargin5342), r);
  int32_t b = Margin(rec.U16(jsr::kMargin5340), r) + Margin(rec.U16(jsr::kMargin5344), r);
  if (rec.U16(jsr::kOrientation) == 1)
    GS(job, "-1;%l;%lpsE", W + a, H + b);
  else
    GS(job, "-1;%l;%lpsE", H + a, W + b);
}

void WritePageOffsets(MonoJob* job, const jsr::View& rec, uint32_t pageWord) {
  // Refreshes the job's stored offsets, which MonoResetPageOrientation later sends when it
  // restores the page.
  BindingOffsets(job, rec);
  uint32_t r = rec.U16(jsr::kResolutionX);
  bool backFromAlt = rec.U32(jsr::kDeviceFlags5386) & 1;
  int32_t bt = backFromAlt ? rec.I16(jsr::kWord2780) : rec.I16(jsr::kWord694);
  int32_t bl = backFromAlt ? rec.I16(jsr::kWord2782) : rec.I16(jsr::kWord696);
  int32_t lim = MonoDots(job->maxOffset, r);
  // The limit applies to the sum of binding and record offset, since two values within range can
  // exceed it together.
  auto clampDots = [lim](int32_t v) { return std::clamp(v, -std::abs(lim), std::abs(lim)); };
  int32_t fx = clampDots(MonoDots(job->frontOffsetX, r) + MonoDots(rec.I16(jsr::kWord696), r));
  int32_t fy = clampDots(MonoDots(job->frontOffsetY, r) + MonoDots(rec.I16(jsr::kWord694), r));
  int32_t bx = clampDots(MonoDots(job->backOffsetX, r) + MonoDots(bl, r));
  int32_t by = clampDots(MonoDots(job->backOffsetY, r) + MonoDots(bt, r));
  // One pair is sent per call, the back pair for a page word with bit 2, and both use the same
  // fsoO command.
  if (pageWord & 0x4)
    GS(job, "3;%l;%lfsoO", bx, by);
  else
    GS(job, "3;%l;%lfsoO", fx, fy);
}

bool StreamOpen(const OutputStream* s) { return s && (s->flags & kOutputStreamOpen) && s->buffer; }

}  // namespace

// Converts units of which 254 make r dots. For v = 100 and r = 600 the inner step gives 1000127 /
// 254 = 3937, then 3937 * 600 / 10000 = 236. The magnitude is converted and the sign put back
// afterwards, so -100 gives exactly -236.
int32_t MonoDots(int32_t v, uint32_t r) {
  uint32_t a = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
  uint32_t d = ((((a * 10000u + 127u) / 254u) * r) / 10000u);
  return v < 0 ? -int32_t(d) : int32_t(d);
}

// Start and end of the job both ask this, so the @RKP header and trailer are written or left out
// together. The settings must span the full jsr::kSize bytes.
bool MonoRkpSuppressed(const uint8_t* settings) {
  jsr::View rec(std::span<const uint8_t>(settings, jsr::kSize));
  if (rec.U16(jsr::kFormJob) == 2) return true;
  return rec.U32(jsr::kNoHeaderWord) == 0 && (rec.U8(jsr::kSaveToFile) & 1) && rec.U16(jsr::kSaveToFileKind) == 2;
}

int32_t MonoInitJob(MonoJob** out, const uint8_t* settings, OutputStream* stream, const uint8_t* paperOri,
                    size_t paperOriSize, const char* subfolder) {
  // On every failing return *out stays untouched and the job is freed; *out is set only at the
  // very end.
  if (!out || !settings) return kMonoNullJob;
  MonoJob* job = new (std::nothrow) MonoJob;
  if (!job) return kMonoNoMemory;
  // The nothrow new above covers only the job object; the vector's own allocation can still throw.
  try {
    job->settings.assign(settings, settings + jsr::kSize);
  } catch (...) {
    delete job;
    return kMonoNoMemory;
  }
  if (subfolder) zv::StrCopy(job->subfolder, sizeof job->subfolder, std::string(subfolder, strnlen(subfolder, 259)));
  job->out = stream;
  // Views the job's copy, not the caller's settings, so the paper code replaced below is seen by
  // later reads through rec.
  jsr::View rec(job->settings);
  std::string model = rec.Text(jsr::kModelName, jsr::kModelNameSize);
  std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
  Block ppi{GetPPI5MMData(model.c_str(), job->subfolder, ini.c_str())};
  // Only the paper size table is required; the source, destination and kind tables may be missing.
  if (!ppi.h) {
    delete job;
    return kMonoNoPaperTable;
  }
  Block source{IdNameTableFor(kCfgxPaperSource, model, job->subfolder, ini)};
  Block dest{IdNameTableFor(kCfgxPaperDest, model, job->subfolder, ini)};
  Block kind{GetPaperKindTable(model.c_str(), job->subfolder, ini.c_str())};

  WriteRkpJobSettings(job, rec, ppi, source, dest, kind);

  // Paper substitution in the copy: the SET line above carries the paper
  // before it, the paper command below the substitute.
  const uint16_t layout = rec.U16(jsr::kLayoutFlags);
  // Substitution is passed over when layout bit 0 selects the output paper or when the paper is
  // non-standard.
  if (paperOri && !(layout & 1) && !IsNonStandardPaper(ppi.data(), ppi.size(), rec.U16(jsr::kPaperCode))) {
    PaperOri ori{std::span<const uint8_t>(paperOri, paperOriSize)};
    for (uint16_t k = 0; k < ori.Count(); ++k)
      if (ori.Paper(k) == rec.U16(jsr::kPaperCode)) {
        // The first entry for the paper settles it: with flag bit 0 clear nothing is replaced, and
        // later entries are not consulted.
        if (ori.Flags(k) & 1) zv::le::put16(job->settings.data(), jsr::kPaperCode, ori.Substitute());
        break;
      }
  }
  GS(job, "rhE");
  const uint32_t f5386 = rec.U32(jsr::kDeviceFlags5386);
  const uint32_t f2760 = rec.U32(jsr::kJobOptions2760);
  if (rec.U32(jsr::kDeviceFlags5390) & (1u << 21)) {
    int32_t v = 0;
    if (f2760 & (1u << 11)) {
      uint16_t m = rec.U16(jsr::kMargin5338);
      // Margins of 94 to 99 give 2, smaller ones 1, and 100 or more 0.
      v = m >= 100 ? 0 : m < 94 ? 1 : 2;
    }
    GS(job, SgCondition(f5386) ? "2;1;%lmmE" : "2;0;%lmmE", v);
  } else {
    GS(job, SgCondition(f5386) ? "2;1mmE" : "2;0mmE");
  }
  const uint32_t res = rec.U16(jsr::kResolutionX);
  GS(job, res == 600 ? "0;.12muE" : res == 1200 ? "0;.06muE" : "0;.24muE");
  // Tests bit 0 alone, whereas the PS item above accepts bit 0 or 1.
  uint16_t p = (layout & 1) ? rec.U16(jsr::kOutputPaper) : rec.U16(jsr::kPaperCode);
  if (IsNonStandardPaper(ppi.data(), ppi.size(), p)) {
    WriteCustomPaperSize(job, rec);
  } else {
    std::string name = Field(reinterpret_cast<const uint8_t*>(FindPaperSizeRecord(ppi.data(), ppi.size(), p, 4, 0)), 10);
    GS(job, "%spsE", name.c_str());
  }
  job->maxOffset = rec.I16(jsr::kMaxOffset);
  // The limits must be in place before BindingOffsets clamps against them.
  job->minOffset = static_cast<int16_t>(-job->maxOffset);
  const bool duplex = layout & 0x4;
  const bool perPage = f2760 & (1u << 9);
  // Duplex jobs with per-page handling get no orientation here; MonoInitPage sends it when the
  // side changes.
  if (!(duplex && perPage)) {
    uint32_t v = rec.U16(jsr::kOrientation) == 1 ? 0 : 1;
    // The value runs from 0 to 3: orientation 2 gives 1, and layout bit 0x10 raises it to 3.
    if (layout & 0x10) v += 2;
    job->orientationValue = v;
    GS(job, "%lpoE", int32_t(v));
  }
  // BindingOffsets reads this, so it has to be stored before the call below.
  job->binding = rec.U16(jsr::kDuplexWord688);
  job->resetToggle = 0;
  if (duplex && !perPage) {
    BindingOffsets(job, rec);
    GS(job, "3;%l;%lfsoO", MonoDots(job->frontOffsetX, res), MonoDots(job->frontOffsetY, res));
    GS(job, "3;%l;%lbsoO", MonoDots(job->backOffsetX, res), MonoDots(job->backOffsetY, res));
  }
  if (kind.h) {
    KindTable t{kind};
    if (t.Count() > 0) {
      uint16_t pick = 0;
      for (uint16_t k = 0; k < t.Count(); ++k)
        if (zv::le::get16(t.Rec(k), 0) == rec.U16(jsr::kWord2742)) {
          pick = k;
          break;
        }
      std::string name = Field(t.Rec(pick) + 10, 6);
      GS(job, "%sptE", name.c_str());
    }
  }
  if (duplex && !perPage) GS(job, (rec.U32(jsr::kJobOptions2736) & 0x10) ? "2dpsE" : "1dpsE");
  *out = job;
  return kMonoOk;
}

// Frees the job whether or not the stream failed, so the pointer is dead after either result. The
// stream itself is only flushed and stays with the caller.
int32_t MonoDestroyJob(MonoJob* job) {
  if (!job) return kMonoNullJob;
  if (!MonoRkpSuppressed(job->settings.data())) {
    OutputStreamWriteByte(job->out, 0x1B);
    OutputStreamWriteString(job->out, "\x01@RKP \n");
  }
  OutputStreamFlush(job->out);
  bool ok = StreamOpen(job->out);
  delete job;
  return ok ? kMonoOk : kMonoStreamFailed;
}

int32_t MonoInitPage(MonoJob* job, const uint32_t* pageWord) {
  if (!job) return kMonoNullJob;
  jsr::View rec(job->settings);
  uint32_t word = pageWord ? *pageWord : 0;
  const uint16_t layout = rec.U16(jsr::kLayoutFlags);
  // sideState remembers the last side, 1 for page words with bit 2 and 2 for the rest. Consecutive
  // pages on the same side send nothing new.
  if ((layout & 0x4) && (rec.U32(jsr::kJobOptions2760) & (1u << 9))) {
    bool compute = false;
    uint32_t v = rec.U16(jsr::kOrientation) == 2 ? 1 : 0;
    if (word & 0x4) {
      if (job->sideState != 1) {
        // The half turn is added when the page's bit 3 and the layout bit disagree; pages of the
        // other side go by the layout bit alone.
        if (bool(word & 0x8) != bool(layout & 0x10)) v += 2;
        job->sideState = 1;
        compute = true;
      }
    } else if (job->sideState != 2) {
      if (layout & 0x10) v += 2;
      job->sideState = 2;
      compute = true;
    }
    if (compute) {
      job->orientationValue = v;
      GS(job, "%lpoE", int32_t(v));
      WritePageOffsets(job, rec, word);
    }
  }
  // No 16-bit section id equals this, so the first section of each page always sends its lbaI
  // command.
  job->lastSectionId = 0xFFFFFFFFu;
  job->sectionWritten = 0;
  job->sectionOverflow = false;
  return kMonoOk;
}

int32_t MonoTerminatePage(MonoJob* job, int32_t flag) {
  if (!job) return kMonoNullJob;
  // A nonzero flag ends the page with a command in place of the form feed.
  if (flag)
    GS(job, "3dpsE");
  else
    OutputStreamWriteByte(job->out, 0x0C);
  OutputStreamFlush(job->out);
  return StreamOpen(job->out) ? kMonoOk : kMonoStreamFailed;
}

// Calls alternate: the first sends a turned orientation with matching offsets, the second sends
// the stored values again. The first leaves orientationValue and the stored offsets alone, as the
// second depends on them.
void MonoResetPageOrientation(MonoJob* job) {
  if (!job) return;
  jsr::View rec(job->settings);
  uint32_t r = rec.U16(jsr::kResolutionX);
  if (job->resetToggle == 1) {
    job->resetToggle = 0;
    GS(job, "%lpoE", int32_t(job->orientationValue));
    GS(job, "3;%l;%lfsoO", MonoDots(job->frontOffsetX, r), MonoDots(job->frontOffsetY, r));
    GS(job, "3;%l;%lbsoO", MonoDots(job->backOffsetX, r), MonoDots(job->backOffsetY, r));
    return;
  }
  uint32_t P = job->orientationValue;
  bool r4 = rec.U16(jsr::kLayoutFlags) & 0x10;
  int32_t m1 = rec.U16(jsr::kDuplexWord690), m2 = rec.U16(jsr::kDuplexWord692);
  int32_t fx, fy, bx, by;
  // The axes are exchanged against BindingOffsets: binding 1 now shifts along x, the others along
  // y.
  if (job->binding == 1) {
    fx = m1, fy = 0, bx = -m2, by = 0;
  } else {
    fx = 0, fy = m1, bx = 0, by = -m2;
  }
  bool b12 = job->binding == 1 || job->binding == 2;
  uint32_t v;
  // An even value turns to an odd one and an odd one to an even one. With P = 0, binding 1 and the
  // layout bit clear, the result is 3; with the bit set it is 1.
  if (P == 0 || P == 2)
    v = b12 ? (r4 ? 1 : 3) : (r4 ? 3 : 1);
  else
    v = b12 ? (r4 ? 2 : 0) : (r4 ? 0 : 2);
  job->resetToggle = 1;
  GS(job, "%lpoE", int32_t(v));
  GS(job, "3;%l;%lfsoO", MonoDots(Clamp(fx, job), r), MonoDots(Clamp(fy, job), r));
  GS(job, "3;%l;%lbsoO", MonoDots(Clamp(bx, job), r), MonoDots(Clamp(by, job), r));
}

// Works in two steps: a call with null data announces the section's id and length, and calls with
// data then deliver the bytes, in as many pieces as needed. The id is ignored in the data calls.
int32_t MonoSectionOut(MonoJob* job, uint16_t sectionId, const void* data, uint32_t length) {
  constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
  if (!job) return kFail;
  if (!data) {
    // The position command is sent only when the id changes, but every announcement sends its
    // length and restarts the count.
    if (sectionId != job->lastSectionId) {
      GS(job, "0;%d;1;1lbaI", int32_t(int16_t(sectionId)));
      job->lastSectionId = sectionId;
    }
    GS(job, "%l;0;0cdb{I", int32_t(length));
    job->sectionLength = length;
    job->sectionWritten = 0;
  } else {
    // Written never exceeds the announced length, so this cannot wrap. With 100 announced and 80
    // written, a piece of 30 puts out 20 bytes and returns failure.
    uint32_t room = job->sectionLength - job->sectionWritten;
    uint32_t n = std::min(length, room);
    if (n) OutputStreamWrite(job->out, data, n);
    job->sectionWritten += n;
    if (n < length) return kFail;  // more than announced: the framing is kept, the engine is told
  }
  return StreamOpen(job->out) ? 0 : kFail;
}

}  // namespace zvout
