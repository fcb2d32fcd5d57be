/*
 * Shrinks the pages of an N-up group into sheet files and turns those sheets into ordinary pages
 * of a combined job. ComposeSheets works out each page's cell and hands the page to SheetComposer,
 * which gathers one sheet over several calls and carries the page-end flags along until the
 * closing page. Pages must therefore arrive in print order, and a sheet of several pages must
 * begin with close 0 and end with close 1. AppendSheetPages then makes the listed pages one-up and
 * copies them into the destination.
 */
#include "arrange/engine/sheet_compose.h"

#include <cmath>
#include <filesystem>
#include <new>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/page_transform.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/record_walk.h"
#include "arrange/engine/settings_files.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

namespace {

// The new node takes the page's settings and file names but key 0, so it does not carry the source
// page's key. Only a positive InsertNode result counts as success.
int InsertCopy(CCombinedJob* dest, const CPageData& page, bool keepTurns) {
  JobSettings s = page.GetSettings();
  if (!keepTurns) {
    s.rotation = 0;
    s.rotationFlag = 0;
    s.nodeFlags = 0;
  }
  CPageData* copy = new (std::nothrow) CPageData(s, page.FileNames());
  if (!copy) return -1;
  copy->SetKey(0);
  return dest->InsertNode(kPageNode, copy, 0, true) > 0 ? 0 : -1;
}

// The width, height, orientation and resolution of a settings file's record.
struct SheetRecord {
  uint32_t width = 0, height = 0;
  uint16_t orientation = 0, resolution = 0;
};

bool ReadSheetRecord(const WorkFolder& folder, const std::u16string& name, SheetRecord* out) {
  std::u16string path = name;
  MakeWorkFilePath(folder, path);
  SpoolRecordFile f;
  // The last field read is two bytes at offset 652, so a record of 656 bytes covers all the reads;
  // a shorter file is refused before the first one.
  if (!f.Open(WorkPathAnsi(path)) || f.GetLength() < kSettingsRecordAt + 656) return false;
  const uint8_t* r = f.bytes().data() + kSettingsRecordAt;
  out->width = le::get32(r, 4);
  out->height = le::get32(r, 8);
  out->orientation = le::get16(r, 36);
  out->resolution = le::get16(r, 652);
  return true;
}

bool Turned(const CPageData& p) { return (p.GetFlags() & kNodeTurned) != 0; }
bool Landscape(const CPageData& p) { return (p.GetPageFlags() & kPageOwnLandscape) != 0; }

// d is the duplex mode, n the pages on the sheet, t the caller's twoUp, f the orientation (swapped
// for two-up) and s whether the first page is landscape by itself. Duplex 2 and 3 share one table;
// duplex 0 or any other n gives false. For example d 1, n 2, t true, f 1 and s false gives true.
bool MirrorFor(uint32_t d, uint32_t n, bool t, uint32_t f, bool s) {
  if (d == 1) {
    if (n == 2) return t ? (f == 1 && !s) : (f == 2 && s);
    if (n == 4) return t && ((f == 1 && s) || (f == 2 && !s));
  } else if (d == 2 || d == 3) {
    if (n == 2) return t ? (f == 2 && s) : (f == 1 && !s);
    if (n == 4) return !t && ((f == 2 && !s) || (f == 1 && s));
  }
  return false;
}

}  // namespace

