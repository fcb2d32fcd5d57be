/*
 * Builds printable sheets from a flattened copy of the source job, so page changes made on the way
 * touch only that copy. The walk takes one page or a group of two or four at a time: a single page
 * is turned, rescaled and appended, while a group is collected in group_ and composed. b_ holds
 * the layout of the page being looked at and a_ that of the sheet being built; comparing them
 * decides where a group ends and whether a blank back follows. The first non-zero result stops the
 * walk, with the sheets already appended still in dest.
 */
#include "arrange/engine/print_prep.h"

#include <memory>
#include <new>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/print_settings.h"
#include "arrange/engine/settings_files.h"
#include "arrange/engine/sheet_compose.h"

namespace zv::arr {

namespace {

bool IsTurned(const CPageData& p) { return (p.GetFlags() & kNodeTurned) != 0; }
bool Linked(uint32_t flags) { return (flags & kPageLinked) != 0; }

// Packs the paper code into bits 6 and 7, where RecordedPaperIndex reads it back: code 9 gives
// 0x80, and 0x80 >> 6 is 2, its index in kSheetPapers. An unlisted code reads back as index 0,
// like code 8.
uint32_t PaperBits(uint32_t code) {
  switch (code) {
    case 8: return 0x00;
    case 9: return 0x80;
    case 12: return 0x40;
    case 13: return 0xC0;
    default: return 0;
  }
}

class Preparation {
 public:
  Preparation(const ArrangerContext& app, const WorkFolder& folder, CCombinedJob& flat, CCombinedJob& dest)
      : app_(app), folder_(folder), flat_(flat), dest_(dest) {}

  int Run(IProgress* progress) {
    CPageData* h = flat_.GetFirstPage();
    if (!h) return -1;
    FillLayoutFrom(b_, *h);
    JobSettings s = h->GetSettings();
    s.pageCount = 0;
    const JobFileNames names{REPLAY_TAG_FILE, h->FileNames().first, u""};
    group_.reset(new (std::nothrow) CJobData(&s, &names));
    if (!group_) return -1;
    int result = 0;
    while (h) {
      // Only an unlinked page sets the sheet values; a linked one keeps those of the sheet before
      // it. Two-up pages lie across the sheet, so portrait pages (1) need a landscape sheet (2).
      if (!Linked(h->GetPageFlags())) {
        n_ = h->GetPagesPerSheet();
        if (n_ == 2) {
          sheetOrientation_ = h->GetOrientation() == 1 ? 2 : 1;
          twoUp_ = true;
        } else {
          sheetOrientation_ = h->GetOrientation();
          twoUp_ = false;
        }
      }
      CPageData* last = h;
      if (b_.pagesPerSheet == 1) {
        result = OneUp(*h);
        afterGroup_ = false;
      } else {
        result = Group(h, &last);
        afterGroup_ = true;
      }
      if (result != 0) break;
      CPageData* q = flat_.GetNextPage(last);
      JobFileNames current = last->FileNames();
      if (q) {
        FillLayoutFrom(b_, *q);
        current = q->FileNames();
      }
      // A duplex sheet gets a blank back only when neither it nor the next page is linked. For
      // one-up duplex pages P1 and P2, both unlinked, dest receives P1, blank, P2, blank; if P2 is
      // linked it receives just P1, P2.
      if (last->GetDuplex() != 0 && !Linked(a_.pageFlags) && !Linked(b_.pageFlags)) {
        result = BlankBack(*last, current);
        if (result != 0) break;
      }
      if (progress) progress->Step();
      h = q;
    }
    return result;
  }

 private:
  int OneUp(CPageData& h) {
    h.SetLayoutOrder(static_cast<uint32_t>(-1));
    JobFileNames names = h.FileNames();
    a_ = b_;
    if (IsTurned(h)) {
      const uint32_t d = h.GetDuplex();
      if ((d == 1 && n_ == 2) || ((d == 2 || d == 3) && (n_ == 1 || n_ == 4)))
        h.SetPageFlags(h.GetPageFlags() | kPageTurnDirection);
    }
    if (h.GetRotation() != 0 || IsTurned(h)) RotatePageForPrint(folder_, names, h);
    MergeSettingsFiles(folder_, a_.settingsFile, b_.settingsFile, Merge(true, 1, b_, &h));
    RescalePageToPaper(folder_, names, h);
    names.first = a_.settingsFile;
    h.SetFileNames(&names);
    // The old flags must last until here, because the merge compares their bits 6 and 7 with the
    // paper size. a_ still has the earlier flags for the blank back test in Run.
    h.SetPageFlags(PaperBits(h.GetPaperSize()));
    return AppendPageCopy(&dest_, &h);
  }

