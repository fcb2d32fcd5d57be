// PTProvider::CPTDataManagerPage: the data of one PrintTicket call: the
// printer bound to its UI core (PTUICore::CUICoreBinding) and the PrintSchema
// handler of the document read or written.  Keywords reach both through it.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/printticket/ptxmlhandler.h"
#include "ui/printticket/uicorebinding.h"

namespace PTProvider {

class CPTDataManagerCommon {
public:
    virtual ~CPTDataManagerCommon() = default;
    // Binds the printer with the DEVMODE (or null) and attaches the ticket
    // (or none).  Nonzero on success; a DEVMODE of another size than 7,000
    // bytes fails.
    virtual int Initialize(HANDLE printer, const Document* ticket, DWORD size, const BYTE* devmode,
                           const NamespaceEntry* table, int count) = 0;          // 1
    virtual DWORD GetDevmodeSize() = 0;                                         // 2
    // The UI core's settings as a DEVMODE into block (size 7,000).
    virtual HRESULT GetDevmode(DWORD size, BYTE* block) = 0;                    // 3
    // A process-heap copy (HeapFree) of the printer's stored DEVMODE, as
    // many bytes as it declares.
    virtual HRESULT GetPrinterDevmode(DWORD* size, BYTE** block) = 0;           // 4
    // The DEVMODE (as many bytes as it declares; null: nothing) into the UI core.
    virtual HRESULT SetDevmode(const BYTE* devmode) = 0;                        // 5
    virtual DWORD GetDevModeFlags() = 0;                                        // 6
    virtual DWORD GetShimOptions() = 0;                                         // 7
};

class CPTDataManagerPage : public CPTDataManagerCommon {
public:
    CPTDataManagerPage() = default;
    ~CPTDataManagerPage() override;

    int Initialize(HANDLE printer, const Document* ticket, DWORD size, const BYTE* devmode,
                   const NamespaceEntry* table, int count) override;
    DWORD GetDevmodeSize() override;
    HRESULT GetDevmode(DWORD size, BYTE* block) override;
    HRESULT GetPrinterDevmode(DWORD* size, BYTE** block) override;
    HRESULT SetDevmode(const BYTE* devmode) override;
    DWORD GetDevModeFlags() override;
    DWORD GetShimOptions() override;

    PTUICore::CUICoreBinding* Binding() const { return binding_.get(); }
    CPTXmlHandler* XmlHandler() const { return handler_.get(); }

    // The bound printer's DC_COLLATE and DC_COLORDEVICE answers (0 or 1),
    // asked of its device capabilities once for the call and kept: both come
    // from one opening of its UI core.
    DWORD Collates();
    DWORD ColourDevice();

private:
    void LoadDeviceAnswers();

    std::unique_ptr<PTUICore::CUICoreBinding> binding_;
    std::unique_ptr<CPTXmlHandler> handler_;
    bool boundWithDevmode_ = false;
    bool deviceAnswers_ = false;
    DWORD collates_ = 0, colourDevice_ = 0;
};

// A data manager initialised with the ticket (or null), the printer and the
// DEVMODE (or null) and the provider's namespace table; null on failure.
std::unique_ptr<CPTDataManagerPage> CreateDataManager(const Document* ticket, HANDLE printer, DWORD size,
                                                      const BYTE* devmode);

}  // namespace PTProvider
