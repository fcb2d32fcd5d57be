/*
 * Serves the printer property sheet one reason at a time. Init builds a CUIProcMgr from the
 * DEVICEPROPERTYHEADER behind lParamInit, adds the pages and parks the manager in info->UserData,
 * where SetResult finds it again; the object itself holds nothing between calls. SetResult turns
 * the manager's UI core into the device property record and stores it on the printer, but only
 * once all pages have applied. Init therefore has to succeed before there is anything to store.
 */
#include "ui/module/devsheets.h"

#include <vector>

#include "platform/spool/spool.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/framework/installservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/docsheets.h"

namespace DDI {


LONG CZVPageDrvDevicePropertySheetsImp::Init(PROPSHEETUI_INFO* info, LPARAM init) {
    WriteTraceLog("DrvDevicePropertySheets::Init", nullptr);
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(init);
    if (info == nullptr || header == nullptr) return -1;
    UIProc::CUIProcMgr* manager = nullptr;
    try {
        // DPS_NOPERMISSION in the header becomes permission 0, its absence 1; the manager gets the
        // value at construction, before any page exists.
        const DWORD permission = (header->Flags & DPS_NOPERMISSION) != 0 ? 0 : 1;
        manager = new UIProc::CUIProcMgr(header->pszPrinterName, header->hPrinter, permission, 1);
        if (!manager->Initialize(nullptr, 0, nullptr, nullptr, 0, 0)) {
            delete manager;
            // SetResult tests UserData for null, so a deleted manager must not stay behind in it.
            info->UserData = 0;
            return -1;
        }
        info->UserData = reinterpret_cast<ULONG_PTR>(manager);
        info->Result = 0;
        bool any = false;
        for (WORD id : {WORD(1101), WORD(1103)})
            if (HasDialogTemplate(manager, id) && AddSheetPage(PageKind::Normal, id, manager, info, false) != nullptr)
                any = true;
        // Plain page 1007 stands in when neither 1101 nor 1103 has a template or could be added,
        // so the sheet does not come up without a page.
        if (!any) AddSheetPage(PageKind::Plain, 1007, manager, info, false);
        return 1;
    } catch (...) {
        // The pointer is declared outside the try so that this handler can free it; it is still
        // null when the constructor threw, and deleting null does nothing.
        delete manager;
        info->UserData = 0;
        return -1;
    }
}

LONG CZVPageDrvDevicePropertySheetsImp::GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) {
    WriteTraceLog("DrvDevicePropertySheets::GetInfoHeader", nullptr);
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(init);
    if (header == nullptr) return -1;
    return FillInfoHeader(info, header->pszPrinterName, param);
}

LONG CZVPageDrvDevicePropertySheetsImp::SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) {
    WriteTraceLog("DrvDevicePropertySheets::SetResult", nullptr);
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(init);
    auto* result = reinterpret_cast<SETRESULT_INFO*>(param);
    if (info == nullptr || header == nullptr || result == nullptr) return -1;
    info->Result = ULONG_PTR(result->Result);
    auto* manager = reinterpret_cast<UIProc::CUIProcMgr*>(info->UserData);
    LONG answer = 1;
    if (manager != nullptr && AllPagesApplied(manager)) {
        UICore::IUICore* core = manager->Core();
        if (core == nullptr) return -1;
        std::vector<BYTE> record(kDevicePropertySize, 0);
        // The short circuit keeps a record that failed to convert from being written over the
        // stored one. A failure only sets the answer to -1; the steps below still run.
        if (!manager->PropertyConverter().GetDeviceProperty(record.data(), core, 0) ||
            SetDeviceProperty(header->hPrinter, record.data(), kDevicePropertySize) != ERROR_SUCCESS)
            answer = -1;
        const PRINTER_INFO_2W* printer = manager->PrinterInfo();
        const DRIVER_INFO_2W* driver = manager->DriverInfo();
        DWORD language = 0;
        std::u16string model;
        // The language is recorded only when both information records, the current item and the
        // model name are all available; otherwise this step is skipped without changing the
        // answer.
        if (printer != nullptr && driver != nullptr && core->GetCurrentItemId(251, &language) &&
            UIProc::GetDriverNameForInstall(manager, &model))
            CIFAUDF().WriteUserLangID(model.c_str(), printer->pPrinterName, language);
        // The directory service is told of the change (its answer is not
        // the sheet's business).
        PRINTER_INFO_7W update{};
        update.dwAction = DSPRINT_UPDATE;
        SetPrinterW(header->hPrinter, 7, reinterpret_cast<LPBYTE>(&update), 0);
    }
    MarkConfigurationUpdate(header->hPrinter, kConfigFlagPrinterSettings);
    return answer;
}

LONG CZVPageDrvDevicePropertySheetsImp::Destroy(PROPSHEETUI_INFO* info, LPARAM, LPARAM) {
    WriteTraceLog("DrvDevicePropertySheets::Destroy", nullptr);
    return DestroySheet(info);
}

LONG CZVPageDrvDevicePropertySheetsImp::GetIcon(PROPSHEETUI_INFO*, LPARAM, LPARAM) {
    WriteTraceLog("DrvDevicePropertySheets::GetIcon", nullptr);
    return -1;
}

}  // namespace DDI
