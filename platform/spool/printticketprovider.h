// IPrintTicketProvider: the print system's interface to a driver's
// PrintTicket provider, an in-process COM class of the driver's
// configuration module.  The print system binds the provider to a printer
// and asks it for PrintCapabilities, for conversions between PrintTickets
// and the driver's DEVMODE and for the validation of a PrintTicket.
//
// Documents are the XML facade's documents (an empty handle is "none");
// arrays and DEVMODE blocks handed out come from CoTaskMemAlloc and strings
// from SysAllocString: the caller frees them.
#pragma once

#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/com/com.h"
#include "platform/xml/xml.h"

inline constexpr IID IID_IPrintTicketProvider = {
    0xBB5116DB, 0x0A23, 0x4C3A, {0xA6, 0xB6, 0x89, 0xE5, 0x55, 0x8D, 0xFB, 0x5D}};

// BindPrinter with a schema version the provider does not support.
inline constexpr HRESULT E_VERSION_NOT_SUPPORTED = static_cast<HRESULT>(0x80040001u);
// The success of ValidatePrintTicket: the ticket is valid, with any conflict
// resolved in place.
inline constexpr HRESULT S_CONFLICT_RESOLVED = static_cast<HRESULT>(0x00040002u);

struct IPrintTicketProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE hPrinter, INT** ppVersions, INT* cVersions) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE hPrinter, INT version, DWORD* pOptions,
                                                  DWORD* pDevModeFlags, INT* cNamespaces, BSTR** ppNamespaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDeviceNamespace(BSTR* pDefaultNamespace) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(const zv::xml::Document* pPrintTicket,
                                                                  ULONG cbDevmodeIn, const DEVMODEW* pDevmodeIn,
                                                                  ULONG* pcbDevmodeOut, DEVMODEW** ppDevmodeOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG cbDevmode, const DEVMODEW* pDevmode,
                                                                  const zv::xml::Document* pPrintTicket) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrintCapabilities(const zv::xml::Document* pPrintTicket,
                                                           zv::xml::Document* ppCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE ValidatePrintTicket(const zv::xml::Document* pBaseTicket) = 0;

protected:
    ~IPrintTicketProvider() = default;
};

ZV_DECLARE_INTERFACE(IPrintTicketProvider, IUnknown, IID_IPrintTicketProvider);
