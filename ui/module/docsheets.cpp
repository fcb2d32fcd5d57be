/*
 * Answers the requests of the Windows property-sheet host and of plain document-property calls for
 * the printer's 7,000-byte DEVMODE. Without a sheet, SimpleDocumentProperties copies the spooler's
 * stored DEVMODE or builds one through a data manager. With a sheet, Init creates a process
 * manager, parks its address in info->UserData and adds the pages; SetResult turns the manager's
 * UI core into the caller's output, and Destroy frees the pages and then the manager. Init must
 * therefore come first, and UserData is the state these three share. The routines outside the
 * class take a manager or sheet information and keep no state of their own.
 */
#include "ui/module/docsheets.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/audf.h"
#include "platform/base/endian.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/installservices.h"
#include "ui/framework/pages.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/pageddi.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {

constexpr DWORD kDriverDevmodeSize = static_cast<DWORD>(DriverDevmode::kSize);
// The dmFields bit that declares dmICMMethod to be set; SimpleDocumentProperties clears it.
constexpr DWORD kDmIcmMethod = 0x00800000;
constexpr DWORD kIcmMethodNone = 1;

// The first GetPrinterW call has no buffer and serves to learn the size; sizes of 0 or above
// 16,777,216 bytes are refused before anything is allocated. An empty vector means failure. The
// structure's strings and DEVMODE are pointers into this same buffer, so a caller must keep the
// vector alive while it reads them.
std::vector<BYTE> PrinterInfo2(HANDLE printer) {
    DWORD need = 0;
    GetPrinterW(printer, 2, nullptr, 0, &need);
    if (need == 0 || need > (1u << 24)) return {};
    std::vector<BYTE> buf(need);
    if (!GetPrinterW(printer, 2, buf.data(), need, &need)) return {};
    return buf;
}

// The printer's stored DEVMODE when it is the driver's own: a copy.
bool SpoolerDevmode(HANDLE printer, std::vector<BYTE>* out) {
    const std::vector<BYTE> info = PrinterInfo2(printer);
    if (info.empty()) return false;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (p->pDevMode == nullptr || !IsValidDEVMODE(p->pDevMode)) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(p->pDevMode);
    // IsValidDEVMODE vouches for the 7,000 bytes; they must also lie in the
    // information the spooler gave.
    if (bytes < info.data() || bytes + kDriverDevmodeSize > info.data() + info.size()) return false;
    // The source lies in info, which is freed on return, so the bytes have to be copied out.
    out->assign(bytes, bytes + kDriverDevmodeSize);
    return true;
}

// An output flag without a buffer, or a buffer without a flag, counts as no output. The buffer's
// size is not looked at here: both callers compare cbOut with the DEVMODE size themselves.
bool WantsOutput(const DOCUMENTPROPERTYHEADER* header) {
    return (header->fMode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0 && header->pdmOut != nullptr;
}

// The format must hold exactly one int conversion; text beyond 95 characters is cut.
void Trace(const char* format, DWORD mode) {
    char line[96];
    std::snprintf(line, sizeof line, format, int(mode));
    WriteTraceLog(line, nullptr);
}

}  // namespace

// ---- shared routines ---------------------------------------------------------------

bool AllPagesApplied(UIProc::CUIProcMgr* manager) {
    // A missing list counts as applied, and entries that are not pages are skipped. A single page
    // that has not applied makes the answer false, and SetResult then leaves the caller's DEVMODE
    // untouched.
    std::vector<UIProc::IPsDlgObj*>* list = manager->GetWindowList();
    if (list == nullptr) return true;
    for (UIProc::IPsDlgObj* entry : *list) {
        // A page never shown keeps the flag it was made with.
        auto* page = dynamic_cast<UIProc::CPsDlgObj*>(entry);
        if (page != nullptr && page->IsPage() != 0 && page->Applied() == 0) return false;
    }
    return true;
}


