// The implementation families of the printer interface: one interface per
// family, each object made by the entry object (DDI::CZVPageDDI) for one
// call, by its numeric id, and deleted before the call returns.  Device
// capabilities (2) and the spooler's capabilities (7) are declared with their
// class in ui/ddi/devcaps.h.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "ui/ddi/devcaps.h"

namespace DDI {

// The family ids (8 to 10 are not used).
enum ImplementationId : DWORD {
    kImpConvertDevMode = 1,
    kImpDeviceCapabilities = 2,
    kImpDevicePropertySheets = 3,
    kImpDocumentPropertySheets = 4,
    kImpPrinterEvent = 5,
    kImpDevQueryPrintEx = 6,
    kImpSplDeviceCaps = 7,
    kImpDocumentEvent = 11,
    kImpDriverEvent = 12,
    kImpQueryColorProfile = 13,
    kImpQueryJobAttributes = 14,
    kImpUpgradePrinter = 15,
};

// 1: DEVMODE conversion.  Each operation receives the printer name, the
// DEVMODE in, the DEVMODE out and the size the caller states.
class IDrvConvertDevModeImp : public IDDIImplementation {
public:
    virtual BOOL CDMConvert(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) = 0;
    // Writes its own trace line, then calls CDMDriverDefault.
    virtual BOOL ForwardDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) = 0;
    virtual BOOL CDMDriverDefault(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed) = 0;
};

// 3: the printer property sheets; each reason receives the sheet's
// information, its lParamInit and (but Init) the reason's lParam.
class IDrvDevicePropertySheetsImp : public IDDIImplementation {
public:
    virtual LONG Init(PROPSHEETUI_INFO* info, LPARAM init) = 0;
    virtual LONG GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG Destroy(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG GetIcon(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
};

// 4: the document property sheets; SimpleDocumentProperties answers a
// document-property header without a sheet.
class IDrvDocumentPropertySheetsImp : public IDDIImplementation {
public:
    virtual LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) = 0;
    virtual LONG Init(PROPSHEETUI_INFO* info, LPARAM init) = 0;
    virtual LONG GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG Destroy(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
    virtual LONG GetIcon(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) = 0;
};

// 5: printer events; each receives the printer name and the event's flags.
class IDrvPrinterEventImp : public IDDIImplementation {
public:
    virtual BOOL Initialize(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL Delete(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL AddConnection(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL DeleteConnection(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL AttributesChanged(LPWSTR printerName, ULONG flags, LPARAM param) = 0;
    virtual BOOL CacheDelete(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL CacheRefresh(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL ConfigurationChange(LPWSTR printerName, ULONG flags) = 0;
    virtual BOOL ConfigurationUpdate(LPWSTR printerName, ULONG flags) = 0;
};

// 6: whether a job's DEVMODE can print on the printer.
class IDevQueryPrintExImp : public IDDIImplementation {
public:
    virtual BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) = 0;
};

// 11: document events.
class IDrvDocumentEventImp : public IDDIImplementation {
public:
    virtual INT AbortDoc(HANDLE printer) = 0;
    virtual INT CreateDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) = 0;
    virtual INT CreateDCPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PVOID pvOut) = 0;
    virtual INT DeleteDC(HANDLE printer) = 0;
    virtual INT EndDocPost(HANDLE printer) = 0;
    virtual INT EndDocPre(HANDLE printer) = 0;
    virtual INT EndPage(HANDLE printer) = 0;
    virtual INT Escape(HANDLE printer, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) = 0;
    virtual INT QueryFilter(HANDLE printer, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) = 0;
    virtual INT ResetDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) = 0;
    virtual INT ResetDCPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PVOID pvOut) = 0;
    virtual INT StartDocPost(HANDLE printer, ULONG cbIn, DWORD jobId) = 0;
    virtual INT StartDocPre(HANDLE printer, ULONG cbIn, PVOID pvIn) = 0;
    virtual INT StartPage(HANDLE printer) = 0;
};

// 12: driver events.
class IDrvDriverEventImp : public IDDIImplementation {
public:
    virtual BOOL Initialize(DWORD level, LPBYTE driverInfo) = 0;
    virtual BOOL Delete(DWORD level, LPBYTE driverInfo, LPARAM param) = 0;
};

// 13: the colour profile of a DEVMODE.
class IDrvQueryColorProfileImp : public IDDIImplementation {
public:
    virtual BOOL DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, PVOID profile,
                                      ULONG* profileSize, ULONG* profileFlags) = 0;
};

// 14: the job attributes of a DEVMODE.
class IDrvQueryJobAttributesImp : public IDDIImplementation {
public:
    virtual BOOL DrvQueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level, LPBYTE attributes) = 0;
};

// 15: a printer's upgrade to this driver.
class IDrvUpgradePrinterImp : public IDDIImplementation {
public:
    virtual BOOL DrvUpgradePrinter(DWORD level, LPBYTE upgradeInfo) = 0;
};

}  // namespace DDI
