// The exports of zvui for configuration and translation tools, as such a
// tool binds them by name (no module of the package calls them). Paths are
// in the ANSI code page; a null path asks the user with the common dialogs.
#pragma once

#include "platform/base/types.h"

namespace zv::uitool {

// The printer's document properties as a modal sheet in inspection mode:
// the sheet's result, -1 when the printer or its UI cannot be opened, -11
// when building the sheet failed.
using ShowUIfromCFGXFn = int (*)(HWND parent, const WCHAR* printerName);
// The property sheet, or one dialog of it, from a set of UI resource files:
// 1 when shown.
using PreviewUIFn = int (*)(const char* templatePath, LANGID language);
using PreviewDialogFn = int (*)(const char* templatePath, LANGID language, DWORD dialogId);
// The XML files of compiled UI resource modules: 1 when at least one module
// was exported.
using CreateXMLFromUIResourceModuleFn = int (*)(const char* moduleFile, const char* folder);
// One CSV table per language of a dialog-template file: 1 when all were made.
using ConvertXML2CSVFn = int (*)(const char* templatePath);
// The text-fit check of a set of UI resource files ("AutoCheck.txt" beside
// them): 1 when it ran.
using AutoCheckStringFn = int (*)(const char* templatePath, int showPreviews, LANGID language);

}  // namespace zv::uitool