  // Fills group_ from h on until it is full, the job ends or a page cannot join, then composes
  // what it has: five matching pages four-up give a group of four and a group of one. *last ends
  // on the final page accepted, so Run starts the next group with the page that was refused.
  int Group(CPageData* h, CPageData** last) {
    a_ = b_;
    const uint32_t groupPages = static_cast<uint32_t>(b_.pagesPerSheet);
    if (groupPages != 2 && groupPages != 4) return -1;
    bool first = true;
    group_->DeleteAllPages();
    group_->SetSettings(h->GetSettings());
    group_->SetPageCount(0);
    if (IsTurned(*h) && (h->GetPageFlags() & kPageSheetMark)) afterGroup_ = true;
    // A linked first page counts as turned when its own-landscape flag disagrees with its
    // orientation. Otherwise one turned page among the next groupPages is enough, even one that
    // later falls outside the group.
    bool turned = Linked(h->GetPageFlags()) &&
                  ((h->GetOrientation() == 1 && (h->GetPageFlags() & kPageOwnLandscape)) ||
                   (h->GetOrientation() == 2 && !(h->GetPageFlags() & kPageOwnLandscape)));
    {
      const CPageData* p = h;
      for (uint32_t i = 0; p && i < groupPages && !turned; ++i, p = flat_.GetNextPage(p)) turned = IsTurned(*p);
    }
    const bool s0 = (h->GetPageFlags() & kPageOwnLandscape) != 0;
    const std::u16string groupSettings = b_.settingsFile;
    uint32_t addedFlags = h->GetPageFlags();
    uint32_t count = 0;
    for (CPageData* g = h; count < groupPages; g = flat_.GetNextPage(g)) {
      if (!g) break;
      FillLayoutFrom(b_, *g);
      b_.settingsFile = groupSettings;
      // b_ now carries the flags of the member accepted before g (for the first page, its own), so
      // the link test below reads g directly.
      b_.pageFlags = addedFlags;
      const bool sectionBreak =
          Linked(g->GetPageFlags()) != Linked(a_.pageFlags) || IsSectionBreak(b_, a_);
      if (Linked(g->GetPageFlags()) && turned)
        g->SetPageFlags(g->GetPageFlags() |
                        TurnedGroupLinkFlags((g->GetPageFlags() & kPageOwnLandscape) != 0, g->GetOrientation(),
                                             g->GetDuplex(), groupPages, twoUp_, s0, sheetOrientation_));
      // A page that cannot join the group starts the next one; the first page
      // always joins (a group never ends empty before its first page).
      if (count > 0 && sectionBreak) break;
      if (!MergeSettingsFiles(folder_, a_.settingsFile, b_.settingsFile, Merge(first, b_.pagesPerSheet, b_, g)) &&
          count > 0)
        break;
      JobFileNames names{RPLY_TAG_FILE, a_.settingsFile, group_->FileNames().third};
      group_->SetFileNames(&names);
      AddPageToPrintJob(folder_, group_.get(), g);
      a_.pageCount = static_cast<int32_t>(group_->GetPageCount());
      addedFlags = g->GetPageFlags();
      *last = g;
      ++count;
      first = false;
    }
    return Compose(groupPages);
  }

  // work_ is emptied first, or the previous group's sheets would be appended again. a_ holds the
  // pointer to it only for the ComposeSheets call.
  int Compose(uint32_t groupPages) {
    work_.clear();
    a_.pages = &work_;
    ComposeSheets(folder_, group_.get(), a_, afterGroup_, twoUp_);
    a_.pages = nullptr;
    return AppendSheetPages(&dest_, static_cast<int>(groupPages), static_cast<int>(group_->GetOrientation()),
                            static_cast<int>(group_->GetPaperSize()), &work_);
  }

