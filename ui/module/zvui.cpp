// zvui: the driver's configuration module.  This file is its C entry layer:
// each export makes the implementation object of its call, runs it and lets
// no exception out.
#include <type_traits>

#include "arrange/engine/ui_abi.h"
#include "common/job_password_block.h"
#include "output/player/tint_module.h"
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "ui/controls/factory.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/module/arrangerexports.h"
#include "ui/module/docevent.h"
#include "ui/module/driverdata.h"
#include "ui/module/entrywrapper.h"
#include "ui/module/formexports.h"
#include "ui/module/pageddi.h"
#include "ui/module/printexports.h"
#include "ui/module/resourceexports.h"
#include "ui/module/standalonesheets.h"
#include "ui/module/textfitcheck.h"
#include "ui/module/uitool_abi.h"
#include "ui/printer/bidi.h"
#include "ui/printticket/ptprovider.h"
#include "ui/stamp/stampexport.h"

using DDI::CZVPageDDI;
using DDI::RunEntry;

// The UI process managers of this module talk to the printer through the
// printer communication's client, and the dialogs of its pages make their
// controls through the settings controls' factory.
namespace {
// The comma operator runs the call for its side effect and then yields true, so the constants
// exist only to get the registrations done during the module's dynamic initialisation. Within this
// source file they run from top to bottom, but C++ promises no order against the dynamic
// initialisers of other source files, so the called functions must not count on objects set up
// there.
const bool kPrinterClient = (DDI::InstallBidiClient(), true);
// Pages made before this call would have no factory to take their controls from, which is why it
// runs at load time and not in an export.
const bool kControls = (UIProc::InstallControlFactory(), true);
// The comma operator fixes the order: the dialog classes are registered first, then the form
// controls.
const bool kFormDialogs = (UIProc::RegisterFormDialogClasses(), UIProc::RegisterFormControls(), true);
}  // namespace

// The printer interface: each export runs its entry operation on a new entry
// object (ui/module/entrywrapper.h).
ZV_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, LONG* pcbNeeded,
                                 DWORD fMode) {
    // FALSE is the answer for a call that ends in an exception. The lambda captures the parameters
    // by reference, so it has to run before this export returns and must not be stored for later.
    return RunEntry<CZVPageDDI, BOOL>(FALSE, [&](CZVPageDDI& e) {
        return e.ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
    });
}

ZV_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                      PDEVMODEW pDevMode) {
    // The failure answer is a constant of its own and not 0, because capability queries answer
    // counts and sizes, where 0 can be an ordinary result.
    return RunEntry<CZVPageDDI, DWORD>(DDI::kCapabilitiesFailure, [&](CZVPageDDI& e) {
        return e.DeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
    });
}

ZV_EXPORT LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    // The print UI takes a value above zero as success here, so the fallback is -1.
    return RunEntry<CZVPageDDI, LONG>(-1, [&](CZVPageDDI& e) { return e.DevicePropertySheets(pPSUIInfo, lParam); });
}

ZV_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return RunEntry<CZVPageDDI, LONG>(-1, [&](CZVPageDDI& e) { return e.DocumentPropertySheets(pPSUIInfo, lParam); });
}

ZV_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
    // The fallback is TRUE, unlike that of the other BOOL exports run through RunEntry: an
    // exception while an event is handled is not passed to the spooler as a failed event.
    return RunEntry<CZVPageDDI, BOOL>(TRUE, [&](CZVPageDDI& e) {
        return e.PrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
    });
}

ZV_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
    return RunEntry<CZVPageDDI, BOOL>(FALSE, [&](CZVPageDDI& e) { return e.DevQueryPrintEx(pDQPInfo); });
}

ZV_EXPORT INT DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                               PVOID pvOut) {
    return RunEntry<CZVPageDDI, INT>(0, [&](CZVPageDDI& e) {
        // The cast makes name lookup and access go through IOptionalPrinterInterfaceDLL instead of
        // CZVPageDDI. The fallback 0 equals DOCUMENTEVENT_UNSUPPORTED, so after an exception the
        // caller sees an event that was not handled, not one that failed.
        return static_cast<DDI::IOptionalPrinterInterfaceDLL&>(e).DocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn,
                                                                                  cbOut, pvOut);
    });
}

