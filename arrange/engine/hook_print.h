// Printing a print pool through the spooler job hook, loaded into this
// process for each print: the section jobs made from the print settings, the
// hook's document with the job-language comments, one rewritten settings
// record per section and one page of records per sheet, and the spooler's
// own job given as many empty pages as the printout has.
#pragma once

#include <cstdint>
#include <string>

#include "arrange/engine/print_settings.h"

namespace zv::arr {

struct ArrangerContext;
class CPooledJob;
class IProgress;

// Result codes of a print through the hook.
enum PrintResult : unsigned {
  kPrintDone = 0,
  kPrintNoMemory = 2,       // no pool, no main window, no job, no paper-orientation table
  kPrintNoFile = 4,         // a settings file or page file cannot be opened
  kPrintNoHookPath = 8,     // the driver INI names no hook module
  kPrintHookNotLoaded = 16,
  kPrintHookFailed = 32,    // an export missing, the printer information, the spooler document,
                            // the device property, a section without pages, a hook call
  kPrintNoPrinter = 64,     // the pool's DEVMODE is empty or the printer does not open
};

// Adds one section job ("PRINTJOB") to the print pool from the settings and
// their page list; with flags bit 0x2 then prints the pool and returns the
// print's code, else 0.
unsigned PrintPages(const ArrangerContext& app, CPooledJob& pool, const PrintSettings& settings, unsigned flags,
                    IProgress* progress);

// Prints every section job of the pool (the pool's DEVMODE and print values
// describe the print); the document name is the spooler document's.
unsigned PrintCombinedJob(const ArrangerContext& app, CPooledJob& pool, const std::u16string& documentName,
                          IProgress* progress);

// StartPagePrinter and EndPagePrinter once for every page the spooler prints
// of each job of the pool; false for a missing handle.
bool WriteSpoolerPageMarks(HANDLE printer, const CPooledJob* pool);

// The record rewrite of one section: the values that come from outside the
// section's own settings.
struct SectionRewrite {
  std::string iniPath, printerName;  // ANSI
  uint16_t valueA = 300, valueB = 0;
  bool longEdge = false;
  bool anySheetTurn = false;
  bool sheetTurn = false;            // the sheet-turn answer for this section
  uint32_t languageFlag = 0;
  bool colorDevice = false;
  uint32_t deviceProperty = 0;
  const uint8_t* firstRecord = nullptr;  // the first section's record, for later sections
  void* paperOrientation = nullptr;      // HGLOBAL of the paper-orientation table
};
// Rewrites a 7,420-byte JobSettingsRecord for the section job's settings.
void RewriteSectionRecord(uint8_t* record, const JobSettings& job, const SectionRewrite& w);

}  // namespace zv::arr
