// A job node: a received (or combined) job with its own list of pages.
// Page-list operations return 0 on success and a negative code otherwise.
#pragma once

#include "arrange/engine/job_settings.h"
#include "arrange/engine/orlesk_data.h"
#include "arrange/engine/page_data.h"

namespace zv::arr {

class CJobData : public COrleskData {
 public:
  // With both given, the fields from the settings and the names; with either
  // missing, the defaults ("XXX", "01.01.00 00:00:00", layout order 4, colour
  // 2, paper source 263, copies 1, the rest zero). Type 1, no pages.
  CJobData(const JobSettings* s, const JobFileNames* names);
  ~CJobData() override;

  CPageData* GetFirstPage() const { return firstPage_; }
  // A null head is ignored.
  void SetFirstPage(CPageData* page) {
    if (page) firstPage_ = page;
  }
  uint32_t GetPoolIndex() const { return poolIndex_; }
  void SetPoolIndex(uint32_t i) { poolIndex_ = i; }
  uint32_t GetRowNumber() const { return rowNumber_; }
  void SetRowNumber(uint32_t r) { rowNumber_ = r; }
  uint32_t GetPageCount() const { return pageCount_; }
  void SetPageCount(uint32_t n) { pageCount_ = n; }
  uint8_t GetOptionByte() const { return optionByte_; }
  uint32_t GetPagesPerSheet() const { return pagesPerSheet_; }
  void SetPagesPerSheet(uint32_t n) { pagesPerSheet_ = (n == 1 || n == 2 || n == 4) ? n : 1; }
  uint32_t GetPaperSize() const { return paperSize_; }
  void SetPaperSize(uint32_t code) { paperSize_ = code >= 258 ? 9 : code; }
  uint32_t GetOrientation() const { return orientation_; }
  void SetOrientation(uint32_t o) { orientation_ = o; }
  bool IsExpanded() const { return expanded_ != 0; }
  void SetExpanded(bool e) { expanded_ = e ? 1 : 0; }
  uint32_t GetFourPageOrder() const { return layoutOrder_; }
  void SetFourPageOrder(uint32_t o) { layoutOrder_ = o; }
  uint32_t GetColorMode() const { return colorMode_; }
  uint32_t GetDuplex() const { return duplex_; }
  void SetDuplex(uint32_t d) { duplex_ = d; }
  int16_t GetExtraValue1() const { return extraValue1_; }
  uint32_t GetResolution() const { return resolution_; }
  void GetFileNames(JobFileNames* out) const {
    if (out) *out = names_;
  }
  void SetFileNames(const JobFileNames* names) {
    if (names) names_ = *names;
  }
  const JobFileNames& FileNames() const { return names_; }
  // The job's fields into s; the fields a job does not keep stay as s had them.
  void GetSettings(JobSettings* s) const;
  void SetSettings(const JobSettings& s);

  // Page list.
  int AppendPage(const JobSettings* s, const JobFileNames* names);
  void DeletePage(uint32_t number);
  int MovePage(CPageData* before, CPageData* page, uint64_t key);
  int MovePageToFront(CPageData* before, CPageData* page);
  int UnlinkPage(uint64_t key);
  int LinkPageAfter(CPageData* page, uint64_t key);
  int LinkPageAtFront(CPageData* page);
  void DeleteAllPages();
  bool ContainsPage(const COrleskData* node) const;

  static CPageData* Next(const CPageData* p) { return static_cast<CPageData*>(p->GetNext()); }
  // The job after j in its list.
  static CJobData* NextJob(const CJobData* j) { return static_cast<CJobData*>(j->GetNext()); }

 private:
  CPageData* FindByKey(uint64_t key, const CPageData* except = nullptr) const;
  void Unlink(CPageData* before, CPageData* page);

  uint32_t poolIndex_ = 0;
  uint32_t rowNumber_ = 0;
  uint32_t pageCount_ = 0;
  uint32_t pagesPerSheet_ = 0;
  uint32_t resolution_ = 0;
  uint8_t optionByte_ = 0;
  uint32_t paperSize_ = 0;
  uint32_t orientation_ = 0;
  uint32_t layoutOrder_ = 4;
  uint32_t colorMode_ = 2;
  uint32_t duplex_ = 0;
  std::u16string dateText_ = kNoDate;
  std::u16string paperName_;
  uint32_t paperSource_ = 263;
  int16_t copies_ = 1;
  uint8_t collate_ = 0, extraFlag1_ = 0;
  int16_t extraValue1_ = 0;
  std::array<uint8_t, 904> stampBlock_{}, stampBlock2_{};
  uint8_t extraFlag2_ = 0;
  uint32_t extraValue2_ = 0;
  uint8_t extraFlag3_ = 0;
  std::array<uint8_t, 76> storageBlock_{};
  uint8_t extraFlag4_ = 0, extraFlag5_ = 0, extraFlag6_ = 0, ean128_ = 0;
  int16_t extraValue3_ = 0, extraValue4_ = 0, extraValue6_ = 0, extraValue5_ = 0;
  uint8_t expanded_ = 0;
  CPageData* firstPage_ = nullptr;
  JobFileNames names_;
};

}  // namespace zv::arr
