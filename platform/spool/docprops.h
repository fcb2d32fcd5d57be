// The document and printer properties through the spooler's client: the
// printer's configuration module is loaded as for DeviceCapabilitiesW and
// its DrvDocumentPropertySheets or DrvDevicePropertySheets answers, with a
// property sheet of the common property-sheet UI ("compstui.dll") when the
// caller asks for one.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

// fMode 0 (or no output DEVMODE): the size of the driver's DEVMODE.
// Without DM_IN_PROMPT the driver answers at once: IDOK, or -1. With it the
// sheet runs: IDOK after OK, IDCANCEL after Cancel, -1 when it cannot run.
// The driver is told the output buffer is as large as its own answer for
// the size (the caller sized it by that answer). Without a printer handle
// the printer is opened by pDeviceName.
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode);
// The advanced sheet: DocumentPropertiesW with DM_IN_BUFFER | DM_IN_PROMPT |
// DM_OUT_BUFFER; a null output asks for the size. IDOK, IDCANCEL, or -1.
LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                 PDEVMODEW pDevModeInput);
// The printer's property sheet; DPS_NOPERMISSION when the handle cannot
// administer the printer. TRUE when the sheet ran.
BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
