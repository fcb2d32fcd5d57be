// DDI::CZVCommonDDI: the dispatch of the printer interface (see commonddi.h).
#include "ui/module/commonddi.h"

#include <cstring>
#include <memory>

#include "platform/base/root_scope.h"
#include "platform/gdi/docevent.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

namespace DDI {

namespace {

// The implementation object of a family, or null when it cannot be made (an
// object that was made but is not of the family is deleted).
template <class I>
std::unique_ptr<I> Make(IPrinterInterfaceDLL& entry, DWORD id) {
    IDDIImplementation* raw = nullptr;
    const HRESULT hr = entry.CreateImplementation(id, &raw);
    // Owned before the result is looked at, so an object handed back together with a failure code
    // is deleted as well.
    std::unique_ptr<IDDIImplementation> owned(raw);
    if (FAILED(hr) || raw == nullptr) return nullptr;
    // The factory returns the common base; the checked cast gives null for an object of another
    // family, which owned then deletes. Ownership moves to the typed pointer after the cast has
    // succeeded, so there is one owner at each point.
    I* typed = dynamic_cast<I*>(raw);
    if (typed == nullptr) return nullptr;
    owned.release();
    return std::unique_ptr<I>(typed);
}

// A property sheet function answers above zero for success, so -1 tells the host that the reason
// failed or is unknown.
constexpr LONG kSheetFailure = -1;
constexpr DWORD kAdvancedPromptCopy = DM_ADVANCED | DM_PROMPT | DM_COPY;

// The property-sheet reasons shared by both sheets.
template <class I>
LONG DispatchReason(I& imp, PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) {
    // Works for both sheet families because their interfaces share these method names. INIT gets
    // no param; the other reasons do.
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: return imp.Init(info, init);
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return imp.GetInfoHeader(info, init, param);
    case PROPSHEETUI_REASON_DESTROY: return imp.Destroy(info, init, param);
    case PROPSHEETUI_REASON_SET_RESULT: return imp.SetResult(info, init, param);
    case PROPSHEETUI_REASON_GET_ICON: return imp.GetIcon(info, init, param);
    default: return kSheetFailure;
    }
}

}  // namespace

// ---- Primary face ----------------------------------------------------------------------
//
// The calls that show nothing (the conversions, the capabilities, the
// answer without a sheet and each reason of a sheet, whose pages run later
// in the sheet's own loop) map the driver's profiles and folders many times
// each: one look at the root and at each profile stands for the whole call
// (zv::RootCheckScope), as it does for a PrintTicket provider call.

