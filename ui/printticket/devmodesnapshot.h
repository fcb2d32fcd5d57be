// PTProvider::CPageDevmodeSnapshotCommon: the private keyword
// "PageDevmodeSnapshot", which carries the driver's whole 7,000-byte DEVMODE
// inside PrintTickets as base64 text, so that a ticket made from a DEVMODE and
// turned back into one loses nothing.  In PrintCapabilities it is an optional
// string parameter whose default is the printer's stored DEVMODE.  The
// confidential job's texts never travel in it (see the source).
#pragma once

#include <cstddef>

#include "ui/printticket/keywordbase.h"

namespace PTProvider {

inline constexpr WCHAR kSnapshotKeyword[] = u"PageDevmodeSnapshot";
// The base64 length of 131,070 bytes, the largest DEVMODE a 16-bit dmSize and
// dmDriverExtra can declare.
inline constexpr LONG kSnapshotMaxLength = 174760;

class CPageDevmodeSnapshotCommon : public CPTKeywordManagerBase,
                                   public IParameterDefKeyword,
                                   public IParameterInitKeyword {
public:
    explicit CPageDevmodeSnapshotCommon(CPTDataManagerPage* dataManager);

    HRESULT LoadValues() override;
    // Decodes extra->text and hands the DEVMODE to the data manager.
    HRESULT SetValue(LONG value, const KeywordExtra* extra) override;
    // The current DEVMODE as base64 text.
    HRESULT GetValue(LONG* value, std::u16string* text) override;
    HRESULT GetStringParameterLimits(StringParameterLimits* limits) override;
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }

    HRESULT AddToPrintCapabilities(const Document& document) override;
    HRESULT ReadFromPrintTicket() override;
    HRESULT WriteToPrintTicket(const Document& document) override;
    HRESULT ValidateInPrintTicket(const Document& document) override;

private:
    // Replaces a decoded snapshot's confidential texts by the current DEVMODE's.
    void KeepSecretsOfTheDevmode(BYTE* decoded, size_t size);
};

}  // namespace PTProvider