ZV_EXPORT BOOL DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
    return RunEntry<CZVPageDDI, BOOL>(FALSE, [&](CZVPageDDI& e) { return e.UpgradePrinter(dwLevel, pDriverUpgradeInfo); });
}

ZV_EXPORT BOOL DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
    return RunEntry<CZVPageDDI, BOOL>(FALSE, [&](CZVPageDDI& e) {
        // Called through the interface base for the same lookup reason as DocumentEvent above.
        return static_cast<DDI::IOptionalPrinterInterfaceDLL&>(e).DriverEvent(dwDriverEvent, dwLevel, pDriverInfo,
                                                                                lParam);
    });
}
// Pairs each export with the pointer type its callers bind it by. When a signature changes, the
// type has to change with it, and so do the callers, because GetProcAddress itself checks no
// types.
ZV_CHECK_PROC_TYPE(DrvPrinterEvent, PFN_DrvPrinterEvent);
ZV_CHECK_PROC_TYPE(DrvUpgradePrinter, PFN_DrvUpgradePrinter);
ZV_CHECK_PROC_TYPE(DrvDriverEvent, PFN_DrvDriverEvent);

// The check key of a model configuration file, for outside tools: 1 with
// the key in buffer (48 bytes), 0 for a file of 511 bytes or fewer.
ZV_EXPORT WORD GetCfgxKey(LPCSTR path, char* buffer, BOOL skipKey) {
    try {
        std::u16string wide;
        // A null path or a failed conversion answers 0 before the file is touched. The buffer is
        // not checked here; it is passed on as it came.
        if (path == nullptr || !DDI::AnsiToWide(path, wide)) return 0;
        return DDI::GetCfgxKeyOfFile(wide.c_str(), buffer, skipKey);
    } catch (...) {
        // An exception gives the same 0 as a file that is too short, so a caller cannot tell the
        // two apart.
        return 0;
    }
}

// The driver data interface (see ui/module/driverdata.h for the block).
ZV_EXPORT LONG ZVDD_GetCmdLevel(INT_PTR, DWORD id) { return DDI::CDriverDataImp::GetCmdLevel(id); }

ZV_EXPORT LONG ZVDD_GetDrivInfo(BYTE* block, BYTE* answer) {
    try {
        // A static call that needs no CDriverDataImp object. An exception becomes -7, the value
        // that GetRange, GetData and SetData below use for the same case.
        return DDI::CDriverDataImp::GetDrivInfo(block, answer);
    } catch (...) {
        return -7;
    }
}

// Answers 1 without looking at its three arguments. Nothing is written through them, so a caller
// must not expect a devmode back.
ZV_EXPORT LONG ZVDD_GetOrgDevMode(INT_PTR, INT_PTR, INT_PTR) { return 1; }

ZV_EXPORT LONG ZVDD_GetRange(BYTE* block, DWORD id, INT_PTR answer) {
    try {
        // The object is a temporary that lives for this one call, so its members carry nothing
        // over to the next call.
        return DDI::CDriverDataImp().GetRange(block, id, answer);
    } catch (...) {
        return -7;
    }
}

ZV_EXPORT LONG ZVDD_GetData(BYTE* block, DWORD id, INT_PTR answer) {
    try {
        // The answer travels as INT_PTR, which is wide enough for a pointer as well as for a plain
        // number in 32-bit and 64-bit builds.
        return DDI::CDriverDataImp().GetData(block, id, answer);
    } catch (...) {
        return -7;
    }
}

ZV_EXPORT LONG ZVDD_SetData(BYTE* block, DWORD id, INT_PTR value) {
    try {
        // Here the INT_PTR carries the value to set, not a place for an answer, although the
        // signature has the same shape as that of GetData.
        return DDI::CDriverDataImp().SetData(block, id, value);
    } catch (...) {
        return -7;
    }
}