BOOL CZVCommonDDI::ConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* needed, DWORD mode) {
    // Declared ahead of the implementation object and so destroyed after it: the object's own
    // clean-up still falls within the one look.
    const zv::RootCheckScope oneLook;
    // The family is made before the arguments are checked, so a missing family gives
    // ERROR_INVALID_FUNCTION even when needed is null.
    auto imp = Make<IDrvConvertDevModeImp>(*this, kImpConvertDevMode);
    if (!imp) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (mode) {
    case CDM_CONVERT: return imp->CDMConvert(printerName, in, out, needed);
    case CDM_DRIVER_DEFAULT: return imp->ForwardDriverDefault(printerName, in, out, needed);
    // The method names do not follow the modes: CDM_CONVERT351 is served by CDMDriverDefault, and
    // CDM_DRIVER_DEFAULT by ForwardDriverDefault.
    case CDM_CONVERT351: return imp->CDMDriverDefault(printerName, in, out, needed);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

DWORD CZVCommonDDI::DeviceCapabilities(HANDLE printer, LPWSTR device, DWORD capability, void* output,
                                       PDEVMODEW devmode) {
    const zv::RootCheckScope oneLook;
    auto imp = Make<IDrvDeviceCapabilitiesImp>(*this, kImpDeviceCapabilities);
    if (!imp) return DC_GDI_ERROR;
    // Capabilities are 16-bit numbers, so the high word is dropped: 0x10002 is answered as 2,
    // DC_PAPERS.
    const WORD cap = static_cast<WORD>(capability);
    IDrvDeviceCapabilitiesImp& i = *imp;
    switch (cap) {
// Each use becomes a case that returns the method's answer for the same five arguments. A new
// capability needs a line here and a method in the interface; otherwise it ends in the default.
#define ZV_DC_CASE(number, name) \
    case number: return i.name(printer, device, cap, output, devmode);
    ZV_DC_CASE(DC_FIELDS, DCFields)
    ZV_DC_CASE(DC_PAPERS, DCPapers)
    ZV_DC_CASE(DC_PAPERSIZE, DCPaperSize)
    ZV_DC_CASE(DC_MINEXTENT, DCMinExtent)
    ZV_DC_CASE(DC_MAXEXTENT, DCMaxExtent)
    ZV_DC_CASE(DC_BINS, DCBins)
    ZV_DC_CASE(DC_DUPLEX, DCDuplex)
    ZV_DC_CASE(DC_SIZE, DCSize)
    ZV_DC_CASE(DC_EXTRA, DCExtra)
    ZV_DC_CASE(DC_VERSION, DCVersion)
    ZV_DC_CASE(DC_DRIVER, DCDriver)
    ZV_DC_CASE(DC_BINNAMES, DCBinNames)
    ZV_DC_CASE(DC_ENUMRESOLUTIONS, DCEnumResolutions)
    ZV_DC_CASE(DC_FILEDEPENDENCIES, DCFileDependencies)
    ZV_DC_CASE(DC_TRUETYPE, DCTrueType)
    ZV_DC_CASE(DC_PAPERNAMES, DCPaperNames)
    ZV_DC_CASE(DC_ORIENTATION, DCOrientation)
    ZV_DC_CASE(DC_COPIES, DCCopies)
    ZV_DC_CASE(DC_BINADJUST, DCBinAdjust)
    ZV_DC_CASE(DC_COLLATE, DCCollate)
    ZV_DC_CASE(DC_PERSONALITY, DCPersonality)
    ZV_DC_CASE(DC_PRINTRATE, DCPrintRate)
    ZV_DC_CASE(DC_PRINTRATEUNIT, DCPrintRateUnit)
    ZV_DC_CASE(DC_PRINTERMEM, DCPrinterMem)
    ZV_DC_CASE(DC_MEDIAREADY, DCMediaReady)
    ZV_DC_CASE(DC_STAPLE, DCStaple)
    ZV_DC_CASE(DC_PRINTRATEPPM, DCPrintRatePPM)
    ZV_DC_CASE(DC_COLORDEVICE, DCColorDevice)
    ZV_DC_CASE(DC_NUP, DCNup)
    ZV_DC_CASE(DC_MEDIATYPENAMES, DCMediaTypeNames)
    ZV_DC_CASE(DC_MEDIATYPES, DCMediaTypes)
#undef ZV_DC_CASE
    // The form-base list that GetFormBase also answers: the paper list's
    // routine of DC_PAPERSIZE with the request's own record shape.
    case kDcFormBaseRecords: return i.DCPaperSize(printer, device, cap, output, devmode);
    default: return DC_GDI_ERROR;
    }
}

LONG CZVCommonDDI::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
    const zv::RootCheckScope oneLook;
    // lParamInit carries the address of the sheet's header, so zero leaves nothing to work on and
    // is refused before an object is made.
    if (info == nullptr || info->lParamInit == 0) return kSheetFailure;
    // Made anew for each reason and deleted on return: what INIT sets up for the later reasons
    // must be kept outside this object.
    auto imp = Make<IDrvDevicePropertySheetsImp>(*this, kImpDevicePropertySheets);
    if (!imp) return kSheetFailure;
    return DispatchReason(*imp, info, info->lParamInit, param);
}

LONG CZVCommonDDI::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
    const zv::RootCheckScope oneLook;
    // Without info the call wants an answer without a sheet, and param itself is the header; with
    // info the header is the sheet's lParamInit. Zero is refused in both cases.
    const LPARAM header = info != nullptr ? info->lParamInit : param;
    if (header == 0) return kSheetFailure;
    auto imp = Make<IDrvDocumentPropertySheetsImp>(*this, kImpDocumentPropertySheets);
    if (!imp) return kSheetFailure;
    if (info == nullptr) return imp->SimpleDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(header));
    return DispatchReason(*imp, info, header, param);
}

BOOL CZVCommonDDI::PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM param) {
    auto imp = Make<IDrvPrinterEventImp>(*this, kImpPrinterEvent);
    // A printer event without an implementation counts as done, as does an event number that is
    // not in the list below; FALSE would report a failure to the spooler.
    if (!imp) return TRUE;
    switch (event) {
    case PRINTER_EVENT_CONFIGURATION_CHANGE: return imp->ConfigurationChange(printerName, flags);
    case PRINTER_EVENT_ADD_CONNECTION: return imp->AddConnection(printerName, flags);
    case PRINTER_EVENT_DELETE_CONNECTION: return imp->DeleteConnection(printerName, flags);
    case PRINTER_EVENT_INITIALIZE: return imp->Initialize(printerName, flags);
    case PRINTER_EVENT_DELETE: return imp->Delete(printerName, flags);
    case PRINTER_EVENT_CACHE_REFRESH: return imp->CacheRefresh(printerName, flags);
    case PRINTER_EVENT_CACHE_DELETE: return imp->CacheDelete(printerName, flags);
    case PRINTER_EVENT_ATTRIBUTES_CHANGED: return imp->AttributesChanged(printerName, flags, param);
    case PRINTER_EVENT_CONFIGURATION_UPDATE: return imp->ConfigurationUpdate(printerName, flags);
    default: return TRUE;
    }
}

