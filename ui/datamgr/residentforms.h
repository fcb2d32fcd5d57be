// The printer's overlay forms as paper sources: the items above 1000 of the
// paper-source function (201), one per form of the overlay-form library
// (item id = form number + 1000, a copy of the function's default source
// named after the form).  The data manager rebuilds them whenever it fills a
// UI core; nothing is kept between calls.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/logprinter.h"

namespace UIProc {

inline constexpr DWORD kResidentFormFunction = 201;
inline constexpr DWORD kResidentFormBase = 1000;
// Bit of the logical printer's wCapabilities2 that marks a colour model.
inline constexpr WORD kColourModelBit = 0x20;

// The colour selector of the form listing: 0 without a logical-printer
// record; 1 (monochrome forms only) for a model whose wCapabilities2 lacks the
// colour bit 0x20; for a colour model 99 (any colour) for call type 20, else
// the DEVMODE's dmColor when a DEVMODE is given, else defaultColour.
LONG ResidentFormColourSelector(const BYTE* devmode, int callType, const CLogPrinter* logPrinter,
                                LONG defaultColour);

// devmode: the driver DEVMODE being converted (7,000 bytes) or null;
// logPrinter: the model's logical-printer record, or null (the data manager
// passes none for call type 23); defaultColour: the colour selector when
// neither the call type nor a DEVMODE gives one; paths: the printer's file
// paths, through which the INI names the overlay-form library (file kind
// 105), or null for no library.
//
// The overlay-form library lists forms without their colour, so the colour
// selector cannot filter its list: every form it lists is offered.  The
// selector is worked out here (ResidentFormColourSelector) for the listing
// of the form files of the forms folder, which carry it.
//
// Call types 21 and 23 change nothing unless the DEVMODE's dmDefaultSource is
// a form (above 1000); then only that form is added (and, for 21, selected).
// Every other call type first removes the form items that are there, then
// (unless the printer is a network connection) adds one per form of the
// library; call type 20 only forms whose source item is visible.  Without a
// library, or with one that lists no forms, no form items are left.
// 0 without a UI core, else 1.
int RefreshResidentFormItems(const BYTE* devmode, UICore::IUICore* core, int callType,
                             const PRINTER_INFO_2W* printer, const CLogPrinter* logPrinter, LONG defaultColour,
                             CFilePagePath* paths);

}  // namespace UIProc
