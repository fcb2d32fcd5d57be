// N-up sheets composed by the arranger itself: two or four pages shrunk into
// the cells of one sheet file, which then prints as one ordinary page; and
// the list operations around the composition (a combined job flattened to
// its pages, page copies, the composed sheets as pages of a combined job).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arrange/engine/print_settings.h"
#include "arrange/engine/record_file.h"
#include "arrange/engine/work_files.h"

namespace zv::arr {

class CCombinedJob;
class CJobData;
class COrleskData;
class CPageData;

// Copies every page of the source, in print order, into dest as page nodes
// (each with the rotation, rotation flag and node flags of what it copies).
// 0, or -1 for a missing argument, an empty source or a page not made.
int FlattenCombinedJob(const CCombinedJob* source, CCombinedJob* dest);
// A copy of the page (or of every page of the job) at the end of dest, with
// rotation, rotation flag and node flags 0. 0, or -1.
int AppendPageCopy(CCombinedJob* dest, const COrleskData* node);

// The scale of a page on a sheet of n pages: sqrt(1/n) less 0.015 for two,
// less 0.03 for four; 1 otherwise.
double SheetScale(uint32_t pagesPerSheet);

// One composition: the sheet being built (one page: its head and page start
// those of the page that opens it), the accumulated page-end flags
// (their AND, from 0x08; their OR; the sum of their third bytes) and the
// write switch of the next page's records. One object per group, so that
// compositions never share state.
class SheetComposer {
 public:
  // close 0: first page of a sheet with more to come; 1: the sheet's last
  // page (the sheet file is written); any other value: a page in the middle.
  // false when a file cannot be read or written or a record not transformed.
  bool AppendPageToSheet(const std::string& pagePath, const std::string& sheetPath, double scale, double dx,
                         double dy, int close, uint16_t resolution);

 private:
  uint8_t and_ = 0x08, or_ = 0, sum_ = 0;
  bool write_ = true;
  std::string sheetPath_;
  SpoolRecordFile sheet_;
};

// Composes the pages of an N-up group into "CMB" sheet files in the work
// folder; each sheet's last page takes the names {group settings, sheet,
// empty} and goes into section.pages. Fills the section's layout fields;
// true when at least one sheet was made.
bool ComposeSheets(const WorkFolder& folder, CJobData* group, PrintSettings& section, bool afterGroup, bool twoUp);

// The listed sheets as one-up pages at the end of dest, on the given paper
// with the N-up code of pagesPerSheet. The last AppendPageCopy result; -1
// for an empty list or a missing argument.
int AppendSheetPages(CCombinedJob* dest, int pagesPerSheet, int orientation, int paperSize,
                     const std::vector<CPageData*>* pages);

}  // namespace zv::arr
