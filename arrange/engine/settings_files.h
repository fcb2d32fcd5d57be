// Settings files of print sections: the merge of a page's settings into a
// section's, and the driver UI library's check of a page's settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arrange/engine/work_files.h"

namespace zv::arr {

class CDrvUIDll;
class CPageData;

// A settings file: the 16-byte signature, the record head (0x11, 0, extra
// length 0) and the 7,420-byte record.
inline constexpr size_t kSettingsFileSize = 7440;
inline constexpr size_t kSettingsRecordAt = 20;  // the record within the file

// The four sheet papers: index 0 A3 (8), 1 B4 (12), 2 A4 (9), 3 B5 (13).
struct SheetPaper {
  uint16_t code;
  uint16_t width, length;       // tenths of a millimetre
  uint32_t shortSide, longSide;  // dots
};
extern const SheetPaper kSheetPapers[4];
// 0 for code 8, 1 for 12, 2 for 9, 3 for 13, -1 for any other code.
int PaperIndexOf(uint32_t paperCode);
// Bits 6 and 7 of the page flags.
inline int RecordedPaperIndex(uint32_t pageFlags) { return static_cast<int>((pageFlags >> 6) & 3); }

struct MergeRequest {
  bool mergePage = false;
  int pagesPerSheet = 1;
  int sectionOrientation = 0;   // of the section's print settings; 0: none given (refused)
  const CPageData* page = nullptr;
  std::u16string driverName;    // the INI path moves to this driver's folder
};

// Merges the settings file `second` into `first` (bare names in the work
// folder) and writes the result as a new "RSN" file: on success `first`
// names it. Refused (false, `first` unchanged, no new file left) when the
// files differ in the words 640, 644, 652 or 654, a file cannot be read or
// the new file cannot be written whole.
bool MergeSettingsFiles(const WorkFolder& folder, std::u16string& first, const std::u16string& second,
                        const MergeRequest& request);

// Lets the driver UI library correct the page's settings record; writes the
// file again only when the record changed. false for no page, a file that
// cannot be read or written, or a refusal.
bool CheckPrintSettings(const WorkFolder& folder, const CDrvUIDll& ui, const CPageData* page);
// The same for a caller that holds the settings file's bytes as they are in
// the folder (`settings`, read where they lie, the file not read again);
// after a rewrite that succeeded *rewritten holds the bytes written, else it
// is left as it was. false without `rewritten`.
bool CheckPrintSettings(const WorkFolder& folder, const CDrvUIDll& ui, const CPageData* page,
                        std::span<const uint8_t> settings, std::vector<uint8_t>* rewritten);

}  // namespace zv::arr