// The stamp bitmap exports the display-list players bind by name: the
// stamp record drawn for one page (ui/stamp/stampexport.h) and freed again.
// The request is read and written as the bytes stampexport.h lays out.
ZV_EXPORT int32_t CreateStampBitmap(void** info, void** bits, const uint8_t* record, uint32_t recordSize,
                                  const uint8_t* fields, uint32_t fieldsSize, zvout::StampBitmapRequest* request,
                                  uint32_t requestSize) {
    try {
        StampExport::CDrawStampPage page;
        // Only the pointer type of the request changes, so whatever Draw writes lands directly in
        // the caller's structure. Each of the three inputs travels with its own size.
        return page.Draw(info, bits, record, recordSize, fields, fieldsSize, reinterpret_cast<BYTE*>(request),
                         requestSize);
    } catch (...) {
        // Draw may have stored a bitmap before it threw, so the pair is freed before 0 is
        // returned. The page object is already destroyed at this point; only the caller's two
        // pointers are left to work on.
        StampExport::FreeDib(info, bits);
        return 0;
    }
}

ZV_EXPORT int32_t DeleteStampBitmap(void** info, void** bits) {
    // The same function as in the failure path of CreateStampBitmap, so a bitmap is freed by the
    // module that made it, with the matching allocator. The answer is 1 in every case.
    StampExport::FreeDib(info, bits);
    return 1;
}
ZV_CHECK_PROC_TYPE(CreateStampBitmap, zvout::PFN_CreateStampBitmap);
ZV_CHECK_PROC_TYPE(DeleteStampBitmap, zvout::PFN_DeleteStampBitmap);

// The COM server of the PrintTicket provider.  The module may unload only
// while no server lock is held and none of its factories and providers lives.
ZV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    try {
        // COM callers understand only an HRESULT, and a C++ exception must not cross the
        // interface, so it becomes E_FAIL.
        return PTProvider::GetProviderClassObject(rclsid, riid, ppv);
    } catch (...) {
        return E_FAIL;
    }
}

// COM reads S_OK as leave to unload the module and S_FALSE as a refusal. An S_OK given too early
// would leave clients with pointers into unmapped code.
ZV_EXPORT HRESULT DllCanUnloadNow() { return PTProvider::CanUnloadNow(); }

// The spooler hook's and the renderer's entry points (ui/module/printexports.h).
ZV_EXPORT WORD ExecuteOstrel(HANDLE hPrinter, DWORD jobId) { return DDI::ExecuteOstrel(hPrinter, jobId); }
// The forwarders from here to the job arranger's add no handler of their own, so the functions
// they call have to keep their exceptions in.
ZV_EXPORT BOOL ZVGetDefaultProperty(HANDLE hPrinter, BYTE* block) { return DDI::ZVGetDefaultProperty(hPrinter, block); }
ZV_EXPORT int DispPasswordDialog(HANDLE hPrinter, void* block, HWND parent) {
    return DDI::DispPasswordDialog(hPrinter, block, parent);
}
// The renderer-side callers bind these three by name, so a renamed export breaks them at run time
// without a build error.
ZV_CHECK_PROC_TYPE(ExecuteOstrel, PFN_ExecuteOstrel);
ZV_CHECK_PROC_TYPE(ZVGetDefaultProperty, PFN_ZVGetDefaultProperty);
ZV_CHECK_PROC_TYPE(DispPasswordDialog, PFN_DispPasswordDialog);
// The password dialog has a second function type, declared with the job password block. The build
// stops here if the two ever differ, so a change to one has to be made to the other as well.
static_assert(std::is_same_v<PFN_DispPasswordDialog, zv::jpb::DispPasswordDialogFn>);

// The form-overlay product's entry points (ui/module/formexports.h).
ZV_EXPORT WORD ZVFormFitMagnification(const void* fit, const void* formSize, WORD mode) {
    // The exported signature uses untyped pointers, while the implementation reads bytes. No size
    // comes with either pointer, so the caller has to hand over complete records.
    return UIProc::FitMagnification(static_cast<const BYTE*>(fit), static_cast<const BYTE*>(formSize), mode);
}
ZV_EXPORT WORD ZVFormDrvSupportCapabilities(LPCSTR printerName, WORD request, WORD* out1, WORD* out2) {
    return DDI::FormDrvSupportCapabilities(printerName, request, out1, out2);
}
ZV_EXPORT WORD ZVFormPrinterSpec(LPCSTR printerName, WORD request, const void* unused, void* record) {
    // The argument named unused is still passed on. It has to keep its place, since the callers
    // push four arguments through PFN_ZVFormPrinterSpec.
    return DDI::FormPrinterSpec(printerName, request, unused, static_cast<BYTE*>(record));
}
// The request comes first and the printer name second, the reverse of the two exports above.
// Swapping them for symmetry would break callers that are already built.
ZV_EXPORT WORD ZVFormService(WORD request, LPCSTR printerName, char* text) {
    return DDI::FormService(request, printerName, text);
}
ZV_EXPORT WORD GetFormBase(HANDLE hPrinter, BYTE* buffer) { return DDI::GetFormBase(hPrinter, buffer); }
ZV_CHECK_PROC_TYPE(ZVFormFitMagnification, PFN_ZVFormFitMagnification);
ZV_CHECK_PROC_TYPE(ZVFormDrvSupportCapabilities, PFN_ZVFormDrvSupportCapabilities);
ZV_CHECK_PROC_TYPE(ZVFormPrinterSpec, PFN_ZVFormPrinterSpec);
ZV_CHECK_PROC_TYPE(ZVFormService, PFN_ZVFormService);
ZV_CHECK_PROC_TYPE(GetFormBase, PFN_GetFormBase);

