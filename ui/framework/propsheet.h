// What a dialog object needs of the property-sheet protocol: the page
// description handed to the sheet, the page notifications, the callback
// functions of the common property-sheet host and their results.  The sheet
// host itself is the window system's: a page is handed to it through the
// host's callback or, without one, through the page-creation seam below.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/printerui.h"  // PFNCOMPROPSHEET, the host's callback
#include "platform/window/compstui.h"  // the host callback's functions and results
#include "platform/window/propsheet.h"  // the pages and notifications of the sheet host
#include "platform/window/window.h"


namespace UIProc {

// The page-creation seam: a page handed to no host callback goes to the
// window system's sheet (CreatePropertySheetPageW) unless another function
// is installed; null puts the window system's back.
using CreatePageFunction = HPROPSHEETPAGE (*)(const PROPSHEETPAGEW* page);
void SetCreatePageFunction(CreatePageFunction function);
HPROPSHEETPAGE CallCreatePropertySheetPage(const PROPSHEETPAGEW* page);

}  // namespace UIProc
