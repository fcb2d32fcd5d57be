/*
 * Walks the prepared pages once and prints each run of pages with matching layout as a section.
 * Two settings records drive the walk: b holds the layout of the page at hand, a that of the
 * section being gathered in the job j. While they agree, the page's settings file is merged and
 * the page added to j; when they differ or the merge fails, closeSection prints j and the page
 * starts the next section. Apart from that walk, CollectRKPComments turns the jobs of a pool into
 * comments, joining equal neighbours.
 */
#include "arrange/engine/print_flow.h"

#include <cstring>
#include <memory>
#include <new>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/hook_print.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/print_prep.h"
#include "arrange/engine/settings_files.h"
#include "arrange/engine/sheet_compose.h"
#include "platform/base/endian.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

constexpr UINT kProgressPreparing = 10010;

}  // namespace

// Sets just the fields a page decides; copies, stamps and the other print-wide values in s stay as
// they were.
void FillLayoutFrom(PrintSettings& s, const CPageData& p) {
  s.optionByte = p.GetOptionByte();
  s.pagesPerSheet = static_cast<int32_t>(p.GetPagesPerSheet());
  s.paperSize = p.GetPaperSize();
  s.layoutOrder = static_cast<int32_t>(p.GetLayoutOrder());
  s.colorMode = static_cast<int32_t>(p.GetColorMode());
  s.orientation = static_cast<int32_t>(p.GetOrientation());
  s.duplex = static_cast<int32_t>(p.GetDuplex());
  s.settingsFile = p.FileNames().first;
  s.nodeFlags = p.GetFlags();
  s.pageFlags = p.GetPageFlags();
}

// The layout order counts on four-page sheets alone: two 2-page sheets with orders 0 and 1 stay
// together, two 4-page sheets do not. Differing settings files do not break a section, as the flow
// merges them.
bool IsSectionBreak(const PrintSettings& b, const PrintSettings& a) {
  return b.duplex != a.duplex || b.paperSize != a.paperSize ||
         (b.pageFlags & kPageNupMask) != (a.pageFlags & kPageNupMask) || b.pagesPerSheet != a.pagesPerSheet ||
         (b.pagesPerSheet == 4 && a.pagesPerSheet == 4 && b.layoutOrder != a.layoutOrder) ||
         b.colorMode != a.colorMode || b.orientation != a.orientation;
}

RkpComment tagRKPCOMMENT::Bytes() const {
  RkpComment out{};
  for (size_t i = 0; i < kCount; ++i) le::put16(out.data(), 2 * i, v[i]);
  return out;
}

bool tagRKPCOMMENT::SameButPages(const tagRKPCOMMENT& o) const {
  for (size_t i = 0; i < kCount; ++i)
    if (i != PG && v[i] != o.v[i]) return false;
  return true;
}