// Null means the page is not in the sheet, whether it is hidden for this manager, refused by the
// sheet or failed with an exception. Init just goes on with the next page, so one failing page
// does not end the sheet.
HPROPSHEETPAGE AddSheetPage(PageKind kind, WORD templateId, UIProc::CUIProcMgr* manager, PROPSHEETUI_INFO* info,
                            bool makeStartPage) {
    if (manager != nullptr && !manager->PageData().IsVisible(templateId, 0)) return nullptr;
    if (info == nullptr) return nullptr;
    UIProc::CPsDlgObj* page = nullptr;
    try {
        switch (kind) {
        case PageKind::Plain:
            page = new UIProc::CPsDlgObj(manager, info->pfnComPropSheet, info->hComPropSheet, templateId);
            break;
        case PageKind::Normal:
            page = new UIProc::CNormalPs(manager, info->pfnComPropSheet, info->hComPropSheet, templateId);
            break;
        case PageKind::Base:
            page = new UIProc::CBasePs(manager, info->pfnComPropSheet, info->hComPropSheet, templateId);
            break;
        case PageKind::Layout:
            page = new UIProc::CLayoutPs(manager, info->pfnComPropSheet, info->hComPropSheet, templateId);
            break;
        case PageKind::Favorite:
            page = new UIProc::CFavoritePs(manager, info->pfnComPropSheet, info->hComPropSheet, templateId);
            break;
        }
        HPROPSHEETPAGE handle = page->CreatePage();
        if (handle == nullptr) {
            // The sheet did not take it: the object goes with its entry.
            delete page;
            return nullptr;
        }
        // The start page can be named only by its handle, so this has to follow CreatePage.
        if (makeStartPage && info->pfnComPropSheet != nullptr)
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(handle), 0);
        return handle;
    } catch (...) {
        delete page;
        return nullptr;
    }
}

// The title is stored as a pointer, not copied, so the caller's string must outlive the header's
// use. PSUIHDRF_PROPTITLE lets the host add its own "Properties" wording to it.
LONG FillInfoHeader(PROPSHEETUI_INFO* info, LPWSTR title, LPARAM infoHeader) {
    auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(infoHeader);
    if (info == nullptr || header == nullptr) return -1;
    header->Flags = PSUIHDRF_PROPTITLE;
    header->pTitle = title;
    header->hInst = reinterpret_cast<HINSTANCE>(ModuleInstance());
    header->IconID = 0;
    return 1;
}

void DestroyListedPages(UIProc::CUIProcMgr* manager) {
    // Pages whose window was made deleted themselves with it; the others
    // (never shown) are still listed.
    for (;;) {
        // The list is fetched afresh in each round because deleting a page may change it.
        std::vector<UIProc::IPsDlgObj*>* list = manager->GetWindowList();
        if (list == nullptr || list->empty()) break;
        UIProc::IPsDlgObj* first = list->front();
        const size_t before = list->size();
        delete dynamic_cast<UIProc::CPsDlgObj*>(first);
        // When the deletion did not shorten the list, the front entry is taken out by hand;
        // otherwise the loop would meet the same pointer again and not end.
        if (list->size() == before) list->erase(list->begin());
    }
}

LONG DestroySheet(PROPSHEETUI_INFO* info) {
    if (info == nullptr || info->UserData == 0) return -1;
    auto* manager = reinterpret_cast<UIProc::CUIProcMgr*>(info->UserData);
    // The pages go first, since the list that names them is reached through the manager.
    DestroyListedPages(manager);
    delete manager;
    // With UserData at 0 a second Destroy answers -1 instead of deleting the manager again.
    info->UserData = 0;
    return 1;
}

// True only for a readable REG_DWORD of 4 bytes that is not 0. A missing key, a missing value or
// another type all read as false, which makes page 1000 the start page in Init.
bool ReadShowFirst(UIProc::CUIProcMgr* manager) {
    std::u16string path;
    if (!UIProc::GetFavoriteDataKey(manager, &path)) return false;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return false;
    DWORD value = 0, type = 0, size = sizeof value;
    const bool read = ZVAUDFQueryValueEx(key, UIProc::kShowFirstValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size) == 0;
    ZVAUDFCloseKey(key);
    return read && type == REG_DWORD && size == sizeof value && value != 0;
}

