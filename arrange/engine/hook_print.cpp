/*
 * Prints a pool of jobs through the driver's hook library, as one spooler document. PrintPages
 * fills the pool from a settings structure and a page list and, with flag 0x2, hands it to
 * PrintCombinedJob. That function reads a section's settings file into one shared buffer, has
 * RewriteSectionRecord adapt the record in it, and sends it to the hook, followed by the section's
 * pages. The order is fixed: the spooler document starts first, as the hook is given its job id,
 * and the hook is closed before the document is ended or aborted.
 */
#include "arrange/engine/hook_print.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "arrange/engine/context.h"
#include "arrange/engine/driver_modules.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/grey_copy.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/print_flow.h"
#include "arrange/engine/record_file.h"
#include "arrange/engine/settings_files.h"
#include "arrange/engine/work_files.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"
#include "spool/job_store.h"
#include "spool/zvspool.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

namespace {

constexpr UINT kProgressCaption = 10070;
constexpr UINT kProgressPrinting = 10011;

// A view of a settings record by byte offset. It does not own the bytes and checks no offset, so
// the caller has to pass a whole record.
struct SectionFields {
  uint8_t* p;
  uint16_t W(size_t off) const { return le::get16(p, off); }
  uint32_t D(size_t off) const { return le::get32(p, off); }
  void W(size_t off, uint16_t v) { le::put16(p, off, v); }
  void D(size_t off, uint32_t v) { le::put32(p, off, v); }
  void Bit16(size_t off, uint16_t bit, bool on) { W(off, static_cast<uint16_t>(on ? W(off) | bit : W(off) & ~bit)); }
  void Bit32(size_t off, uint32_t bit, bool on) { D(off, on ? D(off) | bit : D(off) & ~bit); }
  void Text(size_t off, size_t size, const std::string& s) {
    // The field is cleared first and its last byte is kept back, so the text ends in a zero: a
    // field of 260 takes at most 259 bytes.
    std::memset(p + off, 0, size);
    std::memcpy(p + off, s.data(), std::min(s.size(), size - 1));
  }
};

// The hook's exports, bound by name.
struct Hook {
  HMODULE module = nullptr;
  PFN_DrvSplStartDoc startDoc = nullptr;
  PFN_DrvSplEndDoc endDoc = nullptr;
  PFN_DrvSplAbort abort = nullptr;
  PFN_DrvSplClose close = nullptr;
  PFN_DrvSplWritePrinter write = nullptr;
  PFN_DrvSplStartPage startPage = nullptr;
  PFN_DrvSplEndPage endPage = nullptr;
  PFN_ZVSetRKPComment comment = nullptr;
  PFN_ZVSetOwnerWindow owner = nullptr;

  ~Hook() {
    if (module) FreeLibrary(module);
  }
  template <class F>
  bool Bind(F* f, const char* name) {
    *f = reinterpret_cast<F>(GetProcAddress(module, name));
    return *f != nullptr;
  }
  // Bind stands before && so that each name is tried even after one has failed; the result is true
  // when every export was found.
  bool BindAll() {
    bool ok = Bind(&startDoc, "DrvSplStartDoc");
    ok = Bind(&endDoc, "DrvSplEndDoc") && ok;
    ok = Bind(&abort, "DrvSplAbort") && ok;
    ok = Bind(&close, "DrvSplClose") && ok;
    ok = Bind(&write, "DrvSplWritePrinter") && ok;
    ok = Bind(&startPage, "DrvSplStartPage") && ok;
    ok = Bind(&endPage, "DrvSplEndPage") && ok;
    ok = Bind(&comment, "ZVSetRKPComment") && ok;
    ok = Bind(&owner, "ZVSetOwnerWindow") && ok;
    return ok;
  }
};

bool ReadWhole(const std::u16string& path, std::vector<uint8_t>* out) {
  SpoolRecordFile f;
  if (!f.Open(WorkPathAnsi(path))) return false;
  out->assign(f.bytes().begin(), f.bytes().end());
  return true;
}

// The page's bytes as they print: grey when asked (made in memory; the page
// file is only read).
bool PageBytes(const std::u16string& path, bool grey, std::vector<uint8_t>* out) {
  if (!ReadWhole(path, out)) return false;
  if (!grey) return true;
  // The head goes across first, because CopyPageFileGray starts at the current position. The
  // output is replaced after the whole copy has succeeded.
  SpoolRecordFile src(*out), dst;
  if (!CopyFileHead(src, dst, ss::pagehead::kSize) || !CopyPageFileGray(src, dst)) return false;
  *out = dst.Finished();
  return true;
}

}  // namespace

