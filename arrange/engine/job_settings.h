// The value records of the arranger's model: JobSettings, everything known
// about one job or one page (layout, paper, colour, duplex, names, print
// parameters), by which jobs and pages are created, copied, inspected and
// changed; and JobFileNames, the three work-file names of a job or a page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv::arr {

struct JobSettings {
  int32_t pagesPerSheet = 0;   // 1, 2 or 4
  int32_t resolution = 0;      // dpi of the page data
  int32_t pageCount = 0;
  int32_t pageNumber = 0;      // a page's number in its job, from 1 (0 for a job)
  int32_t layoutOrder = 0;     // 0-3 four-up, 4-6 two-up, -1 out of range
  int32_t colorMode = 0;       // 1 monochrome, 2 colour
  uint32_t paperSize = 0;      // DEVMODE paper code; 257 = mixed sizes
  int32_t orientation = 0;     // 1 portrait, 2 landscape, 3 mixed, 0 none
  int32_t duplex = 0;          // 0 one-sided; 1, 2, 3 the duplex kinds
  uint8_t optionByte = 0;      // a page: 1 when the page itself is duplex
  std::u16string documentName;
  std::u16string dateText;
  std::u16string paperName;
  uint32_t rotation = 0;       // degrees, applied by the user
  uint8_t rotationFlag = 0;
  uint8_t modified = 0;
  // Print parameters (the print dialog's values; carried, not read, here).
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
  int16_t extraValue3 = 0, extraValue4 = 0, extraValue6 = 0, extraValue5 = 0;
  // Layout view.
  int32_t sheetNumber = 0;
  uint8_t drawnSelected = 0;
  uint32_t pageFlags = 0;      // kPage* bits
  uint32_t nodeFlags = 0;      // kNode* bits
  uint64_t nodeKey = 0;
};

// The three work-file names of a job or a page (no folder). The intake
// gives a job {page list, settings file of its first page, job file (its
// key in "ZVMIJob.TMP")} and a page {settings file, page file, empty}.
struct JobFileNames {
  std::u16string first, second, third;
};

// Page flag bits (JobSettings::pageFlags).
constexpr uint32_t kPageLinked = 0x1;        // shares the sheet (or back side) of the page before
constexpr uint32_t kPageOwnLandscape = 0x2;
constexpr uint32_t kPageBlank = 0x4;         // blank page inserted by the user
constexpr uint32_t kPageSheetMark = 0x8;     // set together with 0x1
constexpr uint32_t kPagePositionMask = 0x30; // position on the sheet, 0 to 3
constexpr int kPagePositionShift = 4;
constexpr uint32_t kPagePaperMask = 0xC0;    // 0x00 A3, 0x40 B4, 0x80 A4, 0xC0 B5
constexpr uint32_t kPageNupMask = 0x300;     // 0 one, 1 two, 3 four pages on a composed sheet
constexpr uint32_t kPageUpsideDown = 0x400;
constexpr uint32_t kPageTurnDirection = 0x800;
constexpr uint32_t kPageInsertedBack = 0x1000;  // with 0x1: a blank back inserted by print preparation

// Node flag bits (COrleskData flags, JobSettings::nodeFlags).
constexpr uint32_t kNodeReselect = 0x2;
constexpr uint32_t kNodeExpanded = 0x20;
constexpr uint32_t kNodeReceivedDrop = 0x1000;
constexpr uint32_t kNodeTurned = 0x1000000;

}  // namespace zv::arr
