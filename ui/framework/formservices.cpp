// The overlay-form services.
#include "ui/framework/formservices.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driverdata_items.h"

namespace UIProc {

namespace {

// The builder and its release, installed together.
struct Builder {
    FormRequestBuilder build = nullptr;
    FormRequestRelease release = nullptr;
};
// Points into g_installed. While it is null, requests come from ZVDI::BuildOverlayRequest and
// ReleaseFormRequest does nothing.
std::atomic<Builder*> g_builder{nullptr};
Builder g_installed[2];  // swapped, so a reader never sees a half-written pair
std::atomic<int> g_next{0};

// A built request, released on every path.
class CRequest {
public:
    // The buffer's initialiser runs before this body, so the 88 zero bytes are there even when
    // MakeFormRequest returns early without touching them.
    explicit CRequest(CUIProcMgr* manager) { ok_ = MakeFormRequest(manager, bytes_.data()) != 0; }
    ~CRequest() { ReleaseFormRequest(bytes_.data()); }
    // A copy would hold the same block pointers and release them a second time.
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;
    bool ok() const { return ok_; }
    BYTE* data() { return bytes_.data(); }

private:
    std::vector<BYTE> bytes_ = std::vector<BYTE>(kFormRequestBytes, 0);
    bool ok_ = false;
};

// The colour kind of the request's first word and of the search.
WORD ColourKind(CUIProcMgr& manager) {
    return (manager.LogPrinter().wCapabilities2 & 0x20) != 0 ? 2 : 1;
}

}  // namespace

void SetFormRequestBuilder(FormRequestBuilder builder, FormRequestRelease release) {
    if (builder == nullptr) {
        g_builder.store(nullptr);
        return;
    }
    Builder& slot = g_installed[g_next.fetch_add(1) & 1];
    slot.build = builder;
    slot.release = release;
    // The pointer is published last, after both fields of the slot are set.
    g_builder.store(&slot);
}

int MakeFormRequest(CUIProcMgr* manager, BYTE* request) {
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    if (core == nullptr || request == nullptr) return 0;
    std::memset(request, 0, kFormRequestBytes);
    // Stays 0 when 800 has no current item, which gives 2 below.
    DWORD orientation = 0;
    core->GetCurrentItemId(800, &orientation);
    request[0] = orientation == 1 ? 1 : 2;
    const Builder* builder = g_builder.load();
    return builder != nullptr ? builder->build(request, manager) : ZVDI::BuildOverlayRequest(core, request);
}

void ReleaseFormRequest(BYTE* request) {
    const Builder* builder = g_builder.load();
    if (request != nullptr && builder != nullptr && builder->release != nullptr) builder->release(request);
}

LONG SetFormConfirm(CUIProcMgr* manager, HWND parent) {
    if (manager == nullptr || manager->FormLibrary() == nullptr || manager->FormLibrary()->setFormConfirm == nullptr)
        return 0;
    UICore::IUICore* core = manager->Core();
    const PRINTER_INFO_2W* printer = manager->PrinterInfo();
    std::u16string name = manager->PrinterName();
    // The printer info wins over the manager's name even when its own name is null; the name is
    // then empty and the call ends in 0.
    if (printer != nullptr) name = printer->pPrinterName != nullptr ? printer->pPrinterName : u"";
    const std::string ansi = zv::U16ToMb(name);
    if (core == nullptr || ansi.empty()) return 0;
    // A missing 230 or 822 is passed on as 0 here, whereas SearchForm gives up without 230.
    DWORD form = 0, source = 0;
    core->GetCurrentItemId(230, &form);
    core->GetCurrentItemId(822, &source);
    // Lives until the function returns, so the blocks are released after the library's call, also
    // when that call throws.
    CRequest request(manager);
    if (!request.ok()) return 0;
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
    // Decided before the library is looked at, so this case works without one.
    if (core->GetCurrentItemId(511, &item) && item == 2) return core->SelectItemById(561, 2, 1, 0);
    CFormDll* library = manager->FormLibrary();
    if (library == nullptr || library->searchForm == nullptr) return 0;
    CRequest request(manager);
    if (!request.ok()) return 0;
    DWORD form = 0;
    if (!core->GetCurrentItemId(230, &form)) return 0;
    const WORD kind = ColourKind(*manager);
    // Starting at 0 means that a library which leaves the answer unwritten counts as not finding
    // the form.
    WORD answer = 0, work = 0;
    BOOL found = FALSE;
    try {
        found = library->searchForm(request.data(), kind, 3, kind == 2 ? 0x4001 : 0, LONG(form), &answer, &work);
    } catch (...) {
        // A throw still leads to a selection of item 2, unlike a missing library or request, which
        // leaves 561 untouched.
        found = FALSE;
    }
    // A successful call with answer 5 selects 1; with answer 0xFFFF, or when the call fails, it
    // selects 2.
    const DWORD select = found == 0 || answer == 0 || answer == 0xFFFF ? 2 : 1;
    return core->SelectItemById(561, select, 1, 0);
}

}  // namespace UIProc