unsigned PrintPages(const ArrangerContext& app, CPooledJob& pool, const PrintSettings& a, unsigned flags,
                    IProgress* progress) {
  JobSettings s;
  s.pagesPerSheet = a.pagesPerSheet;
  s.pageCount = a.pageCount;
  s.paperSize = a.paperSize;
  s.layoutOrder = a.layoutOrder;
  s.colorMode = a.colorMode;
  s.orientation = a.orientation;
  s.duplex = a.duplex;
  s.optionByte = a.optionByte;
  s.paperSource = a.paperSource;
  s.copies = a.copies;
  s.collate = a.collate;
  s.extraFlag1 = a.extraFlag1;
  s.extraValue1 = a.extraValue1;
  s.stampBlock = a.stampBlock;
  s.stampBlock2 = a.stampBlock2;
  s.extraFlag2 = a.extraFlag2;
  s.extraValue2 = a.extraValue2;
  s.extraFlag3 = a.extraFlag3;
  s.storageBlock = a.storageBlock;
  s.extraFlag4 = a.extraFlag4;
  s.extraFlag5 = a.extraFlag5;
  s.extraFlag6 = a.extraFlag6;
  s.ean128 = a.ean128;
  s.extraValue3 = a.extraValue3;
  s.extraValue4 = a.extraValue4;
  s.extraValue5 = a.extraValue5;
  s.extraValue6 = a.extraValue6;
  s.resolution = 0;
  s.pageNumber = 0;
  s.documentName = u"PRINTJOB";
  s.dateText = u"01.01.2009";
  // The positions matter: PrintCombinedJob opens the second name of a job as its settings file and
  // the second name of a page as its page file.
  const JobFileNames names{u"DUMMY", a.settingsFile, u""};
  if (a.pages) {
    // An index of 0 or less means that no job was added; the pages are then skipped, and flag 0x2
    // still prints what the pool holds.
    const int index = pool.AddJob(&s, &names);
    CJobData* job = index > 0 ? pool.FindJobByIndex(static_cast<uint32_t>(index)) : nullptr;
    if (job) {
      for (const CPageData* p : *a.pages) {
        ++s.pageNumber;
        JobFileNames pn = p->FileNames();
        pn.third = u"THMB";
        s.pageFlags = p->GetPageFlags();
        job->AppendPage(&s, &pn);
      }
    }
  }
  if (flags & 0x2) return PrintCombinedJob(app, pool, a.documentName, progress);
  return 0;
}

// The page data goes through the hook, so empty page pairs stand in for it at the spooler: jobs
// with 3 and 2 counted pages give 5 pairs. A failed pair does not stop the others.
bool WriteSpoolerPageMarks(HANDLE printer, const CPooledJob* pool) {
  if (!printer || !pool) return false;
  for (const CJobData* j = pool->GetFirstJob(); j; j = static_cast<const CJobData*>(j->GetNext())) {
    const uint16_t n = CPooledJob::CountSpoolerPages(j);
    for (uint16_t i = 0; i < n; ++i) {
      StartPagePrinter(printer);
      EndPagePrinter(printer);
    }
  }
  return true;
}