  // Uses the last page as a carrier: it takes the blank files and the flags and orientation of the
  // newest sheet in dest, is appended, and gets its own values back even when the append fails.
  int BlankBack(CPageData& last, const JobFileNames& current) {
    std::u16string s = current.first, p = current.second;
    if (!MakeBlankPageFiles(folder_, app_, s, p, static_cast<int>(sheetOrientation_))) return -1;
    const JobSettings keep = last.GetSettings();
    const JobFileNames keepNames = last.FileNames();
    const uint32_t keepFlags = last.GetPageFlags();
    CPageData* tail = nullptr;
    for (CPageData* x = dest_.GetFirstPage(); x; x = dest_.GetNextPage(x)) tail = x;
    const JobFileNames blank{s, p, u""};
    last.SetFileNames(&blank);
    last.SetPageFlags((tail ? tail->GetPageFlags() : 0) | kPageLinked | kPageInsertedBack);
    JobSettings t = keep;
    t.orientation = tail ? static_cast<int32_t>(tail->GetOrientation()) : 1;
    t.pagesPerSheet = 1;
    last.SetSettings(t);
    const int result = AppendPageCopy(&dest_, &last);
    last.SetSettings(keep);
    last.SetFileNames(&keepNames);
    last.SetPageFlags(keepFlags);
    return result;
  }

  MergeRequest Merge(bool mergePage, int pagesPerSheet, const PrintSettings& s, const CPageData* page) const {
    MergeRequest q;
    q.mergePage = mergePage;
    q.pagesPerSheet = pagesPerSheet;
    q.sectionOrientation = s.orientation;
    q.page = page;
    q.driverName = app_.key;
    return q;
  }

  const ArrangerContext& app_;
  const WorkFolder& folder_;
  CCombinedJob& flat_;
  CCombinedJob& dest_;
  PrintSettings a_, b_;
  std::unique_ptr<CJobData> group_;
  std::vector<CPageData*> work_;
  uint32_t n_ = 1, sheetOrientation_ = 1;
  bool twoUp_ = false, afterGroup_ = false;
};

}  // namespace

// Here a and s0 are the own-landscape flags of this page and of the group's first page. The cases
// exclude one another, so at most one flag is returned, and none for an o other than 1 or 2. With
// d 1, groupPages 2, o 1, a set and s0 clear, x is false and the result is kPageUpsideDown
// whatever t is.
uint32_t TurnedGroupLinkFlags(bool a, uint32_t o, uint32_t d, uint32_t groupPages, bool t, bool s0, uint32_t so) {
  const bool x = (d == 1 && groupPages == 4) || ((d == 2 || d == 3) && groupPages == 2);
  uint32_t f = 0;
  if (!x) {
    if (o == 2) {
      if (!t && !a && s0) f |= kPageUpsideDown;
      if (t && a && !s0) f |= kPageUpsideDown;
      if (!a && !s0 && so == 2) f |= kPageTurnDirection;
    } else if (o == 1) {
      if (a && !s0) f |= kPageUpsideDown;
      if (t && !a && s0) f |= kPageUpsideDown;
      if (a && s0 && so == 1) f |= kPageTurnDirection;
    }
  } else {
    if (o == 2) {
      if (!t && ((!a && s0) || (a && !s0) || (!a && !s0 && so == 2))) f |= kPageUpsideDown;
      if (t && !a && !s0 && so == 1) f |= kPageTurnDirection;
    } else if (o == 1) {
      if (!t && !a && s0) f |= kPageUpsideDown;
      if (t && a && !s0) f |= kPageUpsideDown;
      if (t && a && s0 && so == 2) f |= kPageTurnDirection;
    }
  }
  return f;
}

int PreparePrintPages(const ArrangerContext& app, const WorkFolder& folder, CPooledJob* pool,
                      const CCombinedJob* source, CCombinedJob* dest, IProgress* progress, int* duplexMarked) {
  if (duplexMarked) *duplexMarked = 0;
  if (!source || !dest) return -1;
  std::unique_ptr<CCombinedJob> flat(new (std::nothrow) CCombinedJob());
  if (!flat) return -1;
  if (const int r = FlattenCombinedJob(source, flat.get()); r != 0) return r;
  if (app.languageFlag == 8 && flat->HasMixedDuplex()) {
    // A caller without a pool gets a temporary one, since the marking is a method of the pool.
    CPooledJob scratch;
    (pool ? pool : &scratch)->MarkDuplexPages(flat.get());
    if (duplexMarked) *duplexMarked = 1;
  }
  Preparation prep(app, folder, *flat, *dest);
  return prep.Run(progress);
}

}  // namespace zv::arr
