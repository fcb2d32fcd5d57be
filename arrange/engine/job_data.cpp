/*
 * Keeps a job's values and its singly linked list of pages, which the job owns: pages left in the
 * list are deleted with it. Settings are copied in and out field by field, while the list
 * functions relink page nodes by key, number or address. The page count is stored apart from the
 * list: it comes in with the settings, and appending or moving a page leaves it alone, while
 * linking, unlinking and deleting adjust it. Only deletion by number renumbers pages.
 */
#include "arrange/engine/job_data.h"

#include <new>

namespace zv::arr {

CJobData::CJobData(const JobSettings* s, const JobFileNames* names) {
  type_ = kJobNode;
  // Set before the settings are applied, so the placeholder name stays only when either argument
  // is missing.
  name_ = kNoName;
  if (s && names) {
    SetSettings(*s);
    names_ = *names;
  }
  poolIndex_ = 0;
  rowNumber_ = 0;
  selected_ = 0;
  expanded_ = 0;
}

CJobData::~CJobData() { DeleteAllPages(); }

void CJobData::GetSettings(JobSettings* s) const {
  if (!s) return;
  s->pagesPerSheet = static_cast<int32_t>(pagesPerSheet_);
  s->resolution = static_cast<int32_t>(resolution_);
  s->pageCount = static_cast<int32_t>(pageCount_);
  s->paperSize = paperSize_;
  s->orientation = static_cast<int32_t>(orientation_);
  s->paperName = paperName_;
  s->layoutOrder = static_cast<int32_t>(layoutOrder_);
  s->colorMode = static_cast<int32_t>(colorMode_);
  s->optionByte = optionByte_;
  s->documentName = name_;
  s->dateText = dateText_;
  s->collate = collate_;
  s->extraFlag1 = extraFlag1_;
  s->copies = copies_;
  s->paperSource = paperSource_;
  s->duplex = static_cast<int32_t>(duplex_);
  s->nodeKey = key_;
  s->extraValue1 = extraValue1_;
  s->stampBlock = stampBlock_;
  s->stampBlock2 = stampBlock2_;
  s->extraFlag2 = extraFlag2_;
  s->extraValue2 = extraValue2_;
  s->extraFlag3 = extraFlag3_;
  s->storageBlock = storageBlock_;
  s->extraFlag4 = extraFlag4_;
  s->extraFlag5 = extraFlag5_;
  s->extraFlag6 = extraFlag6_;
  s->ean128 = ean128_;
  s->extraValue3 = extraValue3_;
  s->extraValue4 = extraValue4_;
  s->extraValue6 = extraValue6_;
  s->extraValue5 = extraValue5_;
}

// Also replaces the node's key and the stored page count, but not the page list. Values go in
// directly, without the range checks of SetPagesPerSheet and SetPaperSize, so a caller changing
// one field should start from GetSettings.
void CJobData::SetSettings(const JobSettings& s) {
  pagesPerSheet_ = static_cast<uint32_t>(s.pagesPerSheet);
  resolution_ = static_cast<uint32_t>(s.resolution);
  pageCount_ = static_cast<uint32_t>(s.pageCount);
  paperSize_ = s.paperSize;
  orientation_ = static_cast<uint32_t>(s.orientation);
  paperName_ = s.paperName;
  layoutOrder_ = static_cast<uint32_t>(s.layoutOrder);
  colorMode_ = static_cast<uint32_t>(s.colorMode);
  optionByte_ = s.optionByte;
  name_ = s.documentName;
  dateText_ = s.dateText;
  collate_ = s.collate;
  extraFlag1_ = s.extraFlag1;
  copies_ = s.copies;
  paperSource_ = s.paperSource;
  duplex_ = static_cast<uint32_t>(s.duplex);
  key_ = s.nodeKey;
  extraValue1_ = s.extraValue1;
  stampBlock_ = s.stampBlock;
  stampBlock2_ = s.stampBlock2;
  extraFlag2_ = s.extraFlag2;
  extraValue2_ = s.extraValue2;
  extraFlag3_ = s.extraFlag3;
  storageBlock_ = s.storageBlock;
  extraFlag4_ = s.extraFlag4;
  extraFlag5_ = s.extraFlag5;
  extraFlag6_ = s.extraFlag6;
  ean128_ = s.ean128;
  extraValue3_ = s.extraValue3;
  extraValue4_ = s.extraValue4;
  extraValue6_ = s.extraValue6;
  extraValue5_ = s.extraValue5;
}

// Missing arguments add nothing yet still return 0; only a failed allocation gives -2.
int CJobData::AppendPage(const JobSettings* s, const JobFileNames* names) {
  if (!s || !names) return 0;
  CPageData* page = new (std::nothrow) CPageData(*s, *names);
  if (!page) return -2;
  if (!firstPage_) {
    firstPage_ = page;
  } else {
    CPageData* last = firstPage_;
    while (last->GetNext()) last = Next(last);
    last->SetNext(page);
  }
  return 0;
}

void CJobData::DeletePage(uint32_t number) {
  CPageData* before = nullptr;
  for (CPageData* p = firstPage_; p; before = p, p = Next(p)) {
    if (p->GetNumber() != number) continue;
    // Read before Unlink, which clears the page's next pointer.
    CPageData* after = Next(p);
    Unlink(before, p);
    uint32_t n = number;
    // Closes the gap in the numbering: deleting page 2 of 1, 2, 3, 4 turns 3 into 2 and 4 into 3.
    for (CPageData* q = after; q; q = Next(q)) q->SetNumber(n++);
    delete p;
    // The count is unsigned and may be lower than the list length, so zero must not be
    // decremented.
    if (pageCount_) --pageCount_;
    return;
  }
}

CPageData* CJobData::FindByKey(uint64_t key, const CPageData* except) const {
  for (CPageData* p = firstPage_; p; p = Next(p))
    if (p != except && p->GetKey() == key) return p;
  return nullptr;
}

// Takes the page out of the list; `before` is the node before it (anything
// when the page is the head).
void CJobData::Unlink(CPageData* before, CPageData* page) {
  if (page == firstPage_)
    firstPage_ = Next(page);
  else if (before)
    before->SetNext(page->GetNext());
  page->SetNext(nullptr);
}

int CJobData::MovePage(CPageData* before, CPageData* page, uint64_t key) {
  if (!before || !page || !firstPage_) return -3;
  // The page itself is excluded, since linking it after itself would make a cycle. Searching
  // before Unlink leaves the list unchanged on failure.
  CPageData* target = FindByKey(key, page);
  if (!target) return -3;
  Unlink(before, page);
  page->SetNext(target->GetNext());
  target->SetNext(page);
  return 0;
}

int CJobData::MovePageToFront(CPageData* before, CPageData* page) {
  if (!before || !page || before == page) return -3;
  // If the page is already the head, it is taken off and put back, giving the same list.
  Unlink(before, page);
  page->SetNext(firstPage_);
  firstPage_ = page;
  return 0;
}

// The page is not deleted; it passes to the caller, who needs a pointer to it beforehand. An empty
// list gives -4.
int CJobData::UnlinkPage(uint64_t key) {
  if (firstPage_ && !firstPage_->GetNext()) {
    // One page: the list is emptied whatever the key.
    firstPage_ = nullptr;
    pageCount_ = 0;
    return 0;
  }
  CPageData* before = nullptr;
  for (CPageData* p = firstPage_; p; before = p, p = Next(p)) {
    if (p->GetKey() != key) continue;
    Unlink(before, p);
    if (pageCount_) --pageCount_;
    return 0;
  }
  return -4;
}

// The job takes ownership of the page, whose number stays as it was.
int CJobData::LinkPageAfter(CPageData* page, uint64_t key) {
  if (!page) return -5;
  CPageData* target = FindByKey(key);
  if (!target) return -5;
  page->SetNext(target->GetNext());
  target->SetNext(page);
  ++pageCount_;
  return 0;
}

int CJobData::LinkPageAtFront(CPageData* page) {
  if (!page) return -5;
  page->SetNext(firstPage_);
  firstPage_ = page;
  ++pageCount_;
  return 0;
}

void CJobData::DeleteAllPages() {
  while (firstPage_) {
    CPageData* next = Next(firstPage_);
    delete firstPage_;
    firstPage_ = next;
  }
  pageCount_ = 0;
}

// Compares addresses only, so null or a job node simply gives false.
bool CJobData::ContainsPage(const COrleskData* node) const {
  for (CPageData* p = firstPage_; p; p = Next(p))
    if (p == node) return true;
  return false;
}

}  // namespace zv::arr
