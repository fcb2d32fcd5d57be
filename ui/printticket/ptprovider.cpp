// The PrintTicket provider object and its class factory.
#include "ui/printticket/ptprovider.h"

#include <memory>
#include <new>

#include "platform/base/root_scope.h"

namespace PTProvider {

namespace {
// Two separate counts decide whether the module may unload. g_live follows the ModuleObject member
// inside each provider and factory, g_locks follows LockServer, and CanUnloadNow reads both. They
// are atomic because objects may come and go on several threads at once.
std::atomic<LONG> g_live{0};
std::atomic<LONG> g_locks{0};

// Runs one manager operation, never letting an exception out. The call
// maps a hundred paths and more (the spooler's records, the profiles, the
// settings store): one look at the root stands for all of them.
template <class Op>
HRESULT Run(IPTProviderCommon* provider, HANDLE printer, Op op) {
    // A C++ exception must not cross the COM boundary, so even a failed allocation inside the
    // operation reaches the caller as plain E_FAIL.
    try {
        const zv::RootCheckScope rootLookedAtOnce;
        // Declared after the root scope, so the manager is destroyed first, with the scope still
        // in force. Its data manager and keywords die here too, so results handed to the caller
        // must not point into them.
        std::unique_ptr<IOemPrintTicketManager> manager(provider->CreateManager(printer));
        if (!manager) return E_FAIL;
        return op(manager.get());
    } catch (...) {
        return E_FAIL;
    }
}
}  // namespace

LONG LiveObjectCount() { return g_live.load(); }
LONG ServerLockCount() { return g_locks.load(); }
ModuleObject::ModuleObject() { ++g_live; }
ModuleObject::~ModuleObject() { --g_live; }

HRESULT IPTProviderCommon::GetSupportedVersions(HANDLE printer, INT** versions, INT* count) {
    return Run(this, printer, [&](IOemPrintTicketManager* m) { return m->GetSupportedVersions(printer, versions, count); });
}

HRESULT IPTProviderCommon::BindPrinter(HANDLE printer, INT version, DWORD* shimOptions, DWORD* fieldFlags,
                                       INT* namespaceCount, BSTR** namespaces) {
    // The lambda uses the printer argument, not bound_, but a call on another thread sees the new
    // printer while this bind is still running.
    bound_.store(printer);
    HRESULT hr = Run(this, printer, [&](IOemPrintTicketManager* m) {
        return m->BindPrinter(printer, version, shimOptions, fieldFlags, namespaceCount, namespaces);
    });
    // Only S_OK keeps the binding. Any other code, S_FALSE included, clears it, and a printer
    // bound earlier is not restored.
    if (hr != S_OK) bound_.store(nullptr);
    return hr;
}

HRESULT IPTProviderCommon::QueryDeviceNamespace(BSTR* deviceNamespace) {
    // The binding is read once, before the operation starts, so a bind on another thread cannot
    // change this call's printer halfway. Before a successful bind the handle is null.
    return Run(this, BoundPrinter(), [&](IOemPrintTicketManager* m) { return m->QueryDeviceNamespace(deviceNamespace); });
}

HRESULT IPTProviderCommon::ConvertPrintTicketToDevMode(const Document* ticket, ULONG sizeIn,
                                                       const DEVMODEW* devmodeIn, ULONG* sizeOut,
                                                       DEVMODEW** devmodeOut) {
    return Run(this, BoundPrinter(), [&](IOemPrintTicketManager* m) {
        return m->ConvertPrintTicketToDevMode(ticket, sizeIn, reinterpret_cast<const BYTE*>(devmodeIn), sizeOut,
                                              reinterpret_cast<BYTE**>(devmodeOut));
    });
}

HRESULT IPTProviderCommon::ConvertDevModeToPrintTicket(ULONG size, const DEVMODEW* devmode, const Document* ticket) {
    return Run(this, BoundPrinter(), [&](IOemPrintTicketManager* m) {
        return m->ConvertDevModeToPrintTicket(size, reinterpret_cast<const BYTE*>(devmode), ticket);
    });
}

HRESULT IPTProviderCommon::GetPrintCapabilities(const Document* ticket, Document* capabilities) {
    return Run(this, BoundPrinter(),
               [&](IOemPrintTicketManager* m) { return m->GetPrintCapabilities(ticket, capabilities); });
}

HRESULT IPTProviderCommon::ValidatePrintTicket(const Document* ticket) {
    HRESULT hr = Run(this, BoundPrinter(), [&](IOemPrintTicketManager* m) { return m->ValidatePrintTicket(ticket); });
    // Each success code becomes S_CONFLICT_RESOLVED, so a caller never learns that a ticket was
    // left unchanged and should treat it as possibly modified. Failures pass through as they are.
    return SUCCEEDED(hr) ? S_CONFLICT_RESOLVED : hr;
}

IOemPrintTicketManager* IPTProviderPage::CreateManager(HANDLE printer) {
    // Run takes ownership of the result and turns null into E_FAIL.
    return new (std::nothrow) CPTManagerPage(printer);
}

HRESULT IZVPageClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    auto* provider = new (std::nothrow) IPTProviderPage();
    if (provider == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = provider->QueryInterface(riid, ppv);
    // Drops the creation reference. After a successful QueryInterface the caller's reference keeps
    // the provider alive; after a refused riid this was the last one, so the object goes and
    // g_live falls again.
    provider->Release();
    return hr;
}

HRESULT IZVPageClassFactory::LockServer(BOOL lock) {
    // Locks add up: two locks and one unlock leave 1, and CanUnloadNow still answers S_FALSE.
    if (lock) ++g_locks;
    else --g_locks;
    return S_OK;
}

HRESULT GetProviderClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (clsid != CLSID_ZVPrintTicketProvider) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) IZVPageClassFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

// A factory counts as a live object too, so a client holding only the factory keeps the module
// loaded.
HRESULT CanUnloadNow() { return g_locks.load() == 0 && g_live.load() == 0 ? S_OK : S_FALSE; }

}  // namespace PTProvider