// Changes the record in place; it must be a whole settings record. The order counts where two
// steps write the same word, as with 2872, where the last write wins.
void RewriteSectionRecord(uint8_t* record, const JobSettings& j, const SectionRewrite& w) {
  SectionFields r{record};
  r.Text(56, 260, w.iniPath);
  r.Text(380, 260, w.printerName);
  // Set from the second section on: these bits and the word at 2882 follow the first section, so
  // that they agree over the whole document.
  if (w.firstRecord) {
    const SectionFields f{const_cast<uint8_t*>(w.firstRecord)};
    r.D(2736, (r.D(2736) & ~0x2020u) | (f.D(2736) & 0x2020u));
    r.W(2870, static_cast<uint16_t>((r.W(2870) & ~0x88u) | (f.W(2870) & 0x88u)));
    r.W(2882, f.W(2882));
  }
  r.W(46, j.collate ? 1 : 0);
  r.Bit16(2870, 0x10, j.extraFlag1 != 0);
  r.W(40, static_cast<uint16_t>(j.copies));
  r.W(42, static_cast<uint16_t>(j.paperSource));
  r.W(38, static_cast<uint16_t>(j.paperSize));
  CPooledJob::ApplyPaperOrientation(static_cast<HGLOBAL>(w.paperOrientation), record);
  r.W(2754, 1);
  r.W(2794, static_cast<uint16_t>(j.extraValue1));
  std::memcpy(record + 820, j.stampBlock.data(), 904);
  std::memcpy(record + 1724, j.stampBlock2.data(), 904);
  r.W(660, w.valueA);
  // The top two bits come from valueB, the rest stays: 0x4123 with 0x8000 gives 0x8123.
  r.W(700, static_cast<uint16_t>((r.W(700) & 0x3FFF) | (w.valueB & 0xC000)));
  const bool lang8 = w.languageFlag == 8;
  const bool pdf3 = r.W(2460) != 0 && lang8;
  // Three groups of 16 bytes start at 2818, 2834 and 2850: one value, six zero words and a closing
  // value.
  r.W(2818, 4);
  for (size_t o = 2820; o <= 2830; o += 2) r.W(o, 0);
  r.W(2832, 2);
  r.W(2834, pdf3 ? 3 : 4);
  for (size_t o = 2836; o <= 2846; o += 2) r.W(o, 0);
  r.W(2848, 1);
  r.W(2850, pdf3 ? 3 : 5);
  for (size_t o = 2852; o <= 2862; o += 2) r.W(o, 0);
  r.W(2864, 1);
  r.W(2866, 3);
  r.W(2798, 0xFFFF);
  r.D(2548, 0);
  if (!lang8 && w.colorDevice) {
    // Mode 2 in both the job and the record leaves the record as it is. Other cases are written as
    // mode 2 with bit 0x10000, the form ValidateRecord uses for monochrome on a colour printer.
    if (!(j.colorMode == 2 && r.W(44) == 2)) {
      r.W(44, 2);
      r.Bit32(2760, 0x10000, true);
      r.Bit16(700, 0x8, true);
    }
  } else if (j.colorMode != 2) {
    r.W(44, 1);
  }
  r.Bit32(2736, 0x800, j.extraFlag3 != 0);
  r.Bit32(2736, 0x10, false);
  std::memcpy(record + 2628, j.storageBlock.data(), 76);
  r.D(2756, j.extraValue2);
  r.Bit32(2760, 0x2, j.extraFlag2 != 0);
  r.Bit32(2760, 0x8, j.extraFlag4 == 0);
  r.Bit32(2760, 0x4, false);
  r.Bit16(700, 0x100, j.extraFlag5 != 0);
  r.Bit16(700, 0x1, j.extraFlag6 != 0);
  r.Bit32(2768, 0x40, j.ean128 != 0);
  r.W(690, static_cast<uint16_t>(j.extraValue3));
  r.W(692, static_cast<uint16_t>(j.extraValue4));
  r.W(2752, static_cast<uint16_t>(j.extraValue6));
  r.Bit16(658, 0x8, false);
  r.W(2872, static_cast<uint16_t>(j.extraValue5));
  r.W(646, 2);
  r.W(2806, 2);
  r.Bit16(700, 0x2, true);
  // Has to follow the write of extraValue5 to the same word: a sheet turn puts 1 over it, an
  // extraValue1 of 1 or 2 puts 0, and otherwise extraValue5 stays.
  if (w.anySheetTurn) {
    r.W(2872, 1);
  } else if (j.extraValue1 == 1 || j.extraValue1 == 2) {
    r.W(2872, 0);
    r.W(642, 1);
  }
  // An order of 2 gives 684 = 2 and 682 = 3; an order of 5 gives 5 and 1. Outside 0 to 6 both
  // words keep the file's values.
  if (j.layoutOrder >= 0 && j.layoutOrder <= 3) {
    r.W(684, static_cast<uint16_t>(j.layoutOrder));
    r.W(682, 3);
  } else if (j.layoutOrder >= 4 && j.layoutOrder <= 6) {
    r.W(684, static_cast<uint16_t>(j.layoutOrder));
    r.W(682, 1);
  }
  if (j.duplex == 0) {
    r.Bit16(658, 0x4, false);
  } else if (j.duplex >= 1 && j.duplex <= 3) {
    r.Bit16(658, 0x4, true);
    // The record counts the kinds from 0, so duplex 2 is stored as 1. The last branch turns duplex
    // on and keeps the kind from the file.
    r.W(688, static_cast<uint16_t>(j.duplex - 1));
  } else {
    r.Bit16(658, 0x4, true);
  }
  r.W(2742, 0);
  r.W(2740, 19);
  r.W(656, 27);
  // The bit is set here but not cleared; the caller reads the buffer from the file again for each
  // section, so a turn does not carry over.
  if (w.sheetTurn) r.Bit16(658, 0x10, true);
  r.Bit16(658, 0x4000, w.longEdge);
  CPooledJob::StampUserAndMachine(record + 420);
  r.Bit32(2768, 0x800, true);
  r.D(52, w.deviceProperty);
}

