// The PrintTicket keywords of the driver's Feature settings (input bin,
// output colour, resolution, orientation, duplex, collation) and of the
// number of copies.  Each keyword moves one setting between a PrintSchema
// document and the UI core behind its function; the DEVMODE is made from
// the UI core and read into it by the provider's conversion.
#pragma once

#include "ui/printticket/keywordbase.h"

namespace PTProvider {

// A Feature keyword (psk:PickOne) whose options are loaded from the printer
// by LoadFeatureOptions and cached until the next load.
class CFeatureKeywordCommon : public CPTKeywordManagerBase, public IFeatureKeyword {
public:
    HRESULT LoadValues() override { return LoadFeatureOptions(); }
    HRESULT SetValue(LONG value, const KeywordExtra*) override { return SelectValue(value, 0); }
    HRESULT GetValue(LONG* value, std::u16string*) override { return GetCurrentValue(value); }
    LONG GetSelectionType() override { return 1; }
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }
    HRESULT GetOptions(std::vector<OptionRecord>* options) override;

    HRESULT AddToPrintCapabilities(const Document& document) override { return AddFeatureToCapabilities(document); }
    HRESULT ReadFromPrintTicket() override { return ReadFeature(nullptr); }
    HRESULT WriteToPrintTicket(const Document& document) override { return WriteFeature(document, nullptr); }
    HRESULT ValidateInPrintTicket(const Document& document) override { return ValidateFeature(document); }

    // Fills the option list from the printer: paper and bin records from the
    // device capabilities, otherwise the function's items (collation only on
    // a printer that collates, the colour item only on a colour printer).
    // E_FAIL leaves the list as it was when the function is unknown.
    HRESULT LoadFeatureOptions();

protected:
    CFeatureKeywordCommon(CPTDataManagerPage* dataManager, const WCHAR* name, DWORD fid);
    // Validation by a keyword's own reading and writing: the document's entry
    // is read through ReadFromPrintTicket (a failure to read it is passed
    // over) and written back through WriteToPrintTicket (E_FAIL when that
    // fails).
    HRESULT ValidateByReadAndWrite(const Document& document);
};

class CPageInputBinCommon : public CFeatureKeywordCommon {
public:
    explicit CPageInputBinCommon(CPTDataManagerPage* dataManager);
};
class CPageInputBinPage : public CPageInputBinCommon {
public:
    using CPageInputBinCommon::CPageInputBinCommon;
};

class CPageOutputColorCommon : public CFeatureKeywordCommon {
public:
    explicit CPageOutputColorCommon(CPTDataManagerPage* dataManager);
    // DeviceBitsPerPixel 0 and DriverBitsPerPixel 24 on every option.
    HRESULT AddOptionProperties(const Element& option, const OptionRecord& record) override;
};
class CPageOutputColorPage : public CPageOutputColorCommon {
public:
    using CPageOutputColorCommon::CPageOutputColorCommon;
    // 1 is monochrome; every other value is colour (item 2).
    LONG ValueToItemId(LONG value) override { return value == 1 ? 1 : 2; }
    LONG ItemIdToValue(LONG item) override { return item == 1 ? 1 : 2; }
};

class CPageResolutionCommon : public CFeatureKeywordCommon {
public:
    explicit CPageResolutionCommon(CPTDataManagerPage* dataManager);
    HRESULT SetValue(LONG value, const KeywordExtra*) override { return SelectValue(value, 1); }
    // ResolutionX and ResolutionY of the item, in dots per inch.
    HRESULT AddOptionScoredProperties(const Element& option, const OptionRecord& record) override;
    // A named option selects its item; an unnamed one the first item whose
    // horizontal resolution equals the option's ResolutionX.
    HRESULT ReadFromPrintTicket() override;
    HRESULT WriteToPrintTicket(const Document& document) override;
    HRESULT ValidateInPrintTicket(const Document& document) override;

private:
    // The settings a resolution from a ticket applies with.
    void PrepareResolution();
};
class CPageResolutionPage : public CPageResolutionCommon {
public:
    using CPageResolutionCommon::CPageResolutionCommon;
};

class CPageOrientationCommon : public CFeatureKeywordCommon {
public:
    explicit CPageOrientationCommon(CPTDataManagerPage* dataManager);
};
class CPageOrientationPage : public CPageOrientationCommon {
public:
    using CPageOrientationCommon::CPageOrientationCommon;
    // Portrait 1, landscape 2, anything else 0.
    LONG ValueToItemId(LONG value) override { return value == 1 || value == 2 ? value : 0; }
    LONG ItemIdToValue(LONG item) override { return item == 1 || item == 2 ? item : 0; }
};

class CJobDuplexAllDocumentsContiguouslyCommon : public CFeatureKeywordCommon {
public:
    explicit CJobDuplexAllDocumentsContiguouslyCommon(CPTDataManagerPage* dataManager);
};
class CJobDuplexAllDocumentsContiguouslyPage : public CJobDuplexAllDocumentsContiguouslyCommon {
public:
    using CJobDuplexAllDocumentsContiguouslyCommon::CJobDuplexAllDocumentsContiguouslyCommon;
    HRESULT GetDisplayName(std::u16string* text) override;
};

class CDocumentCollateCommon : public CFeatureKeywordCommon {
public:
    explicit CDocumentCollateCommon(CPTDataManagerPage* dataManager);
};
class CDocumentCollatePage : public CDocumentCollateCommon {
public:
    using CDocumentCollateCommon::CDocumentCollateCommon;
};

// The number of copies: an integer parameter with the limits of the model.
class CJobCopiesAllDocumentsCommon : public CPTKeywordManagerBase,
                                     public IParameterDefKeyword,
                                     public IParameterInitKeyword {
public:
    explicit CJobCopiesAllDocumentsCommon(CPTDataManagerPage* dataManager);
    HRESULT LoadValues() override;
    HRESULT SetValue(LONG value, const KeywordExtra*) override { return SelectValue(value, 0); }
    HRESULT GetValue(LONG* value, std::u16string*) override { return GetCurrentValue(value); }
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }
    HRESULT GetIntegerParameterLimits(IntegerParameterLimits* limits) override;

    HRESULT AddToPrintCapabilities(const Document& document) override;
    HRESULT ReadFromPrintTicket() override { return ReadParameterInit(u"integer"); }
    HRESULT WriteToPrintTicket(const Document& document) override { return WriteParameterInit(document, u"integer"); }
    HRESULT ValidateInPrintTicket(const Document& document) override {
        return ValidateParameterInit(document, u"integer");
    }

private:
    IntegerParameterLimits limits_;
};
class CJobCopiesAllDocumentsPage : public CJobCopiesAllDocumentsCommon {
public:
    using CJobCopiesAllDocumentsCommon::CJobCopiesAllDocumentsCommon;
};

}  // namespace PTProvider
