// DDI::CZVCommonDDI: the entry object of the printer interface.  Every export
// of zvui makes one for its call (ui/module/entrywrapper.h); each entry
// operation makes the implementation object of its family through
// CreateImplementation, dispatches the call's sub-code (capability, reason,
// event or escape) to one operation of it, deletes it and turns a failure to
// create it into the value the interface prescribes.  No class here holds
// data.  The driver variant (DDI::CZVPageDDI) supplies GetDevmodeSize and
// CreateImplementation.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "ui/module/ddiimps.h"

namespace DDI {

// Primary face.
class IPrinterInterfaceDLL {
public:
    virtual ~IPrinterInterfaceDLL() = default;
    virtual BOOL ConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* needed, DWORD mode) = 0;
    // The capability is taken as 16 bits.  Entries go to output as many as
    // the answer counts: the caller asks with a null output first.
    virtual DWORD DeviceCapabilities(HANDLE printer, LPWSTR device, DWORD capability, void* output,
                                     PDEVMODEW devmode) = 0;
    virtual LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) = 0;
    virtual LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) = 0;
    virtual BOOL PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM param) = 0;
    virtual BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) = 0;
    // Only DC_PAPERNAMES and DC_MEDIAREADY; bufferChars bounds what is
    // written (whole 64-character names).
    virtual DWORD SplDeviceCaps(HANDLE printer, LPWSTR device, WORD capability, void* output, DWORD bufferChars,
                                PDEVMODEW devmode) = 0;
    virtual HRESULT GetDevmodeSize(DWORD* size) = 0;
    // E_INVALIDARG for a null out or an id without a family, E_OUTOFMEMORY,
    // E_FAIL for another exception, a negative result for a family this
    // variant does not build; S_OK with *out the new object (the caller
    // deletes it).
    virtual HRESULT CreateImplementation(DWORD id, IDDIImplementation** out) = 0;
};

// Second face.
class IOptionalPrinterInterfaceDLL {
public:
    virtual ~IOptionalPrinterInterfaceDLL() = default;
    virtual INT DocumentEvent(HANDLE printer, HDC hdc, INT escape, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                              PVOID pvOut) = 0;
    virtual BOOL DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM param) = 0;
    virtual BOOL QueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, PVOID profile,
                                   ULONG* profileSize, ULONG* profileFlags) = 0;
    virtual BOOL QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level, LPBYTE attributes) = 0;
    virtual BOOL UpgradePrinter(DWORD level, LPBYTE upgradeInfo) = 0;
};

// Third face: the classic document and printer properties, run through the
// common property-sheet host.
class IOldPrinterInterfaceDLL {
public:
    virtual ~IOldPrinterInterfaceDLL() = default;
    virtual LONG AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out,
                                            PDEVMODEW in, PFNPROPSHEETUI sheetUI) = 0;
    virtual LONG DocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                    DWORD mode, PFNPROPSHEETUI sheetUI) = 0;
    virtual BOOL PrinterProperties(HWND window, HANDLE printer, PFNPROPSHEETUI sheetUI) = 0;
};

class CZVCommonDDI : public IPrinterInterfaceDLL, public IOptionalPrinterInterfaceDLL, public IOldPrinterInterfaceDLL {
public:
    ~CZVCommonDDI() override = default;

    BOOL ConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* needed, DWORD mode) override;
    DWORD DeviceCapabilities(HANDLE printer, LPWSTR device, DWORD capability, void* output,
                             PDEVMODEW devmode) override;
    LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) override;
    LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) override;
    BOOL PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM param) override;
    BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) override;
    DWORD SplDeviceCaps(HANDLE printer, LPWSTR device, WORD capability, void* output, DWORD bufferChars,
                        PDEVMODEW devmode) override;

    INT DocumentEvent(HANDLE printer, HDC hdc, INT escape, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                      PVOID pvOut) override;
    BOOL DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM param) override;
    BOOL QueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, PVOID profile, ULONG* profileSize,
                           ULONG* profileFlags) override;
    BOOL QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level, LPBYTE attributes) override;
    BOOL UpgradePrinter(DWORD level, LPBYTE upgradeInfo) override;

    // fMode 0x16 (advanced, prompt, copy); a null out answers the DEVMODE
    // size; otherwise 1 when the document properties answered a positive
    // value, else 0.
    LONG AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                    PFNPROPSHEETUI sheetUI) override;
    // fMode 0 or a null out answers the DEVMODE size; otherwise IDOK for a
    // positive answer, IDCANCEL for 0, a negative answer as it is.
    LONG DocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in, DWORD mode,
                            PFNPROPSHEETUI sheetUI) override;
    // TRUE only when the host ran the sheet and answered nonzero; a printer
    // whose data cannot be written is shown without permission.
    BOOL PrinterProperties(HWND window, HANDLE printer, PFNPROPSHEETUI sheetUI) override;

protected:
    // Runs the common property-sheet host ("CommonPropertySheetUIW" of
    // "compstui.dll") with the sheet and lParam; *result is left as it is when
    // the host cannot be loaded.
    virtual void RunPropertySheetHost(HWND window, PFNPROPSHEETUI sheetUI, LPARAM param, DWORD* result);

private:
    // The document-property call of the third face: a header for the
    // printer; with DM_PROMPT the host's result, else the simple document
    // properties (0 when they cannot be made).
    LONG CallDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                DWORD mode, DWORD outSize, PFNPROPSHEETUI sheetUI);
};

}  // namespace DDI