// The job arranger's entry points (ui/module/arrangerexports.h).  One exit
// function closes either kind of handle, under both names.
ZV_EXPORT void* ZVMIResourceInit(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR dataFile) {
    // The handle returned here is what the ZVMIGet functions below take, and it has to be closed
    // in the end through one of the two exit names.
    return DDI::ZVMIResourceInit(printerName, driverName, dataFile);
}
ZV_EXPORT const void* ZVMIGetDlgTemplate(void* handle, UINT id) { return DDI::ZVMIGetDlgTemplate(handle, id); }
ZV_EXPORT LPCWSTR ZVMIGetString(void* handle, UINT id) { return DDI::ZVMIGetString(handle, id); }
ZV_EXPORT LPCWSTR ZVMIGetDynamicData(void* handle, UINT id) { return DDI::ZVMIGetDynamicData(handle, id); }
ZV_EXPORT LPCWSTR ZVMIGetHelpPath(void* handle) { return DDI::ZVMIGetHelpPath(handle); }
ZV_EXPORT void ZVMIResourceExit(void* handle) { DDI::ZVMIResourceExit(handle); }
// Forwards to the same function as ZVMIResourceExit. Calling both names for one handle would
// therefore close it twice.
ZV_EXPORT void ExternalDlgExit(void* handle) { DDI::ZVMIResourceExit(handle); }
ZV_EXPORT void* ExternalDlgInit(LPCWSTR printerName, HANDLE printer, const void* devmode, BOOL inspection) {
    // The interface passes the devmode untyped; the cast restores the type and keeps it const, so
    // the caller's input is not meant to be changed.
    return DDI::ExternalDlgInit(printerName, printer, static_cast<const DEVMODEW*>(devmode), inspection);
}
ZV_EXPORT int ExternalDlgShow(void* handle, HWND parent, int templateId) {
    // Works on a handle from ExternalDlgInit, so the order of calls is init, show, get the
    // devmode, exit.
    return DDI::ExternalDlgShow(handle, parent, templateId);
}
// No size is passed with the devmode, so the caller has to know the room needed beforehand. A
// plain sizeof(DEVMODEW) does not cover a driver's private data, since dmDriverExtra bytes follow
// the dmSize public ones.
ZV_EXPORT int ExternalDlgGetDevmode(void* handle, void* devmode) { return DDI::ExternalDlgGetDevmode(handle, devmode); }
ZV_EXPORT BOOL ValidateZVMIPrint(HANDLE printer, const void* devmodeIn, void* devmodeOut, int callType) {
    // Input and output are separate pointers: the first is read as a const DEVMODEW, the second
    // stays untyped.
    return DDI::ValidateZVMIPrint(printer, static_cast<const DEVMODEW*>(devmodeIn), devmodeOut, callType);
}
ZV_CHECK_PROC_TYPE(ZVMIResourceInit, zv::arr::ui::ZVMIResourceInitFn);
ZV_CHECK_PROC_TYPE(ZVMIResourceExit, zv::arr::ui::ZVMIResourceExitFn);
ZV_CHECK_PROC_TYPE(ZVMIGetString, zv::arr::ui::ZVMIGetStringFn);
ZV_CHECK_PROC_TYPE(ZVMIGetDlgTemplate, zv::arr::ui::ZVMIGetDlgTemplateFn);
ZV_CHECK_PROC_TYPE(ZVMIGetDynamicData, zv::arr::ui::ZVMIGetDynamicDataFn);
ZV_CHECK_PROC_TYPE(ZVMIGetHelpPath, zv::arr::ui::ZVMIGetHelpPathFn);
ZV_CHECK_PROC_TYPE(ValidateZVMIPrint, zv::arr::ui::ValidateZVMIPrintFn);
ZV_CHECK_PROC_TYPE(ExternalDlgInit, zv::arr::ui::ExternalDlgInitFn);
ZV_CHECK_PROC_TYPE(ExternalDlgShow, zv::arr::ui::ExternalDlgShowFn);
ZV_CHECK_PROC_TYPE(ExternalDlgGetDevmode, zv::arr::ui::ExternalDlgGetDevmodeFn);
ZV_CHECK_PROC_TYPE(ExternalDlgExit, zv::arr::ui::ExternalDlgExitFn);
ZV_CHECK_PROC_TYPE(DrvDeviceCapabilities, PFN_DrvDeviceCapabilities);

