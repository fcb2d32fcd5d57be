// PTProvider::CPTDataManagerPage.
#include "ui/printticket/ptdatamgr.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/base/memory.h"
#include "platform/spool/spool.h"
#include "ui/ddi/devcaps.h"
#include "ui/settings/driver_devmode.h"

namespace PTProvider {

namespace {
// The standard DEVMODE fields up to and including dmDriverExtra.
constexpr size_t kDataMgrDeclaredSizeEnd = DriverDevmode::kDmDriverExtra + 2;
}  // namespace

// Members would otherwise be destroyed in reverse order of declaration, the handler first. The
// explicit resets let the binding go before it.
CPTDataManagerPage::~CPTDataManagerPage() {
    binding_.reset();
    handler_.reset();
}

int CPTDataManagerPage::Initialize(HANDLE printer, const Document* ticket, DWORD size, const BYTE* devmode,
                                   const NamespaceEntry* table, int count) {
    // A DEVMODE of another size is refused before anything reads it.
    if (devmode != nullptr && size != DriverDevmode::kSize) return 0;
    auto binding = std::unique_ptr<PTUICore::CUICoreBinding>(new (std::nothrow) PTUICore::CUICoreBinding());
    if (!binding) return 0;
    // The binding is made in a local and stored once it has succeeded, so a printer that cannot be
    // bound leaves the member as it was.
    if (!binding->Bind(printer, reinterpret_cast<const DEVMODEW*>(devmode), PTUICore::kPrintTicketCallType)) return 0;
    binding_ = std::move(binding);
    boundWithDevmode_ = devmode != nullptr;
    handler_.reset(new (std::nothrow) CPTXmlHandler());
    if (!handler_) return 0;
    handler_->SetNamespaceTable(table, count);
    if (ticket != nullptr) {
        // An exception while the ticket is attached is treated like a failure code. The handler is
        // then dropped, so that XmlHandler does not return one without its document.
        HRESULT hr = E_FAIL;
        try {
            hr = handler_->SetDocument(*ticket);
        } catch (...) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            handler_.reset();
            return 0;
        }
    }
    auto converter = binding_->CreateConverter();
    if (!converter) return 0;
    // Loading the settings comes last because the converter is made from the finished binding. Its
    // answer decides the result of the whole call.
    return converter->SetDevmodeToUICore(devmode, size) ? 1 : 0;
}

DWORD CPTDataManagerPage::GetDevmodeSize() { return DriverDevmode::kSize; }

HRESULT CPTDataManagerPage::GetDevmode(DWORD size, BYTE* block) {
    if (!binding_ || block == nullptr) return E_FAIL;
    auto converter = binding_->CreateConverter();
    if (!converter) return E_FAIL;
    return converter->GetDevmodeFromUICore(block, size) ? S_OK : E_FAIL;
}

HRESULT CPTDataManagerPage::GetPrinterDevmode(DWORD* size, BYTE** block) {
    if (size == nullptr || block == nullptr) return E_INVALIDARG;
    if (!binding_) return E_FAIL;
    DWORD need = 0;
    // This first call has no buffer and is expected to fail with the needed size. Success or
    // another error is treated as a failure.
    if (GetPrinterW(binding_->Printer(), 2, nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        need == 0)
        return E_FAIL;
    std::vector<BYTE> info(need, 0);
    if (!GetPrinterW(binding_->Printer(), 2, info.data(), need, &need)) return E_FAIL;
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    const BYTE* dm = reinterpret_cast<const BYTE*>(pi->pDevMode);
    if (dm == nullptr) return E_FAIL;
    // The DEVMODE is copied only as far as the information block holds it: a
    // stored DEVMODE that declares more than that is refused.
    const BYTE* begin = info.data();
    const BYTE* end = begin + info.size();
    // The pointer must lie inside the block with room up to the end of dmDriverExtra before dmSize
    // and dmDriverExtra are read from it.
    if (dm < begin || dm > end || size_t(end - dm) < kDataMgrDeclaredSizeEnd) return E_FAIL;
    const DEVMODEW* d = pi->pDevMode;
    // A block declaring 220 standard bytes and 6780 driver bytes counts as 7000.
    const size_t n = size_t(d->dmSize) + d->dmDriverExtra;
    if (n == 0 || n > size_t(end - dm)) return E_FAIL;
    // The DEVMODE lies within info, which is freed on return, so the caller gets its own copy and
    // must release it with HeapFree.
    auto* copy = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n));
    if (copy == nullptr) return E_FAIL;
    std::memcpy(copy, dm, n);
    *size = static_cast<DWORD>(n);
    *block = copy;
    return S_OK;
}