int CollectRKPComments(const CPooledJob* pool, std::vector<tagRKPCOMMENT>* comments) {
  if (!pool || !comments) return 0;
  for (const CJobData* j = pool->GetFirstJob(); j; j = CJobData::NextJob(j)) {
    tagRKPCOMMENT c;
    const CPageData* first = j->GetFirstPage();
    if (!first) return 0;
    const CJobData* o = j;
    // A job whose first page is linked takes its orientation from the job before it; without one
    // the collection ends with 0.
    if (first->GetPageFlags() & kPageLinked) {
      o = pool->GetPrevJob(j);
      if (!o) return 0;
    }
    c.v[c.OR] = o->GetOrientation() == 1 ? 1 : 2;
    const int index = PaperIndexOf(j->GetPaperSize());
    if (index < 0) return 0;
    c.v[c.PS] = kSheetPapers[index].code;
    c.v[c.PL] = kSheetPapers[index].length;
    c.v[c.PW] = kSheetPapers[index].width;
    JobSettings s;
    j->GetSettings(&s);
    c.v[c.CP] = static_cast<uint16_t>(s.copies);
    c.v[c.CR] = j->GetColorMode() == 2 ? 2 : 1;
    // OR must be set by now, as the cases for 1 and 3 read it: OR 1 gives 2, OR 2 gives 3. Duplex
    // 2 swaps these results and reads the job's own orientation.
    switch (j->GetDuplex()) {
      case 0: c.v[c.DU] = 1; break;
      case 1:
      case 3: c.v[c.DU] = c.v[c.OR] == 1 ? 2 : 3; break;
      case 2: c.v[c.DU] = j->GetOrientation() == 1 ? 3 : 2; break;
      default: return 0;
    }
    c.v[c.CL] = s.collate ? 1 : 0;
    c.v[c.TF] = 0;
    c.v[c.TA] = 1;
    c.v[c.TP] = 0;
    c.v[c.RE] = 600;
    c.v[c.ZR] = 0;
    c.v[c.ZZ] = 100;
    c.v[c.ZP] = 9;
    c.v[c.ZF] = 3;
    c.v[c.MT] = 1;
    c.v[c.PG] = CPooledJob::CountSpoolerPages(j);
    // Equal neighbours become one comment with the pages added up: 3 and 5 pages leave one with PG
    // 8. The list is not cleared at the start, so an equal last entry from before the call is
    // joined too.
    if (!comments->empty() && comments->back().SameButPages(c)) {
      c.v[c.PG] = static_cast<uint16_t>(c.v[c.PG] + comments->back().v[c.PG]);
      comments->pop_back();
    }
    comments->push_back(c);
  }
  return 1;
}

