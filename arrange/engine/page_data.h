// A page node: one page of a job or a page on its own in a combined job.
#pragma once

#include "arrange/engine/job_settings.h"
#include "arrange/engine/orlesk_data.h"

namespace zv::arr {

inline constexpr char16_t kNoName[] = u"XXX";
inline constexpr char16_t kNoDate[] = u"01.01.00 00:00:00";

class CPageData : public COrleskData {
 public:
  // Paper 257 (mixed), orientation 3, one page per sheet, the rest zero.
  CPageData();
  // From settings and names: the page's fields, its name the document name,
  // its node flags nodeFlags; type 0, not selected (the key is not taken).
  CPageData(const JobSettings& s, const JobFileNames& names);

  uint32_t GetNumber() const { return number_; }
  void SetNumber(uint32_t n) { number_ = n; }
  uint32_t GetPaperSize() const { return paperSize_; }
  void SetPaperSize(uint32_t code) { paperSize_ = code >= 258 ? 9 : code; }
  uint32_t GetOrientation() const { return orientation_; }
  // A page whose orientation is already 4 or more stores 1 whatever is given.
  void SetOrientation(uint32_t o) { orientation_ = orientation_ >= 4 ? 1 : o; }
  uint32_t GetPagesPerSheet() const { return pagesPerSheet_; }
  void SetPagesPerSheet(uint32_t n) { pagesPerSheet_ = (n == 1 || n == 2 || n == 4) ? n : 1; }
  uint8_t GetOptionByte() const { return optionByte_; }
  void SetOptionByte(uint8_t b) { optionByte_ = b; }
  uint32_t GetLayoutOrder() const { return layoutOrder_; }
  void SetLayoutOrder(uint32_t o) { layoutOrder_ = o; }
  uint32_t GetColorMode() const { return colorMode_; }
  uint32_t GetResolution() const { return resolution_; }
  uint32_t GetDuplex() const { return duplex_; }
  void SetDuplex(uint32_t d) { duplex_ = d; }
  bool IsDuplex() const { return duplex_ >= 1 && duplex_ <= 3; }
  uint32_t GetRotation() const { return rotation_; }
  void SetRotation(uint32_t r) { rotation_ = r; }
  uint8_t GetRotationFlag() const { return rotationFlag_; }
  void SetRotationFlag(uint8_t f) { rotationFlag_ = f; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(uint8_t m) { modified_ = m; }
  uint32_t GetPageFlags() const { return pageFlags_; }
  void SetPageFlags(uint32_t f) { pageFlags_ = f; }
  // Position on its sheet (page flags 0x30), 0 to 3.
  uint32_t GetSheetPosition() const { return (pageFlags_ & kPagePositionMask) >> kPagePositionShift; }
  // 1 or 2: with one or four pages per sheet 2 when flag 0x2 is set, else 1;
  // with two pages per sheet the reverse.
  uint32_t GetSheetOrientation() const;
  int32_t GetSheetNumber() const { return sheetNumber_; }
  void SetSheetNumber(int32_t n) { sheetNumber_ = n; }
  bool IsDrawnSelected() const { return drawnSelected_ != 0; }
  void SetDrawnSelected(bool d) { drawnSelected_ = d ? 1 : 0; }
  std::u16string GetPreviewName() const { return names_.third; }
  void GetFileNames(JobFileNames* out) const {
    if (out) *out = names_;
  }
  void SetFileNames(const JobFileNames* names) {
    if (names) names_ = *names;
  }
  const JobFileNames& FileNames() const { return names_; }
  JobSettings GetSettings() const;
  // Every field GetSettings gives but pageCount, paperName, pageFlags and
  // nodeFlags; the key from nodeKey.
  void SetSettings(const JobSettings& s);

 private:
  uint32_t number_ = 0;
  uint32_t paperSize_ = 0;
  uint32_t orientation_ = 0;
  uint8_t optionByte_ = 0;
  uint32_t duplex_ = 0;
  uint32_t pagesPerSheet_ = 0;
  JobFileNames names_;
  uint32_t layoutOrder_ = 4;
  uint32_t colorMode_ = 2;
  std::u16string dateText_ = kNoDate;
  std::u16string paperName_;
  uint32_t resolution_ = 0;
  // The print parameters a page record holds from its job's settings; no
  // getter hands them out (GetSettings leaves them zero), so nothing reads them.
  [[maybe_unused]] uint32_t paperSource_ = 263;
  [[maybe_unused]] int16_t copies_ = 1;
  [[maybe_unused]] uint8_t collate_ = 0;
  [[maybe_unused]] uint8_t extraFlag1_ = 0;
  uint32_t rotation_ = 0;
  uint8_t rotationFlag_ = 0;
  uint8_t modified_ = 0;
  int32_t sheetNumber_ = 0;
  uint8_t drawnSelected_ = 0;
  uint32_t pageFlags_ = 0;
};

}  // namespace zv::arr
