// The overlay-form services.
#include "ui/framework/formservices.h"

#include <atomic>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driverdata_items.h"

namespace UIProc {

namespace {

std::atomic<FormRequestBuilder> g_builder{nullptr};

// The colour kind of the request's first word and of the search.
WORD ColourKind(CUIProcMgr& manager) {
    return (manager.LogPrinter().wCapabilities2 & 0x20) != 0 ? 2 : 1;
}

}  // namespace

void SetFormRequestBuilder(FormRequestBuilder builder) { g_builder.store(builder); }

int BuildFormRequest(UICore::IUICore* core, BYTE* request) {
    if (core == nullptr || request == nullptr) return 0;
    FormRequestBuilder builder = g_builder.load();
    return builder != nullptr ? builder(core, request) : ZVDI::BuildOverlayRequest(core, request);
}

LONG SetFormConfirm(CUIProcMgr* manager, HWND parent) {
    if (manager == nullptr || manager->FormLibrary() == nullptr || manager->FormLibrary()->setFormConfirm == nullptr)
        return 0;
    UICore::IUICore* core = manager->Core();
    const PRINTER_INFO_2W* printer = manager->PrinterInfo();
    std::u16string name = manager->PrinterName();
    if (printer != nullptr) name = printer->pPrinterName != nullptr ? printer->pPrinterName : u"";
    const std::string ansi = zv::U16ToMb(name);
    if (core == nullptr || ansi.empty()) return 0;
    DWORD form = 0, source = 0;
    core->GetCurrentItemId(230, &form);
    core->GetCurrentItemId(822, &source);
    std::vector<BYTE> request(kFormRequestBytes, 0);
    if (!BuildFormRequest(core, request.data())) return 0;
    CFormDll& library = *manager->FormLibrary();
    try {
        return library.setFormConfirm(parent, request.data(), ansi.c_str(), library.ZvuiPath().c_str(), LONG(form),
                                      WORD(source));
    } catch (...) {
        return 0;  // what the library throws is a refusal
    }
}

int SearchForm(CUIProcMgr* manager) {
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    UICore::IUICore* core = manager->Core();
    DWORD item = 0;
    if (core->GetCurrentItemId(511, &item) && item == 2) return core->SelectItemById(561, 2, 1, 0);
    CFormDll* library = manager->FormLibrary();
    if (library == nullptr || library->searchForm == nullptr) return 0;
    std::vector<BYTE> request(kFormRequestBytes, 0);
    if (!BuildFormRequest(core, request.data())) return 0;
    DWORD form = 0;
    if (!core->GetCurrentItemId(230, &form)) return 0;
    const WORD kind = ColourKind(*manager);
    WORD answer = 0, work = 0;
    BOOL found = FALSE;
    try {
        found = library->searchForm(request.data(), kind, 3, kind == 2 ? 0x4001 : 0, LONG(form), &answer, &work);
    } catch (...) {
        found = FALSE;
    }
    const DWORD select = found == 0 || answer == 0 || answer == 0xFFFF ? 2 : 1;
    return core->SelectItemById(561, select, 1, 0);
}

}  // namespace UIProc