int PrintCombinedJobFlow(const ArrangerContext& app, CPooledJob* pool, const CCombinedJob* combined,
                         const PrintSettings& settings, IProgress* progress) {
  if (!combined || !pool || !app.mainWindow || !app.store) return 2;
  const PrintSettings u = settings;
  const WorkFolder folder(app.store->jobCombine);
  std::unique_ptr<CCombinedJob> prepared(new (std::nothrow) CCombinedJob());
  if (!prepared) return 2;
  int c = 0;
  {
    // This flattened copy serves to count the nodes for the progress range and is freed before the
    // preparation starts.
    std::unique_ptr<CCombinedJob> scratch(new (std::nothrow) CCombinedJob());
    if (!scratch) return 2;
    if (const int r = FlattenCombinedJob(combined, scratch.get()); r != 0) return r;
    c = scratch->GetNodeCount();
  }
  if (progress) {
    progress->SetRange(0, 2 * c);
    progress->SetText(app.ui ? app.ui->GetString(kProgressPreparing) : std::u16string());
  }
  int duplexMarked = 0;
  const int prep = PreparePrintPages(app, folder, pool, combined, prepared.get(), progress, &duplexMarked);
  // Leaves one position for each prepared node: with c = 10 and 12 prepared nodes, the bar stands
  // at 8 of 20.
  if (progress) progress->SetPosition(2 * c - prepared->GetNodeCount());
  if (prep != 0) return 2;
  COrleskData* f = prepared->GetFirstNode();
  if (!f) return 128;
  if (f->GetType() == kJobNode) return 1;
  PrintSettings a, b;
  auto* F = static_cast<CPageData*>(f);
  FillLayoutFrom(b, *F);
  // With a equal to b, the first page cannot count as a section break by its layout.
  a = b;
  a.documentName = combined->GetName();
  bool first = true;
  // The page's settings seed the job, but the count starts at 0 because AddPageToPrintJob brings
  // the pages in one by one.
  JobSettings js = F->GetSettings();
  js.pageCount = 0;
  const JobFileNames start{REPLAY_TAG_FILE, F->FileNames().first, u""};
  std::unique_ptr<CJobData> j(new (std::nothrow) CJobData(&js, &start));
  if (!j) return 2;
  if (progress) progress->Step();
  std::vector<CPageData*> work;
  auto merge = [&](bool mergePage) {
    MergeRequest q;
    q.mergePage = mergePage;
    q.pagesPerSheet = b.pagesPerSheet;
    q.sectionOrientation = b.orientation;
    q.driverName = app.key;
    if (!MergeSettingsFiles(folder, a.settingsFile, b.settingsFile, q)) return false;
    const JobFileNames names{RPLY_TAG_FILE, a.settingsFile, u""};
    j->SetFileNames(&names);
    return true;
  };
  // Completes a with the values that hold for the whole print, lists the pages of j and prints
  // them. The layout stays the section's own, except the colour mode, which the caller's settings
  // override. Flag 1 closes a section within the walk, flag 2 the last one.
  auto closeSection = [&](unsigned flags) {
    work.clear();
    a.paperSource = u.paperSource;
    a.copies = u.copies;
    a.collate = u.collate;
    a.extraFlag1 = u.extraFlag1;
    a.colorMode = u.colorMode;
    a.extraValue1 = u.extraValue1;
    a.stampBlock = u.stampBlock;
    a.stampBlock2 = u.stampBlock2;
    a.extraFlag2 = u.extraFlag2;
    a.extraValue2 = u.extraValue2;
    a.extraFlag3 = u.extraFlag3;
    a.storageBlock = u.storageBlock;
    a.extraFlag4 = u.extraFlag4;
    a.extraFlag5 = u.extraFlag5;
    a.extraFlag6 = u.extraFlag6;
    a.ean128 = u.ean128;
    a.extraValue5 = u.extraValue5;
    a.extraValue6 = u.extraValue6;
    // When the preparation reported duplex marking, sections with option byte 0 print with these
    // two values at 0.
    const bool cleared = duplexMarked == 1 && a.optionByte == 0;
    a.extraValue3 = cleared ? 0 : u.extraValue3;
    a.extraValue4 = cleared ? 0 : u.extraValue4;
    a.pages = &work;
    for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) work.push_back(p);
    const unsigned r = PrintPages(app, *pool, a, flags, progress);
    a.pages = nullptr;
    return r;
  };
  for (CPageData* p = F;;) {
    bool sectionBreak = IsSectionBreak(b, a);
    if (!sectionBreak && !merge(first)) sectionBreak = true;
    first = false;
    if (!sectionBreak) {
      AddPageToPrintJob(folder, j.get(), p);
      a.pageCount = static_cast<int32_t>(j->GetPageCount());
      j->SetFourPageOrder(static_cast<uint32_t>(a.layoutOrder));
    } else {
      closeSection(1);
      first = true;
      a.pagesPerSheet = b.pagesPerSheet;
      a.paperSize = b.paperSize;
      a.layoutOrder = b.layoutOrder;
      // closeSection left the caller's colour mode in a; the page's own must go back, or the next
      // IsSectionBreak would compare the wrong value.
      a.colorMode = b.colorMode;
      a.orientation = b.orientation;
      a.duplex = b.duplex;
      a.settingsFile = b.settingsFile;
      a.pageFlags = b.pageFlags;
      a.optionByte = b.optionByte;
      // The pages may go only now, after closeSection has printed them through pointers into j.
      j->DeleteAllPages();
      JobSettings ps = p->GetSettings();
      ps.pageCount = 0;
      j->SetSettings(ps);
      j->SetPageCount(0);
      AddPageToPrintJob(folder, j.get(), p);
      a.pageCount = static_cast<int32_t>(j->GetPageCount());
    }
    if (progress) progress->Step();
    COrleskData* next = p->GetNext();
    if (!next) break;
    if (next->GetType() == kJobNode) return 1;
    p = static_cast<CPageData*>(next);
    FillLayoutFrom(b, *p);
  }
  // The break branch adds its page without a merge, so a last section of one page gets its merged
  // settings file here.
  merge(first);
  return static_cast<int>(closeSection(2));
}

}  // namespace zv::arr
