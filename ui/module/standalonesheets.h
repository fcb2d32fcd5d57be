// The driver's UI outside the spooler's property-sheet host: the document
// property sheet of an installed printer in inspection mode
// (ShowUIfromCFGX), and the property sheet or one dialog of it built from a
// set of UI resource files without a printer (PreviewUI, PreviewDialog).
//
// The file set lies in one folder and shares the first five characters of
// the dialog-template file's name (the prefix): string data prefix +
// "0XS.CFX", model configuration "0XC.CFX", UI dependencies "0X9.CFX", help
// cabinet "0HC.CAB", UI resource module "0bc.dll". The previews name them in
// a driver INI of seven lines (ANSI, CR LF) that they write, under the name
// prefix + "0CC.DAT", into a folder of their own (owner-only, a unique name
// in the user's temporary folder) and remove with that folder when the
// preview ends. The resource module is read as a data file: none of its
// code runs.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace UIProc {
class CUIProcMgr;
}

namespace DDI {

// The open dialog for a dialog-template file (no owner, title "Select CFX
// File", default extension "xml", the file must exist, no read-only box, a
// 260-character buffer) with the filter pairs given; false when cancelled.
bool AskForTemplateFile(const WCHAR* filter, std::u16string* path);

// The template path of a file set (the argument in the ANSI code page, or the
// open dialog's answer when null) split at its last separator: the folder
// without it and the file name. False when cancelled, without a separator
// or with a name shorter than the prefix.
bool SplitFileSet(const char* templatePath, std::u16string* folder, std::u16string* name);

// The seven lines of the previews' driver INI for a template file name.
std::string PreviewIniText(const std::u16string& templateName);

// The sheet's pages (1008, 1000, 1001, 1003, 1004, 1101, 1103, those the
// templates hold and the page data shows) run as a modal sheet with
// PSH_NOAPPLYNOW; the sheet's result. The dialog objects left in the
// manager's window list are destroyed.
INT_PTR RunStandaloneSheet(UIProc::CUIProcMgr& manager, HWND owner, HINSTANCE instance, const std::u16string& caption);

// The printer opened with full access, else with default access
// (*fullAccess false); null when neither opens it.
HANDLE OpenForSheet(const WCHAR* printerName, bool* fullAccess);
// The inspection-mode sheet of an initialised manager: the warning (strings
// 5008 and 12002) when the model asks for the status utility and it is
// missing, the sheet with the printer's name as caption, and a UI-core
// backup restored unless the sheet ends with 1. The sheet's result; -11 when
// building or showing it threw.
int RunInspectionSheet(UIProc::CUIProcMgr& manager, HWND parent);

int ShowUIfromCFGX(HWND parent, const WCHAR* printerName);
int PreviewUI(const char* templatePath, LANGID language);
int PreviewDialog(const char* templatePath, LANGID language, DWORD dialogId);

}  // namespace DDI
