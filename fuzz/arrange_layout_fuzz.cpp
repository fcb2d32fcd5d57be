// The layout view's sheet assembly over a combined job made from the input:
// four bytes a page (pages per sheet, duplex and paper, colour and page
// flags, orientation, layout order and the job it belongs to), values out of
// range included. Invariants: the rows are closed one after another, one per
// sheet a page lies on, every page on a sheet row that was closed, a slot
// below four; and where every page has valid pages per sheet (1, 2, 4) and
// orientation (1, 2), the same sheet, side, slot, back-side pin,
// orientation, layout order and turned mark as the job list view's sheet
// marks give.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "arrange/app/layout_view.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/sheet_marks.h"

namespace {

using namespace zv::arr;

struct Rows : SheetRowSink {
  void CloseRow(int row, uint32_t) override {
    if (row != count) std::abort();
    ++count;
  }
  int count = 0;
};

bool Fill(CCombinedJob* c, const uint8_t* data, size_t size) {
  bool valid = true;
  CJobData* job = nullptr;
  int jobNumber = -1;
  for (size_t at = 0; at + 4 <= size && at < 4 * 64; at += 4) {
    const uint8_t* b = data + at;
    JobSettings s;
    const int32_t pps[] = {1, 2, 4, 1, 2, 4, 0, 3};
    s.pagesPerSheet = pps[b[0] & 7];
    s.duplex = (b[0] >> 3) & 1;
    s.paperSize = (b[0] & 0x40) ? 8 : 9;
    s.colorMode = (b[1] & 1) ? 1 : 2;
    s.pageFlags = b[1] & 0x3E;
    s.orientation = b[2] & 3;
    s.layoutOrder = (b[2] >> 2) & 7;
    valid = valid && (s.pagesPerSheet == 1 || s.pagesPerSheet == 2 || s.pagesPerSheet == 4) &&
            (s.orientation == 1 || s.orientation == 2);
    const JobFileNames names{u"S.tmp", u"P.tmp", u""};
    const int j = b[3] & 3;  // 0: a single page; else the job it joins or starts
    if (j) {
      if (!job || j != jobNumber) {
        job = new CJobData(&s, &names);
        c->InsertNode(kJobNode, job, 0, true);
        jobNumber = j;
      }
      job->AppendPage(&s, &names);
    } else {
      job = nullptr;
      c->InsertNode(kPageNode, new CPageData(s, names), 0, true);
    }
    // An empty job now and then.
    if (b[3] & 0x80) c->InsertNode(kJobNode, new CJobData(&s, &names), 0, true), job = nullptr;
  }
  return valid;
}

// Every page in print order, node by node (a job without pages has none).
std::vector<CPageData*> Pages(const CCombinedJob& c) {
  std::vector<CPageData*> out;
  for (COrleskData* n = c.GetFirstNode(); n; n = n->GetNext()) {
    if (n->GetType() != kJobNode) {
      out.push_back(static_cast<CPageData*>(n));
      continue;
    }
    for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p)) out.push_back(p);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCombinedJob a, b;
  const bool valid = Fill(&a, data, size);
  Fill(&b, data, size);
  Rows rows;
  const int count = AssembleSheets(&a, &rows);
  if (count != rows.count) std::abort();
  int32_t last = -1;
  const std::vector<CPageData*> pa = Pages(a);
  for (const CPageData* p : pa) {
    if (p->GetSheetNumber() < last || p->GetSheetNumber() >= count) std::abort();
    last = p->GetSheetNumber();
  }
  if (count != last + 1) std::abort();
  if (!valid) return 0;
  RecomputeSheetMarks(&b);
  const std::vector<CPageData*> pb = Pages(b);
  if (pa.size() != pb.size()) std::abort();
  for (size_t i = 0; i < pa.size(); ++i) {
    const CPageData *p = pa[i], *q = pb[i];
    if (p->GetSheetNumber() != q->GetSheetNumber() || (p->GetPageFlags() & 0x39) != (q->GetPageFlags() & 0x39) ||
        p->GetOrientation() != q->GetOrientation() || p->GetLayoutOrder() != q->GetLayoutOrder() ||
        (p->GetFlags() & kNodeTurned) != (q->GetFlags() & kNodeTurned))
      std::abort();
  }
  return 0;
}
