// The parameters of one print or one print section, which the print flow,
// the sheet preparation and the section printing hand to one another, and
// the rule that decides where a new print section starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arrange/engine/job_settings.h"

namespace zv::arr {

class CPageData;

struct PrintSettings {
  uint8_t optionByte = 0;      // 1 when the section's pages are themselves duplex
  int32_t pagesPerSheet = 0;   // 1, 2 or 4
  int32_t pageCount = 0;       // sheets of the section
  int32_t pageNumber = 0;
  uint32_t paperSize = 0;      // 8 A3, 9 A4, 12 B4, 13 B5
  int32_t layoutOrder = 0;
  int32_t colorMode = 0;       // 1 monochrome, 2 colour
  int32_t orientation = 0;     // 1 portrait, 2 landscape
  int32_t duplex = 0;          // 0 one-sided, 1 to 3 the duplex kinds
  // Print parameters (the print dialog's values).
  uint32_t paperSource = 0;
  int16_t copies = 0;
  uint8_t collate = 0;
  uint8_t extraFlag1 = 0;
  int16_t extraValue1 = 0;
  std::array<uint8_t, 904> stampBlock{};
  std::array<uint8_t, 904> stampBlock2{};
  uint8_t extraFlag2 = 0;
  uint32_t extraValue2 = 0;
  uint8_t extraFlag3 = 0;
  std::array<uint8_t, 76> storageBlock{};
  uint8_t extraFlag4 = 0, extraFlag5 = 0, extraFlag6 = 0, ean128 = 0;
  int16_t extraValue3 = 0, extraValue4 = 0, extraValue5 = 0, extraValue6 = 0;
  uint32_t nodeFlags = 0;
  uint32_t pageFlags = 0;      // bits 8-9 (the N-up code) take part in the section rule
  std::u16string settingsFile; // bare name in CMB_FOLDER
  std::u16string reservedText;
  std::vector<CPageData*>* pages = nullptr;  // not owned
  std::u16string documentName;
};

// The layout values of a page or sheet into s (the print parameters stay).
void FillLayoutFrom(PrintSettings& s, const CPageData& page);

// Whether a sheet with settings b cannot continue the section with settings a.
bool IsSectionBreak(const PrintSettings& b, const PrintSettings& a);

}  // namespace zv::arr
