// zvui: the driver's configuration module.  This file is its C entry layer:
// each export makes the implementation object of its call, runs it and lets
// no exception out.
#include "platform/base/types.h"
#include "ui/module/convertdevmode.h"
#include "ui/module/docevent.h"

ZV_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, LONG* pcbNeeded,
                                 DWORD fMode) {
    try {
        DDI::CZVPageDrvConvertDevModeImp imp;
        return imp.ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
    } catch (...) {
        return FALSE;
    }
}

ZV_EXPORT INT DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                               PVOID pvOut) {
    try {
        DDI::CZVPageDrvDocumentEventImp imp;
        return imp.DocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
    } catch (...) {
        return 0;
    }
}

// The exports by ordinal; ended by ordinal 0.  DrvConvertDevMode and
// DrvDocumentEvent are bound by name only.
ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {0, nullptr},
};
