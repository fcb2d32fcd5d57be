// The document property sheet (family 4) and the routines the printer
// property sheet (family 3, devsheets.h) shares with it: adding a page,
// the sheet's information header, the destroy step.
//
// Without property-sheet information the document properties are answered
// at once (SimpleDocumentProperties); with it, Init makes the sheet's UI
// process manager (the sheet's UserData) and its pages, SetResult writes the
// edited DEVMODE back when every page applied, Destroy deletes the pages and
// the manager.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "platform/window/compstui.h"
#include "ui/module/ddiimps.h"

namespace UIProc {
class CUIProcMgr;
}

namespace DDI {

// The page objects of the sheets.
enum class PageKind { Plain, Normal, Base, Layout, Favorite };

// Adds a page of the kind for the template unless the manager's page data
// hides it; makeStartPage makes it the sheet's start page.  The page handle,
// or null (the page object is then gone).
HPROPSHEETPAGE AddSheetPage(PageKind kind, WORD templateId, UIProc::CUIProcMgr* manager, PROPSHEETUI_INFO* info,
                            bool makeStartPage);
// The sheet's title is the printer's name; "Properties" follows it.
LONG FillInfoHeader(PROPSHEETUI_INFO* info, LPWSTR title, LPARAM infoHeader);
// Deletes the dialog objects left in the manager's window list.
void DestroyListedPages(UIProc::CUIProcMgr* manager);
// Deletes the pages left in the manager's window list and the manager
// (UserData cleared).  -1 without a manager.
LONG DestroySheet(PROPSHEETUI_INFO* info);

class CZVPageDrvDocumentPropertySheetsImp : public IDrvDocumentPropertySheetsImp {
public:
    // 7000 for the size (fMode 0, no output, or an output buffer below 7,000
    // bytes by cbOut: nothing is written); 1 with the DEVMODE written; -1.
    LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) override;
    LONG Init(PROPSHEETUI_INFO* info, LPARAM init) override;
    LONG GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    // -1 when the output was asked for and cannot be given (no UI core, the
    // DEVMODE not made, an output buffer below 7,000 bytes).
    LONG SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    LONG Destroy(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
    LONG GetIcon(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) override;
};

// Whether the favourites page is the document sheet's start page: the
// "SHOWFIRST" REG_DWORD of the favourites key, nonzero; a value of another
// type or size reads as not set.
bool ReadShowFirst(UIProc::CUIProcMgr* manager);

// Whether every page in the manager's window list has applied (a page
// never shown keeps the flag it was made with).
bool AllPagesApplied(UIProc::CUIProcMgr* manager);

// Sets the configuration-update flag of the kind for the header's printer
// when its printer and driver information and the install name are there.
void MarkConfigurationUpdate(HANDLE printer, int kind);

}  // namespace DDI