// Works as far as it can and reports nothing: when the printer information, the driver information
// or the model name is missing, no flag is written. p and d point into the two buffers, which must
// both live until the flag is written.
void MarkConfigurationUpdate(HANDLE printer, int kind) {
    const std::vector<BYTE> info = PrinterInfo2(printer);
    if (info.empty()) return;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    DWORD need = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
    if (need == 0 || need > (1u << 24)) return;
    std::vector<BYTE> driver(need);
    if (!GetPrinterDriverW(printer, nullptr, 2, driver.data(), need, &need)) return;
    const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
    if (p->pPrinterName == nullptr || d->pDataFile == nullptr) return;
    const std::u16string model = DriverNameForInstall(p->pPrinterName, d->pDataFile);
    if (model.empty()) return;
    CIFAUDF().WriteConfigUpdateFlag(p->pPrinterName, model.c_str(), kind);
}

// ---- the document sheet ---------------------------------------------------------------

LONG CZVPageDrvDocumentPropertySheetsImp::SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
    if (header == nullptr) return -1;
    Trace("DrvDocumentPropertySheets::SimpleDocumentProperties:%d", header->fMode);
    // Kept because the next line overwrites cbOut with the size needed. A caller with
    // DM_OUT_BUFFER and cbOut 220 gets cbOut 7000 and the answer 7000, and its buffer stays as it
    // was.
    const DWORD callerSize = header->cbOut;
    header->cbOut = kDriverDevmodeSize;
    if (header->fMode == 0 || header->pdmOut == nullptr) return LONG(kDriverDevmodeSize);
    const bool output = WantsOutput(header);
    // A buffer the caller sized below the DEVMODE takes nothing.
    if (output && callerSize < kDriverDevmodeSize) return LONG(kDriverDevmodeSize);
    // Without an input DEVMODE the stored one is enough, which spares setting up a data manager.
    // If the spooler has none of the driver's own, control falls through and one is built from a
    // null input.
    if ((header->fMode & DM_IN_BUFFER) == 0) {
        std::vector<BYTE> stored;
        if (SpoolerDevmode(header->hPrinter, &stored)) {
            auto* dm = reinterpret_cast<DEVMODEW*>(stored.data());
            // The copy goes out with no ICM method and with the field marked as not set; the
            // spooler's stored DEVMODE is not changed.
            dm->dmICMMethod = kIcmMethodNone;
            dm->dmFields &= ~kDmIcmMethod;
            if (output) std::memcpy(header->pdmOut, stored.data(), kDriverDevmodeSize);
            return 1;
        }
    }
    UIProc::CDataMgr data;
    const DEVMODEW* in = (header->fMode & DM_IN_BUFFER) != 0 ? header->pdmIn : nullptr;
    if (!data.Initialize(header->hPrinter, in, 23, 0) || data.Core() == nullptr) return -1;
    // Converted into a local buffer first, so a failed conversion leaves the caller's buffer
    // untouched. A call without an output flag still runs the conversion and answers 1.
    std::vector<BYTE> made(kDriverDevmodeSize, 0);
    if (!data.DevmodeConverter().GetDEVMODE(made.data(), data.Core(), 0)) return -1;
    if (output) std::memcpy(header->pdmOut, made.data(), kDriverDevmodeSize);
    return 1;
}