// The tool exports: the UI resource export tools.
ZV_EXPORT int CreateXMLFromUIResourceModule(const char* moduleFile, const char* folder) {
    try {
        // The tool sees an exception only as 0, without any detail.
        return DDI::CreateXMLFromUIResourceModule(moduleFile, folder);
    } catch (...) {
        return 0;
    }
}
ZV_CHECK_PROC_TYPE(CreateXMLFromUIResourceModule, zv::uitool::CreateXMLFromUIResourceModuleFn);

ZV_EXPORT int ConvertXML2CSV(const char* templatePath) {
    try {
        return DDI::ConvertXML2CSV(templatePath);
    } catch (...) {
        return 0;
    }
}
ZV_CHECK_PROC_TYPE(ConvertXML2CSV, zv::uitool::ConvertXML2CSVFn);

// The tool exports: the stand-alone sheet and the previews.
ZV_EXPORT int ShowUIfromCFGX(HWND parent, const WCHAR* printerName) {
    try {
        return DDI::ShowUIfromCFGX(parent, printerName);
    } catch (...) {
        // An exception answers -11 here, while the other tool exports answer 0, so a caller has to
        // test this result differently.
        return -11;
    }
}
ZV_CHECK_PROC_TYPE(ShowUIfromCFGX, zv::uitool::ShowUIfromCFGXFn);

ZV_EXPORT int PreviewUI(const char* templatePath, LANGID language) {
    try {
        return DDI::PreviewUI(templatePath, language);
    } catch (...) {
        return 0;
    }
}
ZV_CHECK_PROC_TYPE(PreviewUI, zv::uitool::PreviewUIFn);

ZV_EXPORT int PreviewDialog(const char* templatePath, LANGID language, DWORD dialogId) {
    try {
        return DDI::PreviewDialog(templatePath, language, dialogId);
    } catch (...) {
        return 0;
    }
}
ZV_CHECK_PROC_TYPE(PreviewDialog, zv::uitool::PreviewDialogFn);

// The tool exports: the text-fit check.
ZV_EXPORT int AutoCheckString(const char* templatePath, int showPreviews, LANGID language) {
    try {
        // The argument order differs from that of the previews: the language comes last here,
        // behind the preview switch. Both are integers, so a mix-up would compile.
        return DDI::AutoCheckString(templatePath, showPreviews, language);
    } catch (...) {
        return 0;
    }
}
ZV_CHECK_PROC_TYPE(AutoCheckString, zv::uitool::AutoCheckStringFn);

// The exports by ordinal; ended by ordinal 0.  The printer interface is
// bound by name only.
ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {37, reinterpret_cast<void*>(&ZVDD_GetCmdLevel)},
    {38, reinterpret_cast<void*>(&ZVDD_GetData)},
    {39, reinterpret_cast<void*>(&ZVDD_GetDrivInfo)},
    {40, reinterpret_cast<void*>(&ZVDD_GetOrgDevMode)},
    {41, reinterpret_cast<void*>(&ZVDD_GetRange)},
    {42, reinterpret_cast<void*>(&ZVDD_SetData)},
    {0, nullptr},
};