BOOL CZVCommonDDI::DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
    const zv::RootCheckScope oneLook;
    auto imp = Make<IDevQueryPrintExImp>(*this, kImpDevQueryPrintEx);
    // TRUE lets the job print, so a missing implementation does not hold it back.
    if (!imp) return TRUE;
    return imp->DevQueryPrintEx(info);
}

DWORD CZVCommonDDI::SplDeviceCaps(HANDLE printer, LPWSTR device, WORD capability, void* output, DWORD bufferChars,
                                  PDEVMODEW devmode) {
    const zv::RootCheckScope oneLook;
    // Checked before an object is made, since just these two lists are served here. Unlike
    // DeviceCapabilities, this call knows the size of the output buffer in characters and hands it
    // to the methods.
    if (capability != DC_PAPERNAMES && capability != DC_MEDIAREADY) return DC_GDI_ERROR;
    auto imp = Make<IDrvSplDeviceCapsImp>(*this, kImpSplDeviceCaps);
    if (!imp) return DC_GDI_ERROR;
    if (capability == DC_PAPERNAMES) return imp->DCPaperNames(printer, device, capability, output, devmode, bufferChars);
    return imp->DCMediaReady(printer, device, capability, output, devmode, bufferChars);
}

// ---- Second face ----------------------------------------------------------------------

INT CZVCommonDDI::DocumentEvent(HANDLE printer, HDC, INT escape, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                PVOID pvOut) {
    auto imp = Make<IDrvDocumentEventImp>(*this, kImpDocumentEvent);
    // DOCUMENTEVENT_UNSUPPORTED means not handled and is distinct from DOCUMENTEVENT_FAILURE, so
    // neither a missing family nor an unknown escape is reported as an error.
    if (!imp) return DOCUMENTEVENT_UNSUPPORTED;
    switch (escape) {
    case DOCUMENTEVENT_CREATEDCPRE: return imp->CreateDCPre(printer, cbIn, pvIn, pvOut);
    case DOCUMENTEVENT_CREATEDCPOST: return imp->CreateDCPost(printer, cbIn, pvIn);
    case DOCUMENTEVENT_RESETDCPRE: return imp->ResetDCPre(printer, cbIn, pvIn, pvOut);
    case DOCUMENTEVENT_RESETDCPOST: return imp->ResetDCPost(printer, cbIn, pvIn);
    case DOCUMENTEVENT_STARTDOC: return imp->StartDocPre(printer, cbIn, pvIn);
    case DOCUMENTEVENT_STARTPAGE: return imp->StartPage(printer);
    case DOCUMENTEVENT_ENDPAGE: return imp->EndPage(printer);
    case DOCUMENTEVENT_ENDDOC: return imp->EndDocPre(printer);
    case DOCUMENTEVENT_ABORTDOC: return imp->AbortDoc(printer);
    case DOCUMENTEVENT_DELETEDC: return imp->DeleteDC(printer);
    case DOCUMENTEVENT_ESCAPE: return imp->Escape(printer, cbIn, pvIn, cbOut, pvOut);
    case DOCUMENTEVENT_ENDDOCPOST: return imp->EndDocPost(printer);
    case DOCUMENTEVENT_STARTDOCPOST: {
        // pvIn points to the job number. It is copied out bytewise, so the pointer needs no
        // alignment, and a null pointer gives job 0.
        DWORD job = 0;
        if (pvIn != nullptr) std::memcpy(&job, pvIn, sizeof job);
        return imp->StartDocPost(printer, cbIn, job);
    }
    case DOCUMENTEVENT_QUERYFILTER: return imp->QueryFilter(printer, cbIn, pvIn, cbOut, pvOut);
    default: return DOCUMENTEVENT_UNSUPPORTED;
    }
}

BOOL CZVCommonDDI::DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM param) {
    auto imp = Make<IDrvDriverEventImp>(*this, kImpDriverEvent);
    // FALSE here, where the printer events answer TRUE: without an implementation the driver's
    // set-up or removal is not reported as done.
    if (!imp) return FALSE;
    switch (event) {
    case DRIVER_EVENT_INITIALIZE: return imp->Initialize(level, driverInfo);
    case DRIVER_EVENT_DELETE: return imp->Delete(level, driverInfo, param);
    default: return FALSE;
    }
}

BOOL CZVCommonDDI::QueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, PVOID profile,
                                     ULONG* profileSize, ULONG* profileFlags) {
    auto imp = Make<IDrvQueryColorProfileImp>(*this, kImpQueryColorProfile);
    // TRUE with nothing written: profile, profileSize and profileFlags keep what the caller put
    // there.
    if (!imp) return TRUE;
    return imp->DrvQueryColorProfile(printer, devmode, queryMode, profile, profileSize, profileFlags);
}

