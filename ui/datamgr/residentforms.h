// The form files of the forms data folder as paper sources: the items above
// 1000 of the paper-source function (201), one per listed form (item id =
// form number + 1000, a copy of the paper source whose id is the form's
// value, named after the form).  The data manager adds them whenever it
// fills a UI core; nothing is kept between calls.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/logprinter.h"

namespace UIProc {

inline constexpr DWORD kResidentFormFunction = 201;
inline constexpr DWORD kResidentFormBase = 1000;
// Bit of the logical printer's wCapabilities2 that allows colour forms.
inline constexpr WORD kColourModelBit = 0x20;

// The colour selector of the form listing: 0 without a logical-printer
// record; 1 (monochrome forms only) for a model whose wCapabilities2 lacks the
// colour bit 0x20; for a colour model 99 (any colour) for call type 20, else
// the DEVMODE's dmColor when a DEVMODE is given, else defaultColour.
LONG ResidentFormColourSelector(const BYTE* devmode, int callType, const CLogPrinter* logPrinter,
                                LONG defaultColour);

// devmode: the driver DEVMODE being converted (7,000 bytes) or null;
// printer: the spooler's printer information or null; logPrinter: the
// model's logical-printer record, or null (the data manager passes none for
// call type 23); defaultColour: the colour selector when neither the call
// type nor a DEVMODE gives one.
//
// Call types 21 and 23 change nothing unless the DEVMODE's dmDefaultSource is
// a form (above 1000); then only that form is added (and, for 21, selected
// and given its paper-source detail "bd", "dd", "db", "dc", "de").  Call type
// 0 first removes the form items that are there.  A connection to a network
// printer gets no form items.  Every other call type adds every listed form
// of the folder (the listing bit of its header set); call type 20 only forms
// whose source item is visible.  0 without a UI core, else 1.
int RefreshResidentFormItems(const BYTE* devmode, UICore::IUICore* core, int callType,
                             const PRINTER_INFO_2W* printer, const CLogPrinter* logPrinter, LONG defaultColour);

}  // namespace UIProc
