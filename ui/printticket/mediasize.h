// The PrintTicket keywords of the page itself: the media size (the paper
// list with each paper's size in microns, the custom paper with its width
// and height parameters) and the imageable area of the current paper.
#pragma once

#include "ui/printticket/featurekeywords.h"

namespace PTProvider {

inline constexpr WCHAR kCustomWidthParameter[] = u"PageMediaSizeMediaSizeWidth";
inline constexpr WCHAR kCustomHeightParameter[] = u"PageMediaSizeMediaSizeHeight";

// Microns from a document into tenths of a millimetre: values of 1 and more
// are divided by 100, smaller ones kept.
LONG MicronsToTenths(LONG microns);

// The custom paper's limits and defaults, in tenths of a millimetre.
struct CustomSizeLimits {
    LONG minWidth = 0;
    LONG maxWidth = 0;
    LONG defaultWidth = 0;
    LONG minHeight = 0;
    LONG maxHeight = 0;
    LONG defaultHeight = 0;
};

class CPageMediaSizeCommon : public CFeatureKeywordCommon {
public:
    enum class Kind { Ticket, Capabilities };

    explicit CPageMediaSizeCommon(CPTDataManagerPage* dataManager);

    // Selects the paper; for the custom paper also stores extra's size,
    // limited to the model's custom-size range.
    HRESULT SetValue(LONG value, const KeywordExtra* extra) override;
    HRESULT ValueToOptionName(LONG value, QName* name) override;
    HRESULT OptionNameToValue(const QName& name, LONG* value) override;
    HRESULT AddOptionScoredProperties(const Element& option, const OptionRecord& record) override;

    HRESULT AddToPrintCapabilities(const Document& document) override;
    HRESULT ReadFromPrintTicket() override;
    HRESULT WriteToPrintTicket(const Document& document) override;
    HRESULT ValidateInPrintTicket(const Document& document) override;

    HRESULT AddMediaSizeScoredProperties(const Element& option, const QName& name, LONG width, LONG height);
    HRESULT GetPaperSize(LONG value, LONG* width, LONG* height);
    HRESULT GetCustomSizeLimits(CustomSizeLimits* limits);
    HRESULT AddCustomSizeParameters(const Node& parent, Kind kind);
    HRESULT AddCustomSizeParameterDef(const Node& parent, const WCHAR* local, LONG minimum, LONG maximum,
                                      LONG defaultValue);

private:
    // A size scored property's Value, or the ParameterInit its ParameterRef
    // names for the custom paper; microns.
    HRESULT ReadSize(const Element& option, const QName& optionName, const WCHAR* property, LONG* microns);

    LONG customSize_ = 0;
};
class CPageMediaSizePage : public CPageMediaSizeCommon {
public:
    using CPageMediaSizeCommon::CPageMediaSizeCommon;
};

// The imageable area of the current paper and orientation, in microns.
class CPageImageableSizeCommon : public CPTKeywordManagerBase, public IPropertyKeyword {
public:
    explicit CPageImageableSizeCommon(CPTDataManagerPage* dataManager);

    HRESULT LoadValues() override;
    HRESULT SetValue(LONG, const KeywordExtra*) override { return S_OK; }
    HRESULT GetValue(LONG*, std::u16string*) override { return S_OK; }
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }
    HRESULT AddOptionProperties(const Element& property, const OptionRecord& record) override;

    HRESULT AddToPrintCapabilities(const Document& document) override;
    HRESULT ReadFromPrintTicket() override { return S_OK; }
    HRESULT WriteToPrintTicket(const Document&) override { return S_OK; }
    HRESULT ValidateInPrintTicket(const Document&) override { return S_OK; }

    // Imageable width and height, origin width and height, extent width and height.
    const LONG* Sizes() const { return sizes_; }

private:
    LONG sizes_[6] = {};
};
class CPageImageableSizePage : public CPageImageableSizeCommon {
public:
    using CPageImageableSizeCommon::CPageImageableSizeCommon;
};

}  // namespace PTProvider