BOOL CZVCommonDDI::QueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level, LPBYTE attributes) {
    auto imp = Make<IDrvQueryJobAttributesImp>(*this, kImpQueryJobAttributes);
    // As with the colour profile, TRUE leaves the attributes buffer as it came.
    if (!imp) return TRUE;
    return imp->DrvQueryJobAttributes(printer, devmode, level, attributes);
}

BOOL CZVCommonDDI::UpgradePrinter(DWORD level, LPBYTE upgradeInfo) {
    auto imp = Make<IDrvUpgradePrinterImp>(*this, kImpUpgradePrinter);
    if (!imp) return TRUE;
    return imp->DrvUpgradePrinter(level, upgradeInfo);
}

// ---- Third face ----------------------------------------------------------------------

void CZVCommonDDI::RunPropertySheetHost(HWND window, PFNPROPSHEETUI sheetUI, LPARAM param, DWORD* result) {
    // Loaded for this one call. When the library or its function is missing, result is not
    // touched, so a caller must set it beforehand to the value that stands for no sheet; the
    // callers here use 0.
    HMODULE host = LoadLibraryW(u"compstui.dll");
    if (host == nullptr) return;
    if (auto run = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(GetProcAddress(host, "CommonPropertySheetUIW")))
        run(window, sheetUI, param, result);
    // The host function returns after the sheet has closed, so the library is no longer needed.
    FreeLibrary(host);
}

LONG CZVCommonDDI::CallDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                          DWORD mode, DWORD outSize, PFNPROPSHEETUI sheetUI) {
    // The header lies in this stack frame and the sheet gets its address; that works because the
    // host runs the sheet to its end before it returns.
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = device;
    header.pdmIn = in;
    header.pdmOut = out;
    header.cbOut = outSize;
    header.fMode = mode;
    // DM_PROMPT decides the way: with it the host calls sheetUI, which finds the header in
    // lParamInit; without it the implementation is called directly. A missing host and a missing
    // implementation both end in 0, which DocumentProperties turns into IDCANCEL.
    if ((mode & DM_PROMPT) != 0) {
        DWORD result = 0;
        RunPropertySheetHost(window, sheetUI, reinterpret_cast<LPARAM>(&header), &result);
        return static_cast<LONG>(result);
    }
    auto imp = Make<IDrvDocumentPropertySheetsImp>(*this, kImpDocumentPropertySheets);
    if (!imp) return 0;
    return imp->SimpleDocumentProperties(&header);
}

LONG CZVCommonDDI::AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out,
                                              PDEVMODEW in, PFNPROPSHEETUI sheetUI) {
    DWORD size = 0;
    if (FAILED(GetDevmodeSize(&size))) return -1;
    if (out == nullptr) return static_cast<LONG>(size);
    // Anything from 0 down, cancel and error alike, becomes 0; -1 is left for a size that cannot
    // be determined.
    return CallDocumentProperties(window, printer, device, out, in, kAdvancedPromptCopy, size, sheetUI) > 0 ? 1 : 0;
}

LONG CZVCommonDDI::DocumentProperties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in,
                                      DWORD mode, PFNPROPSHEETUI sheetUI) {
    DWORD size = 0;
    if (FAILED(GetDevmodeSize(&size))) return -1;
    // The size query: a caller asks for the bytes it needs before it allocates the output DEVMODE,
    // and no sheet is shown.
    if (mode == 0 || out == nullptr) return static_cast<LONG>(size);
    const LONG result = CallDocumentProperties(window, printer, device, out, in, mode, size, sheetUI);
    // The answers are turned into dialog codes: 1 (CPSUI_OK) gives IDOK, 0 (CPSUI_CANCEL) gives
    // IDCANCEL, which is 2, and a negative value such as -1 passes through as an error.
    if (result > 0) return IDOK;
    if (result == 0) return IDCANCEL;
    return result;
}

BOOL CZVCommonDDI::PrinterProperties(HWND window, HANDLE printer, PFNPROPSHEETUI sheetUI) {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = nullptr;
    // Whether the user may change the printer: the spooler answers a write
    // of the printer's data only for those who may.
    WCHAR name[] = u"ZVPermission";
    DWORD one = 1;
    // A write that fails for whatever reason sets the flag; on success Flags stays 0 from the
    // initialization. The probe leaves ZVPermission with the value 1 in the printer's data.
    if (SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one) != ERROR_SUCCESS)
        header.Flags = DPS_NOPERMISSION;
    // A sheet that never ran is not reported as shown.
    DWORD result = 0;
    RunPropertySheetHost(window, sheetUI, reinterpret_cast<LPARAM>(&header), &result);
    return result != 0 ? TRUE : FALSE;
}

}  // namespace DDI
