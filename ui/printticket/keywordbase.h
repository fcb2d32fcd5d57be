// PTProvider::CPTKeywordManagerBase: what every PrintTicket keyword shares:
// Feature and Option entries, ParameterDef and ParameterInit entries, option
// names, and the transfer of values to and from the UI core behind the
// keyword's function.  A keyword class derives from it and one marker
// interface and overrides what its keyword does differently.
//
// Results: S_OK; S_FALSE when the entry a read looks for is absent (nothing
// changes); E_INVALIDARG for a null argument; E_OUTOFMEMORY; E_FAIL for every
// other failure, a missing data manager, XML handler or UI core included.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/printticket/keywords.h"
#include "ui/printticket/ptdatamgr.h"
#include "ui/printticket/ptxmlhandler.h"

namespace PTProvider {

struct OptionRecord {
    LONG value = 0;
    std::u16string displayName;
    LONG width = 0;   // tenths of a millimetre (papers only)
    LONG height = 0;
};

struct StringParameterLimits {
    LONG minLength = 0;
    LONG maxLength = 0;
    std::u16string defaultText;
};

struct IntegerParameterLimits {
    LONG minimum = 0;
    LONG maximum = 0;
    LONG defaultValue = 0;
    LONG step = 0;
};

// What a read hands to SetValue besides the value: the ParameterInit's text
// for string parameters, the paper size for the media size.
struct KeywordExtra {
    std::u16string text;
    // A paper's size from a ticket, in tenths of a millimetre.
    LONG width = 0;
    LONG height = 0;
};

class CPTKeywordManagerBase : public virtual IKeywordRoot {
public:
    CPTKeywordManagerBase() = default;
    ~CPTKeywordManagerBase() override = default;
    CPTKeywordManagerBase(const CPTKeywordManagerBase&) = delete;
    CPTKeywordManagerBase& operator=(const CPTKeywordManagerBase&) = delete;

    // ---- Overridable operations -------------------------------------------------------------
    virtual HRESULT LoadValues() = 0;
    virtual HRESULT SetValue(LONG value, const KeywordExtra* extra) = 0;
    virtual HRESULT GetValue(LONG* value, std::u16string* text) = 0;
    virtual LONG GetSelectionType() { return 0; }
    virtual HRESULT GetDisplayName(std::u16string* text);
    virtual LONG IsHiddenInUI() { return 0; }
    virtual LONG ValueToItemId(LONG value) = 0;
    virtual LONG ItemIdToValue(LONG item) = 0;
    virtual HRESULT ValueToOptionName(LONG value, QName* name) { return MakeOptionName(value, name); }
    virtual HRESULT OptionNameToValue(const QName& name, LONG* value) { return ParseOptionName(name, value); }
    virtual HRESULT GetOptions(std::vector<OptionRecord>*) { return S_OK; }
    virtual HRESULT GetStringParameterLimits(StringParameterLimits*) { return S_OK; }
    virtual HRESULT GetIntegerParameterLimits(IntegerParameterLimits*) { return S_OK; }
    virtual HRESULT AddOptionProperties(const Element&, const OptionRecord&) { return S_OK; }
    virtual HRESULT AddOptionScoredProperties(const Element&, const OptionRecord&) { return S_OK; }
    virtual HRESULT ApplyDevmode(BYTE*, DWORD) { return S_OK; }

    // ---- Shared operations -------------------------------------------------------------------
    HRESULT Initialize(CPTDataManagerPage* dataManager);
    HRESULT GetCurrentValue(LONG* value);
    // Selects the value in the UI core unless it is current already; with
    // propagate the selection's relations apply and the changes are recorded.
    HRESULT SelectValue(LONG value, int propagate);
    HRESULT MakeOptionName(LONG value, QName* name);
    // Writes *value only when a rule matches.  A number in the name that does
    // not fit 32 bits is refused (E_FAIL).
    HRESULT ParseOptionName(const QName& name, LONG* value);
    HRESULT GetItemIds(DWORD fid, std::vector<DWORD>* ids);

    HRESULT AddFeatureToCapabilities(const Document& document);
    HRESULT ReadFeature(const KeywordExtra* extra);
    HRESULT WriteFeature(const Document& document, Element* option);
    HRESULT ValidateFeature(const Document& document);
    HRESULT AddParameterDef(const Document& document, const WCHAR* dataType, const WCHAR* unitType,
                            const WCHAR* mandatory);
    HRESULT ReadParameterInit(const WCHAR* dataType);
    HRESULT WriteParameterInit(const Document& document, const WCHAR* dataType);
    HRESULT ValidateParameterInit(const Document& document, const WCHAR* dataType);
    HRESULT WriteIntegerParameterInit(const Node& parent, const WCHAR* local, LONG value);

    const std::u16string& KeywordName() const { return name_; }
    const std::u16string& KeywordNamespace() const { return namespace_; }
    DWORD FunctionId() const { return fid_; }
    bool IsInitialized() const { return initialized_ != 0; }
    bool IsLoaded() const { return loaded_ != 0; }

protected:
    // For the constructors of keyword classes.
    void SetKeyword(const std::u16string& name, const std::u16string& ns, DWORD fid) {
        name_ = name;
        namespace_ = ns;
        fid_ = fid;
    }
    void SetLoaded() { loaded_ = 1; }
    // The provider UI core of the data manager's binding, or null.
    PTUICore::CUICore* Core() const;
    CPTDataManagerPage* DataManager() const { return dataMgr_; }
    CPTXmlHandler* Xml() const { return xml_; }

    std::vector<OptionRecord> options_;

private:
    // Replaces the current document's element of that tag and name, or
    // appends it to root.
    HRESULT PlaceEntry(const Element& root, const WCHAR* tag, const Element& entry);

    CPTDataManagerPage* dataMgr_ = nullptr;
    CPTXmlHandler* xml_ = nullptr;
    std::u16string name_;
    std::u16string namespace_;
    LONG initialized_ = 0;
    LONG loaded_ = 0;
    DWORD fid_ = 0;
};

}  // namespace PTProvider
