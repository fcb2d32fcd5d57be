/*
 * Carries a page node's state to and from the flat JobSettings record that jobs exchange. The
 * constructor fills a node from a record and the page's file names, GetSettings builds a record
 * out of the node, and SetSettings writes one back. Values are copied as they come, without the
 * range checks of the header's setters.
 */
#include "arrange/engine/page_data.h"

namespace zv::arr {

// Members not named here keep their in-class values, among them layout order 4 and colour mode 2.
CPageData::CPageData() : paperSize_(257), orientation_(3), pagesPerSheet_(1) { name_ = kNoName; }

CPageData::CPageData(const JobSettings& s, const JobFileNames& names)
    : number_(static_cast<uint32_t>(s.pageNumber)),
      paperSize_(s.paperSize),
      orientation_(static_cast<uint32_t>(s.orientation)),
      optionByte_(s.optionByte),
      duplex_(static_cast<uint32_t>(s.duplex)),
      pagesPerSheet_(static_cast<uint32_t>(s.pagesPerSheet)),
      names_(names),
      layoutOrder_(static_cast<uint32_t>(s.layoutOrder)),
      colorMode_(static_cast<uint32_t>(s.colorMode)),
      dateText_(s.dateText),
      paperName_(s.paperName),
      resolution_(static_cast<uint32_t>(s.resolution)),
      paperSource_(s.paperSource),
      copies_(s.copies),
      collate_(s.collate),
      extraFlag1_(s.extraFlag1),
      rotation_(s.rotation),
      rotationFlag_(s.rotationFlag),
      modified_(s.modified),
      sheetNumber_(s.sheetNumber),
      drawnSelected_(s.drawnSelected),
      pageFlags_(s.pageFlags) {
  // These four belong to the base class, so they can't stand in the initializer list above.
  name_ = s.documentName;
  flags_ = s.nodeFlags;
  type_ = kPageNode;
  selected_ = 0;
}

// With two pages per sheet and flag 0x2 set the result is 1; the same flag with four pages gives
// 2.
uint32_t CPageData::GetSheetOrientation() const {
  const bool landscape = (pageFlags_ & kPageOwnLandscape) != 0;
  if (pagesPerSheet_ == 2) return landscape ? 1 : 2;
  return landscape ? 2 : 1;
}

JobSettings CPageData::GetSettings() const {
  JobSettings s;  // every other field zero, paperName empty
  s.pagesPerSheet = static_cast<int32_t>(pagesPerSheet_);
  s.resolution = static_cast<int32_t>(resolution_);
  s.paperSize = paperSize_;
  s.orientation = static_cast<int32_t>(orientation_);
  s.layoutOrder = static_cast<int32_t>(layoutOrder_);
  s.colorMode = static_cast<int32_t>(colorMode_);
  s.optionByte = optionByte_;
  s.documentName = name_;
  s.dateText = dateText_;
  // A single page has no page count of its own to report.
  s.pageCount = 0;
  s.pageNumber = static_cast<int32_t>(number_);
  s.duplex = static_cast<int32_t>(duplex_);
  s.nodeKey = key_;
  s.sheetNumber = sheetNumber_;
  s.drawnSelected = drawnSelected_;
  s.pageFlags = pageFlags_;
  s.nodeFlags = flags_;
  s.rotation = rotation_;
  s.rotationFlag = rotationFlag_;
  s.modified = modified_;
  return s;
}

// Leaves the page flags, node flags, file names and selection alone, so writing back an unchanged
// GetSettings result changes nothing.
void CPageData::SetSettings(const JobSettings& s) {
  pagesPerSheet_ = static_cast<uint32_t>(s.pagesPerSheet);
  resolution_ = static_cast<uint32_t>(s.resolution);
  paperSize_ = s.paperSize;
  orientation_ = static_cast<uint32_t>(s.orientation);
  layoutOrder_ = static_cast<uint32_t>(s.layoutOrder);
  colorMode_ = static_cast<uint32_t>(s.colorMode);
  optionByte_ = s.optionByte;
  name_ = s.documentName;
  dateText_ = s.dateText;
  number_ = static_cast<uint32_t>(s.pageNumber);
  duplex_ = static_cast<uint32_t>(s.duplex);
  key_ = s.nodeKey;
  sheetNumber_ = s.sheetNumber;
  drawnSelected_ = s.drawnSelected;
  rotation_ = s.rotation;
  rotationFlag_ = s.rotationFlag;
  modified_ = s.modified;
}

}  // namespace zv::arr
