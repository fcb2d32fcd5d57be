// PTProvider::CPTManagerPage: the PrintTicket manager of one provider call.
// It owns the call's data manager (printer binding, UI core, PrintSchema
// handler) and one keyword per feature the call touches, creates keywords by
// feature name and drives them over the document in the order of its
// feature table.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "ui/printticket/keywords.h"
#include "ui/printticket/ptdatamgr.h"

namespace PTProvider {

// The seven operations of the PrintTicket provider, one per manager.
class IOemPrintTicketManager {
public:
    virtual ~IOemPrintTicketManager() = default;
    virtual HRESULT GetSupportedVersions(HANDLE printer, INT** versions, INT* count) = 0;
    virtual HRESULT BindPrinter(HANDLE printer, INT version, DWORD* shimOptions, DWORD* fieldFlags,
                                INT* namespaceCount, BSTR** namespaces) = 0;
    virtual HRESULT QueryDeviceNamespace(BSTR* deviceNamespace) = 0;
    // The output DEVMODE is always a new COM task block; *devmodeOut is never
    // read.
    virtual HRESULT ConvertPrintTicketToDevMode(const Document* ticket, ULONG sizeIn, const BYTE* devmodeIn,
                                                ULONG* sizeOut, BYTE** devmodeOut) = 0;
    virtual HRESULT ConvertDevModeToPrintTicket(ULONG size, const BYTE* devmode, const Document* ticket) = 0;
    virtual HRESULT GetPrintCapabilities(const Document* ticket, Document* capabilities) = 0;
    virtual HRESULT ValidatePrintTicket(const Document* ticket) = 0;
};

class CPTManagerCommon : public IOemPrintTicketManager {
public:
    explicit CPTManagerCommon(HANDLE printer) : printer_(printer) {}
    ~CPTManagerCommon() override;
    CPTManagerCommon(const CPTManagerCommon&) = delete;
    CPTManagerCommon& operator=(const CPTManagerCommon&) = delete;

    HRESULT GetSupportedVersions(HANDLE printer, INT** versions, INT* count) override;
    HRESULT BindPrinter(HANDLE printer, INT version, DWORD* shimOptions, DWORD* fieldFlags, INT* namespaceCount,
                        BSTR** namespaces) override;
    HRESULT QueryDeviceNamespace(BSTR* deviceNamespace) override;
    HRESULT ConvertPrintTicketToDevMode(const Document* ticket, ULONG sizeIn, const BYTE* devmodeIn, ULONG* sizeOut,
                                        BYTE** devmodeOut) override;
    HRESULT ConvertDevModeToPrintTicket(ULONG size, const BYTE* devmode, const Document* ticket) override;
    HRESULT GetPrintCapabilities(const Document* ticket, Document* capabilities) override;
    HRESULT ValidatePrintTicket(const Document* ticket) override;

    // ---- Tables --------------------------------------------------------------------------------
    // 1-based position in the feature table; -1 when absent or null.
    virtual LONG FindFeature(const WCHAR* name, const WCHAR* ns) = 0;
    virtual HRESULT GetFeature(LONG position, QName* pair) = 0;
    virtual HRESULT GetFeatureList(std::vector<QName>* list) = 0;
    virtual LONG GetVersionCount() = 0;
    virtual LONG GetVersion(LONG index) = 0;
    virtual LONG GetDefaultVersion() = 0;
    virtual LONG GetNamespaceCount() = 0;
    virtual const WCHAR* GetNamespace(LONG index) = 0;
    virtual const WCHAR* GetDeviceNamespace() = 0;
    virtual std::unique_ptr<CPTDataManagerPage> CreateDataManager(const Document* ticket, HANDLE printer,
                                                                  DWORD size, const BYTE* devmode) = 0;
    virtual HRESULT CreateKeyword(const QName& pair, std::unique_ptr<IKeywordRoot>* keyword) = 0;

    // ---- Building blocks -------------------------------------------------------------------
    HRESULT PrepareData(const Document* ticket, DWORD size, const BYTE* devmode);
    HRESULT CreateKeywords(const std::vector<QName>* list);
    HRESULT CreateAllKeywords();
    HRESULT CreateTicketKeywords();
    // The visits; each fails when there is no keyword entry at all.
    // Capabilities and tickets fail when no keyword succeeded.
    HRESULT AddCapabilities(const Document& document);
    HRESULT WriteTicket(const Document& document);
    HRESULT ValidateTicket(const Document& document);
    // A new zeroed 7,000-byte COM task block (*block must be null) filled
    // from the ticket's settings; freed and null on failure.
    HRESULT ConvertTicketToDevmode(ULONG* size, BYTE** block);
    // A COM task copy of the printer's stored DEVMODE, as far as the
    // printer information holds it.
    HRESULT ReadPrinterDevmode(ULONG* size, BYTE** block);
    HRESULT CreateCapabilitiesDocument(Document* document);

    CPTDataManagerPage* DataManager() const { return dataMgr_.get(); }
    const std::map<QName, std::unique_ptr<IKeywordRoot>>& Keywords() const { return keywords_; }
    HANDLE Printer() const { return printer_; }

private:
    enum class Visit { Capabilities, Write, Validate, Read, Apply };
    // Runs the visit over the feature table; *succeeded counts the keywords
    // that answered S_OK (the Property keyword, which writes nothing into
    // tickets, not counted).
    HRESULT VisitKeywords(Visit visit, const Document* document, BYTE* block, ULONG size, int* succeeded);
    void ClearKeywords();

    HANDLE printer_;
    std::map<QName, std::unique_ptr<IKeywordRoot>> keywords_;
    std::unique_ptr<CPTDataManagerPage> dataMgr_;
};

class CPTManagerPage : public CPTManagerCommon {
public:
    explicit CPTManagerPage(HANDLE printer) : CPTManagerCommon(printer) {}

    LONG FindFeature(const WCHAR* name, const WCHAR* ns) override;
    HRESULT GetFeature(LONG position, QName* pair) override;
    HRESULT GetFeatureList(std::vector<QName>* list) override;
    LONG GetVersionCount() override { return 1; }
    LONG GetVersion(LONG index) override { return index == 0 ? 1 : -1; }
    LONG GetDefaultVersion() override { return GetVersion(0); }
    LONG GetNamespaceCount() override { return 1; }
    const WCHAR* GetNamespace(LONG index) override { return index == 0 ? kPrivateUri : nullptr; }
    const WCHAR* GetDeviceNamespace() override { return kPrivateUri; }
    std::unique_ptr<CPTDataManagerPage> CreateDataManager(const Document* ticket, HANDLE printer, DWORD size,
                                                          const BYTE* devmode) override;
    HRESULT CreateKeyword(const QName& pair, std::unique_ptr<IKeywordRoot>* keyword) override;
};

}  // namespace PTProvider
