// The driver's PrintTicket provider: the one COM class the configuration
// module serves.  The provider keeps only the printer it is bound to; every
// call makes a PrintTicket manager, runs one operation and destroys it.
#pragma once

#include <atomic>

#include "platform/com/com.h"
#include "platform/spool/printticketprovider.h"
#include "ui/printticket/ptmanager.h"

namespace PTProvider {

// {46AC151B-8490-4531-96CC-55BF2BF19E11}
inline constexpr CLSID CLSID_ZVPrintTicketProvider = {
    0x46AC151B, 0x8490, 0x4531, {0x96, 0xCC, 0x55, 0xBF, 0x2B, 0xF1, 0x9E, 0x11}};

// Factories and providers alive in this module, and its server locks.
LONG LiveObjectCount();
LONG ServerLockCount();

// Counts an object among the module's live objects for its lifetime.
struct ModuleObject {
    ModuleObject();
    ~ModuleObject();
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
};

class IPTProviderCommon : public zv::ComObject<IPrintTicketProvider> {
public:
    HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE printer, INT** versions, INT* count) override;
    HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE printer, INT version, DWORD* shimOptions, DWORD* fieldFlags,
                                          INT* namespaceCount, BSTR** namespaces) override;
    HRESULT STDMETHODCALLTYPE QueryDeviceNamespace(BSTR* deviceNamespace) override;
    HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(const Document* ticket, ULONG sizeIn,
                                                          const DEVMODEW* devmodeIn, ULONG* sizeOut,
                                                          DEVMODEW** devmodeOut) override;
    HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG size, const DEVMODEW* devmode,
                                                          const Document* ticket) override;
    HRESULT STDMETHODCALLTYPE GetPrintCapabilities(const Document* ticket, Document* capabilities) override;
    HRESULT STDMETHODCALLTYPE ValidatePrintTicket(const Document* ticket) override;

    virtual IOemPrintTicketManager* CreateManager(HANDLE printer) = 0;
    HANDLE BoundPrinter() const { return bound_.load(); }

private:
    ModuleObject counted_;
    // Read by every call, written by BindPrinter: calls on one provider may
    // run on several threads.
    std::atomic<HANDLE> bound_{nullptr};
};

class IPTProviderPage : public IPTProviderCommon {
public:
    IOemPrintTicketManager* CreateManager(HANDLE printer) override;
};

// The provider's class factory: no aggregation; LockServer counts the
// module's server locks.
class IZVPageClassFactory : public zv::ComObject<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ModuleObject counted_;
};

// The module's DllGetClassObject and DllCanUnloadNow.  The module may unload
// only when no server lock is held and none of its objects lives.
HRESULT GetProviderClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CanUnloadNow();

}  // namespace PTProvider