// Up to the opening of the printer a return needs no clean-up, as the table and the hook free
// themselves. From then on each way out closes the printer, and aborts the document if one was
// started and not finished.
unsigned PrintCombinedJob(const ArrangerContext& app, CPooledJob& pool, const std::u16string& documentName,
                          IProgress* progress) {
  SectionRewrite w;
  w.languageFlag = app.languageFlag;
  w.colorDevice = app.colorDevice != 0;
  w.iniPath = app.driverDataFile;
  w.printerName = U16ToMb(app.printerName);
  // 1. Print values, as the driver validates them.
  if (CJobData* first = pool.GetFirstJob()) {
    // A copy, so the pool's own DEVMODE stays unchanged. If the library refuses it, the three
    // values keep the defaults of SectionRewrite.
    std::vector<uint8_t> dm(pool.Devmode().begin(), pool.Devmode().end());
    le::put16(dm.data(), 240, pool.printValueA);
    le::put16(dm.data(), 280, static_cast<uint16_t>((le::get16(dm.data(), 280) & 0x3FFF) | (pool.printValueB & 0xC000)));
    if (app.ui && app.ui->ValidatePrint(dm.data(), ui::kReasonPrintPath)) {
      w.valueA = le::get16(dm.data(), 240);
      w.valueB = static_cast<uint16_t>(le::get16(dm.data(), 280) & 0xC000);
      w.longEdge = (le::get16(dm.data(), 238) & 0x4000) && first->GetExtraValue1() != 2;
    }
  }
  // 2, 3. The pool, the main window, the progress.
  if (!app.mainWindow || !app.store) return kPrintNoMemory;
  if (progress) {
    int total = 0;
    // One step for a page and one for a section: jobs of 3 and 2 pages give 4 + 3 = 7.
    for (const CJobData* j = pool.GetFirstJob(); j; j = static_cast<const CJobData*>(j->GetNext()))
      total += static_cast<int>(j->GetPageCount()) + 1;
    progress->SetRange(0, total);
    progress->SetText(app.ui ? app.ui->GetString(kProgressPrinting) : std::u16string());
  }
  // 4, 5. The first section's settings file.
  const WorkFolder folder(app.store->jobCombine);
  CJobData* job = pool.GetFirstJob();
  if (!job) return kPrintNoMemory;
  std::vector<uint8_t> buffer;
  auto readSettings = [&](const CJobData* j) {
    std::u16string path = j->FileNames().second;
    MakeWorkFilePath(folder, path);
    // The size check covers the whole record, so the reads and writes at fixed offsets below stay
    // inside the buffer.
    return ReadWhole(path, &buffer) && buffer.size() >= kSettingsRecordAt + ss::kJobSettingsSize;
  };
  if (!readSettings(job)) return kPrintNoFile;
  // 6. The paper-orientation table.
  const std::string key = U16ToMb(app.key);
  HGLOBAL table = LoadPaperOrientationTable(key.c_str(), w.printerName.c_str(), app.driverDataFile.c_str(),
                                            le::get16(buffer.data(), kSettingsRecordAt + 818));
  if (!table) return kPrintNoMemory;
  std::unique_ptr<void, decltype(&GlobalFree)> tableOwner(table, &GlobalFree);
  w.paperOrientation = table;
  // 7. The hook.
  char hookPath[MAX_PATH] = {};
  if (!GetDriverModulePath(kUMDModule, hookPath, app.driverDataFile.c_str())) return kPrintNoHookPath;
  Hook hook;
  hook.module = LoadLibraryA(hookPath);
  if (!hook.module) return kPrintHookNotLoaded;
  if (!hook.BindAll()) return kPrintHookFailed;
  // 8. The printer and the spooler document.
  if (le::get16(pool.Devmode().data(), 68) == 0) return kPrintNoPrinter;
  std::u16string printerName = app.printerName;
  PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<DEVMODEW*>(pool.Devmode().data()), PRINTER_ACCESS_USE};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName.data(), &printer, &defaults) || !printer) return kPrintNoPrinter;
  unsigned code = kPrintDone;
  DWORD jobId = 0;
  {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed ? needed : 1, 0);
    if (!needed || !GetPrinterW(printer, 2, info.data(), needed, &needed)) {
      code = kPrintHookFailed;
    } else {
      // The document goes to the printer's own port: no output file is named.
      const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
      std::u16string doc = documentName;
      // The datatype points into info, which therefore has to live until the document is started.
      DOC_INFO_1W di{doc.data(), nullptr, i2->pDatatype};
      jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di));
      if (!jobId) code = kPrintHookFailed;
    }
  }
  if (code != kPrintDone) {
    ClosePrinter(printer);
    return code;
  }
  // 9. The device property.
  const uint32_t property = CPooledJob::GetDevicePropertyValue(printer);
  // Zero and values with the top bit set count as failure. The document is already open at this
  // point, so it is aborted before the handle is closed.
  if (static_cast<int32_t>(property) <= 0) {
    AbortPrinter(printer);
    ClosePrinter(printer);
    return kPrintHookFailed;
  }
  w.deviceProperty = property;
  // 10. What the later sections keep of the first.
  const std::vector<uint8_t> firstRecord(buffer.begin() + kSettingsRecordAt,
                                         buffer.begin() + kSettingsRecordAt + ss::kJobSettingsSize);
  int32_t prevPaper = -1, prevOrientation = static_cast<int32_t>(job->GetOrientation()), before = 0;
  w.anySheetTurn = pool.AnySheetTurn();
  HANDLE spl = nullptr;
  // 11. The sections.
  for (int i = 0; job && code == kPrintDone; ++i) {
    JobSettings s;
    job->GetSettings(&s);
    const bool duplex = s.duplex >= 1 && s.duplex <= 3;
    // before counts the pages of preceding duplex sections on the same paper: after sections of 3
    // and 2 pages the next one sees 5. A section without duplex or on other paper starts again at
    // 0.
    if (!duplex || static_cast<int32_t>(s.paperSize) != prevPaper) before = 0;
    w.sheetTurn = CPooledJob::NeedsSheetTurn(job, before, prevPaper, prevOrientation);
    if (duplex) before += static_cast<int32_t>(job->GetPageCount());
    // The copy is needed because the buffer is rewritten and then replaced by the next section's
    // file.
    w.firstRecord = i >= 1 ? firstRecord.data() : nullptr;
    RewriteSectionRecord(buffer.data() + kSettingsRecordAt, s, w);
    if (!spl) {
      spl = hook.startDoc(printer, jobId);
      if (!spl) {
        code = kPrintHookFailed;
        break;
      }
      std::vector<tagRKPCOMMENT> comments;
      if (CollectRKPComments(&pool, &comments)) {
        std::vector<RkpComment> raw;
        for (const tagRKPCOMMENT& c : comments) raw.push_back(c.Bytes());
        CPooledJob::SendRKPComments(spl, &raw, hook.comment);
      }
      WriteSpoolerPageMarks(printer, &pool);
    } else {
      // The sent bytes start at 16, so this replaces the kind of the record; the first section
      // keeps the one from its file.
      buffer[16] = ss::RecSectionSettings;
    }
    hook.owner(spl, app.mainWindow);
    DWORD written = 0;
    if (!hook.write(spl, buffer.data() + 16, static_cast<DWORD>(buffer.size() - 16), &written)) {
      code = kPrintHookFailed;
      break;
    }
    const CPageData* page = job->GetFirstPage();
    if (!page) {
      code = kPrintHookFailed;
      break;
    }
    // Pages are turned grey here for language flag 8; another colour printer gets them unchanged
    // and has the mode in the settings record.
    const bool grey = app.colorDevice && app.languageFlag == 8 && s.colorMode != 2;
    for (; page; page = CJobData::Next(page)) {
      std::u16string path = page->FileNames().second;
      MakeWorkFilePath(folder, path);
      std::vector<uint8_t> bytes;
      if (!PageBytes(path, grey, &bytes)) {
        code = kPrintNoFile;
        break;
      }
      size_t start = ss::pagehead::kSize;
      while (start < bytes.size() && bytes[start] != ss::RecPageStart) ++start;
      if (start < bytes.size()) {
        if (!hook.startPage(spl) ||
            !hook.write(spl, bytes.data() + start, static_cast<DWORD>(bytes.size() - start), &written))
          code = kPrintHookFailed;
      }
      if (!hook.endPage(spl)) {
        code = kPrintHookFailed;
        break;
      }
      if (progress) progress->Step();
    }
    if (code != kPrintDone) break;
    if (progress) progress->Step();
    prevPaper = static_cast<int32_t>(s.paperSize);
    prevOrientation = s.orientation;
    job = static_cast<CJobData*>(job->GetNext());
    if (job && !readSettings(job)) code = kPrintNoFile;
  }
  // 12. The end, in order: the hook's document (its worker is then done with
  // the printer handle), then the spooler's: ended when every section went
  // through, cancelled otherwise, so no partial job prints as if whole.
  if (spl) {
    hook.endDoc(spl);
    hook.close(spl);
  }
  if (code == kPrintDone)
    EndDocPrinter(printer);
  else
    AbortPrinter(printer);
  ClosePrinter(printer);
  return code;
}

}  // namespace zv::arr