LONG CZVPageDrvDocumentPropertySheetsImp::Init(PROPSHEETUI_INFO* info, LPARAM init) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(init);
    if (info == nullptr || header == nullptr) return -1;
    Trace("DrvDocumentPropertySheets::Init:%d", header->fMode);
    UIProc::CUIProcMgr* manager = nullptr;
    try {
        manager = new UIProc::CUIProcMgr(header->pszPrinterName, header->hPrinter, 0, 0);
        // show may point into this buffer, so it is declared outside the branch to last through
        // manager->Initialize.
        std::vector<BYTE> stored;
        const DEVMODEW* show = nullptr;
        if ((header->fMode & DM_IN_BUFFER) != 0) {
            show = header->pdmIn;
        } else if (SpoolerDevmode(header->hPrinter, &stored)) {
            WriteTraceLog("DrvDocumentPropertySheets::Use Spooler Devmode", nullptr);
            show = reinterpret_cast<const DEVMODEW*>(stored.data());
        }
        if (!manager->Initialize(show, 0, nullptr, nullptr, 0, 0)) {
            delete manager;
            info->UserData = 0;
            return -1;
        }
        // From here the sheet's later calls find the manager through UserData, and DestroySheet
        // deletes it. The failure paths delete it at once and set UserData to 0, so that Destroy
        // has nothing left to free.
        info->UserData = reinterpret_cast<ULONG_PTR>(manager);
        info->Result = 0;
        const bool showFirst = ReadShowFirst(manager);
        struct Row {
            WORD id;
            PageKind kind;
            int start;  // 1 when SHOWFIRST is set, 0 when not, -1 never
        };
        const Row rows[] = {{1008, PageKind::Favorite, 1},
                            {1000, PageKind::Base, 0},
                            {1001, PageKind::Layout, -1},
                            {1003, PageKind::Normal, -1},
                            {1004, PageKind::Normal, -1}};
        bool any = false;
        for (const Row& r : rows) {
            if (!HasDialogTemplate(manager, r.id)) continue;
            // With SHOWFIRST set, 1008 gives (1 == 1) == true and starts, while 1000 gives (0 ==
            // 1) == true, which is false. With it clear the two swap. The test for r.start >= 0 is
            // needed because -1 would otherwise match in the clear case too.
            const bool start = r.start >= 0 && (r.start == 1) == showFirst;
            if (AddSheetPage(r.kind, r.id, manager, info, start) != nullptr) any = true;
        }
        // Page 1006 stands in when none of the five could be added, so the sheet is not left
        // empty.
        if (!any) AddSheetPage(PageKind::Plain, 1006, manager, info, false);
        return 1;
    } catch (...) {
        delete manager;
        info->UserData = 0;
        return -1;
    }
}

LONG CZVPageDrvDocumentPropertySheetsImp::GetInfoHeader(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) {
    WriteTraceLog("DrvDocumentPropertySheets::GetInfoHeader", nullptr);
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(init);
    if (header == nullptr) return -1;
    return FillInfoHeader(info, header->pszPrinterName, param);
}

LONG CZVPageDrvDocumentPropertySheetsImp::SetResult(PROPSHEETUI_INFO* info, LPARAM init, LPARAM param) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(init);
    auto* result = reinterpret_cast<SETRESULT_INFO*>(param);
    if (info == nullptr || header == nullptr || result == nullptr) return -1;
    WriteTraceLog("DrvDocumentPropertySheets::SetResult", nullptr);
    // The host passes this value on to whoever opened the sheet; it is set even if the DEVMODE
    // below cannot be made.
    info->Result = ULONG_PTR(result->Result);
    auto* manager = reinterpret_cast<UIProc::CUIProcMgr*>(info->UserData);
    LONG answer = 1;
    if (manager != nullptr && AllPagesApplied(manager) && WantsOutput(header)) {
        if (manager->Core() == nullptr) return -1;
        // Stands before GetDEVMODE because both work on the same UI core.
        StoreTonerInterval(manager, manager->Core());
        std::vector<BYTE> made(kDriverDevmodeSize, 0);
        if (header->cbOut < kDriverDevmodeSize || !manager->DevmodeConverter().GetDEVMODE(made.data(), manager->Core(), 0)) {
            answer = -1;
        } else {
            // The flags are cleared in the local buffer before the copy, so the caller's DEVMODE
            // does not receive them. SimpleDocumentProperties hands out its DEVMODE without this
            // step.
            const DWORD flags = zv::le::get32(made.data(), DriverDevmode::kJobFlags) & ~DriverDevmode::kHandedOutClearedJobFlags;
            zv::le::put32(made.data(), DriverDevmode::kJobFlags, flags);
            std::memcpy(header->pdmOut, made.data(), kDriverDevmodeSize);
        }
    }
    MarkConfigurationUpdate(header->hPrinter, kConfigFlagDocumentSettings);
    return answer;
}

LONG CZVPageDrvDocumentPropertySheetsImp::Destroy(PROPSHEETUI_INFO* info, LPARAM, LPARAM) {
    WriteTraceLog("DrvDocumentPropertySheets::Destroy", nullptr);
    return DestroySheet(info);
}

// No icon is supplied for the sheet; -1 tells the host that the request was not served.
LONG CZVPageDrvDocumentPropertySheetsImp::GetIcon(PROPSHEETUI_INFO*, LPARAM, LPARAM) {
    WriteTraceLog("DrvDocumentPropertySheets::GetIcon", nullptr);
    return -1;
}

}  // namespace DDI