int FlattenCombinedJob(const CCombinedJob* source, CCombinedJob* dest) {
  if (!source || !dest || !source->GetFirstNode()) return -1;
  for (COrleskData* n = source->GetFirstNode(); n; n = source->GetNextTopNode(n)) {
    if (n->GetType() == kJobNode) {
      for (const CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
        if (InsertCopy(dest, *p, true) != 0) return -1;
    } else if (InsertCopy(dest, *static_cast<CPageData*>(n), true) != 0) {
      return -1;
    }
  }
  return 0;
}

int AppendPageCopy(CCombinedJob* dest, const COrleskData* node) {
  if (!dest || !node) return -1;
  if (node->GetType() == kJobNode) {
    for (const CPageData* p = static_cast<const CJobData*>(node)->GetFirstPage(); p; p = CJobData::Next(p))
      if (InsertCopy(dest, *p, false) != 0) return -1;
    return 0;
  }
  return InsertCopy(dest, *static_cast<const CPageData*>(node), false);
}

double SheetScale(uint32_t n) {
  // Two-up gives about 0.7071 - 0.015 = 0.692 and four-up 0.5 - 0.03 = 0.47, a little below the
  // exact fit.
  if (n == 2) return std::sqrt(0.5) - 0.015;
  if (n == 4) return std::sqrt(0.25) - 0.03;
  return 1.0;
}

bool SheetComposer::AppendPageToSheet(const std::string& pagePath, const std::string& sheetPath, double scale,
                                      double dx, double dy, int close, uint16_t resolution) {
  SpoolRecordFile page;
  if (!page.Open(pagePath)) return false;
  // The sheet file is opened only when the path changes; the calls for the later pages of a sheet
  // go on with the same object.
  if (sheetPath != sheetPath_) {
    sheet_ = SpoolRecordFile();
    if (!sheet_.Open(sheetPath)) return false;
    sheetPath_ = sheetPath;
  }
  sheet_.Seek(static_cast<int64_t>(sheet_.GetLength()), SpoolRecordFile::Origin::Begin);
  // The sheet's head comes from the page that opens it: the first of several, or a lone page that
  // closes an empty sheet at once. Other pages skip their own head and must have records after it.
  const bool opens = (sheet_.GetLength() == 0 && close == 1) || close == 0;
  if (opens) {
    if (!CopyFileHead(page, sheet_, ss::pagehead::kSize)) return false;
  } else if (!page.Seek(ss::pagehead::kSize, SpoolRecordFile::Origin::Begin) || page.Left() == 0) {
    return false;
  }
  if (close == 0) write_ = true;
  PageTransform t;
  t.scale = scale;
  t.dx = dx;
  t.dy = dy;
  t.resolution = resolution;
  bool ended = false;
  const bool walked = WalkRecords(page, [&](uint8_t kind, bool known, SpoolRecordFile& s, size_t length) {
    if (ended) {
      s.Take(length);
      return true;
    }
    if (known && kind == ss::RecPageEnd && length >= 4) {
      auto rec = s.Take(length);
      const uint8_t flags = rec[1], third = rec[2];
      if (close == 1) {
        and_ &= flags;
        // Bit 0x08 survives only if every page of the sheet has it; the other bits are set if any
        // page has them. Flags 0x09 and then 0x02 leave and_ at 0, and 0x0B without 0x08 gives
        // 0x03.
        const uint8_t merged = static_cast<uint8_t>(((or_ | flags) & ~0x08u) | (and_ & 0x08u));
        std::vector<uint8_t> out(rec.begin(), rec.end());
        out[1] = merged;
        out[2] = static_cast<uint8_t>(third + sum_);
        sheet_.Write(out.data(), out.size());
        and_ = 0x08;
        or_ = 0;
        sum_ = 0;
      } else {
        and_ &= flags;
        or_ |= flags;
        sum_ = static_cast<uint8_t>(sum_ + third);
        // The page end is held back until the last page, and what a later page has ahead of its
        // page start is not written.
        write_ = false;
      }
      ended = true;
      return true;
    }
    if (known && kind == ss::RecPageStart) {
      write_ = true;
      // A sheet is one page: it keeps the page start of the page that opens
      // it; the page starts of the pages after it only switch writing on.
      if (!opens) {
        s.Take(length);
        return true;
      }
    }
    t.write = close == 0 ? true : write_;
    return TransformPageRecords(kind, s, length, sheet_, t);
  });
  if (!walked) return false;
  if (!sheet_.Commit(sheetPath)) return false;
  if (close == 1) sheetPath_.clear();
  return true;
}

bool ComposeSheets(const WorkFolder& folder, CJobData* group, PrintSettings& section, bool afterGroup, bool twoUp) {
  if (!group || !section.pages) return false;
  const CPageData* first = group->GetFirstPage();
  const uint32_t N = group->GetPagesPerSheet() ? group->GetPagesPerSheet() : 1;
  const uint32_t L = group->GetFourPageOrder();
  uint32_t P = 0;
  for (const CPageData* p = first; p; p = CJobData::Next(p)) ++P;
  const std::u16string settings = group->FileNames().second;
  section.optionByte = group->GetOptionByte();
  section.layoutOrder = static_cast<int32_t>(L);
  section.orientation = static_cast<int32_t>(group->GetOrientation());
  section.paperSize = group->GetPaperSize();
  section.pagesPerSheet = static_cast<int32_t>(group->GetPagesPerSheet());
  section.pageNumber = 1;
  // Rounded up: 5 pages at 4 a sheet give (5 + 3) / 4 = 2 sheets.
  section.pageCount = static_cast<int32_t>((P + N - 1) / N);
  section.settingsFile = settings;
  if (!first) return false;
  SheetRecord rec;
  if (!ReadSheetRecord(folder, settings, &rec)) return false;
  const int32_t cw = static_cast<int32_t>(std::trunc(rec.width * 0.5));
  const int32_t ch = static_cast<int32_t>(std::trunc(rec.height * 0.5));
  const double scale = SheetScale(N);

  // The group counts as turned if its first page's orientation disagrees with that page's own
  // landscape mark, or if any page has the turned flag.
  bool groupTurned = Turned(*first) || (first->GetOrientation() == 1 && Landscape(*first)) ||
                     (first->GetOrientation() == 2 && !Landscape(*first));
  for (const CPageData* p = first; p && !groupTurned; p = CJobData::Next(p)) groupTurned = Turned(*p);
  uint32_t f = first->GetOrientation();
  if (N == 2) f = f == 1 ? 2 : f == 2 ? 1 : f;
  bool mirror = false;
  if ((first->GetPageFlags() & kPageLinked) && afterGroup && groupTurned)
    mirror = MirrorFor(first->GetDuplex(), N, twoUp, f, Landscape(*first));

  SheetComposer composer;
  std::u16string sheet;
  bool turnFlag = false, made = false;
  uint32_t i = 0;
  for (CPageData* p = group->GetFirstPage(); p; p = CJobData::Next(p), ++i) {
    const uint32_t k = i % N;
    const bool turn = Turned(*first) || (first->GetOrientation() == 1 && Landscape(*p)) ||
                      (first->GetOrientation() == 2 && !Landscape(*p));
    std::pair<int32_t, int32_t> cell{0, 0};
    if (k == 0) {
      sheet = MakeUniqueWorkFile(folder.Path(), PREFIX_CMB);
      if (sheet.empty()) return made;
      // turnFlag is set by a linked, turned page that opens a four-up sheet and then stays set for
      // the rest of the group.
      if (N == 4) {
        if ((p->GetPageFlags() & kPageLinked) && turn) turnFlag = true;
        cell = CPooledJob::GetCellOffset(cw, ch, 4, L, 1, turnFlag, mirror);
      } else if (N == 2) {
        cell = CPooledJob::GetCellOffset(cw, ch, 2, L, 1, false, mirror);
      }
    } else if (N == 2) {
      cell = CPooledJob::GetCellOffset(cw, ch, 2, L, k + 1, false, mirror);
    } else {
      cell = CPooledJob::GetCellOffset(cw, ch, 4, L, k + 1, turnFlag, mirror);
    }
    // On a sheet whose record orientation is not 1, a second cell one step down becomes one step
    // across.
    if (N == 2 && rec.orientation != 1 && cell.first == 0 && cell.second == CellStep(ch))
      cell = {CellStep(cw), 0};
    // With 5 pages at 4 a sheet, close runs 0, -1, -1, 1 and then 1 again for the lone fifth page.
    const bool last = k == N - 1 || !p->GetNext() || (N == 2 && k == 1);
    const int close = last ? 1 : k == 0 ? 0 : -1;
    std::u16string pagePath = p->FileNames().second;
    MakeWorkFilePath(folder, pagePath);
    if (!composer.AppendPageToSheet(WorkPathAnsi(pagePath), WorkPathAnsi(sheet), scale, cell.first, cell.second,
                                    close, rec.resolution)) {
      // The unfinished sheet is deleted; sheets completed earlier stay listed, and the result
      // tells whether there are some.
      std::error_code ec;
      std::filesystem::remove(MapPath(std::u16string_view(sheet)), ec);
      return made;
    }
    if (close == 1) {
      std::u16string bare = sheet;
      StripFolder(bare);
      const JobFileNames names{settings, bare, u""};
      p->SetFileNames(&names);
      // The list holds the group's own page objects, not copies, so the group must outlive it.
      section.pages->push_back(p);
      made = true;
    }
  }
  return made;
}

int AppendSheetPages(CCombinedJob* dest, int pagesPerSheet, int orientation, int paperSize,
                     const std::vector<CPageData*>* pages) {
  if (!dest || !pages || pages->empty()) return -1;
  int result = -1;
  for (CPageData* p : *pages) {
    // The listed pages are changed themselves, and the copy is taken afterwards so that it carries
    // the new values.
    p->SetPagesPerSheet(1);
    p->SetLayoutOrder(static_cast<uint32_t>(-1));
    p->SetPaperSize(static_cast<uint32_t>(paperSize));
    p->SetRotation(0);
    p->SetRotationFlag(0);
    p->SetFlags(0);
    uint32_t flags = p->GetPageFlags();
    const int index = PaperIndexOf(static_cast<uint32_t>(paperSize));
    if (index >= 0) flags = (flags & ~kPagePaperMask) | (static_cast<uint32_t>(index) << 6);
    flags &= ~kPageNupMask;
    if (pagesPerSheet == 2) flags |= 0x100;
    if (pagesPerSheet == 4) flags |= 0x300;
    p->SetPageFlags(flags);
    uint32_t o = static_cast<uint32_t>(orientation);
    if (pagesPerSheet == 2) o = o == 2 ? 1 : 2;
    p->SetOrientation(o);
    result = AppendPageCopy(dest, p);
    if (result != 0) return result;
  }
  return result;
}

}  // namespace zv::arr