HRESULT CPTDataManagerPage::SetDevmode(const BYTE* devmode) {
    if (!binding_) return E_FAIL;
    auto converter = binding_->CreateConverter();
    if (!converter) return E_FAIL;
    // Null is accepted and changes nothing, but a binding and a converter must still be available.
    if (devmode == nullptr) return S_OK;
    const auto* d = reinterpret_cast<const DEVMODEW*>(devmode);
    // The size comes from the block itself, so the caller must pass at least the standard fields
    // up to dmDriverExtra.
    const DWORD size = DWORD(d->dmSize) + d->dmDriverExtra;
    if (size != DriverDevmode::kSize) return E_FAIL;
    if (!boundWithDevmode_) {
        // A binding made without a DEVMODE starts from the driver's defaults
        // and its conversion keeps to them whatever it is given later: the
        // printer is bound again with this DEVMODE, which then passes the
        // same validity tests as one given at the start.
        auto binding = std::unique_ptr<PTUICore::CUICoreBinding>(new (std::nothrow) PTUICore::CUICoreBinding());
        if (!binding) return E_FAIL;
        // The printer handle is taken from the old binding, which therefore stays in place until
        // the new one is bound. If this fails, the old binding remains in use.
        if (!binding->Bind(binding_->Printer(), d, PTUICore::kPrintTicketCallType)) return E_FAIL;
        binding_ = std::move(binding);
        boundWithDevmode_ = true;
        return S_OK;
    }
    return converter->SetDevmodeToUICore(devmode, size) ? S_OK : E_FAIL;
}

DWORD CPTDataManagerPage::GetDevModeFlags() {
    if (!binding_) return 0;
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    return caps.DCFields(binding_->Printer(), nullptr, 1, nullptr, nullptr);
}

// Both answers are fetched together on first use. They stay valid when SetDevmode binds again,
// because that keeps the same printer.
void CPTDataManagerPage::LoadDeviceAnswers() {
    if (deviceAnswers_) return;
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    caps.CollateAndColour(binding_ ? binding_->Printer() : nullptr, &collates_, &colourDevice_);
    deviceAnswers_ = true;
}

DWORD CPTDataManagerPage::Collates() {
    LoadDeviceAnswers();
    return collates_;
}

DWORD CPTDataManagerPage::ColourDevice() {
    LoadDeviceAnswers();
    return colourDevice_;
}

DWORD CPTDataManagerPage::GetShimOptions() { return 0; }

// Initialize can stop halfway with a binding but no handler. Such an object is destroyed here, so
// callers get either a ready manager or null, and exceptions do not pass through.
std::unique_ptr<CPTDataManagerPage> CreateDataManager(const Document* ticket, HANDLE printer, DWORD size,
                                                      const BYTE* devmode) {
    std::unique_ptr<CPTDataManagerPage> dm(new (std::nothrow) CPTDataManagerPage());
    if (!dm) return nullptr;
    int ok = 0;
    try {
        ok = dm->Initialize(printer, ticket, size, devmode, kNamespaceTable, kNamespaceCount);
    } catch (...) {
        ok = 0;
    }
    if (!ok) return nullptr;
    return dm;
}

}  // namespace PTProvider
