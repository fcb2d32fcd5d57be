// PTProvider::CPTKeywordManagerBase.
#include "ui/printticket/keywordbase.h"

#include <cstdio>

namespace PTProvider {

namespace {

// These three functions have their own option naming in both MakeOptionName and ParseOptionName;
// every other function takes the default branch. The two switches must change together, or a name
// written to a ticket no longer reads back as the same value.
constexpr DWORD kKeywordPaperFunction = 200;
constexpr DWORD kKeywordSourceFunction = 201;
constexpr DWORD kKeywordResolutionFunction = 419;
// Paper value that is exchanged with psk:CustomMediaSize in both directions, without asking the UI
// core for a name.
constexpr LONG kKeywordCustomPaper = 256;
// Buffer size including the terminator, so at most 63 characters of a "dm" name are kept or
// compared.
constexpr int kDmChars = 64;

// Turns a success code other than S_OK into E_FAIL, so that a caller testing with FAILED does not
// take it for success.
HRESULT AsFailure(HRESULT hr) { return FAILED(hr) ? hr : E_FAIL; }

// Pads the number with zeros to eight places: prefix "ZVBIN_" and value 15 give "ZVBIN_00000015".
// A longer number is not cut. The longest prefix in use has 8 characters and a 32-bit number at
// most 11 with its sign, so the 32-byte buffer suffices.
std::u16string Numbered(const char* prefix, LONG value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%08d", prefix, static_cast<int>(value));
    std::string s = text;
    return std::u16string(s.begin(), s.end());
}

// The result points into s and holds only while s lives unchanged; do not keep it past the call it
// is made for.
const WCHAR* OrNull(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

// Must succeed before the entry methods are used, as those for Feature, ParameterDef and the
// keyword's own ParameterInit return E_FAIL while initialized_ is 0. Both pointers are borrowed
// and never released here, so the data manager and its XML handler must outlive the keyword.
HRESULT CPTKeywordManagerBase::Initialize(CPTDataManagerPage* dataManager) {
    if (dataManager == nullptr) return E_INVALIDARG;
    dataMgr_ = dataManager;
    xml_ = dataManager->XmlHandler();
    if (xml_ == nullptr) return E_FAIL;
    initialized_ = 1;
    return S_OK;
}

// Looks the core up through the binding on each call instead of caching it, so a keyword may be
// initialized before a binding exists. Callers have to handle null.
PTUICore::CUICore* CPTKeywordManagerBase::Core() const {
    if (dataMgr_ == nullptr || dataMgr_->Binding() == nullptr) return nullptr;
    return dataMgr_->Binding()->ProviderCore();
}

HRESULT CPTKeywordManagerBase::GetDisplayName(std::u16string* text) {
    // A keyword without a function succeeds with the text untouched. The callers below start with
    // an empty string and then write no display name.
    if (fid_ == 0) return S_OK;
    if (text == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    core->GetFunctionText(fid_, text);
    return S_OK;
}

HRESULT CPTKeywordManagerBase::GetCurrentValue(LONG* value) {
    if (value == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    LONG raw = 0;
    // Functions of kind 2 hold a number, read as the item's X value; for the others the id of the
    // selected item is the raw value. Either way ItemIdToValue maps it to the keyword's value, and
    // *value is written only on success.
    if (core->GetFunctionKind(fid_) == 2) {
        if (!core->GetCurrentItemXValue(fid_, &raw, 0)) return E_FAIL;
    } else {
        DWORD item = 0;
        if (core->GetItemId(fid_, &item, 0) != S_OK) return E_FAIL;
        raw = static_cast<LONG>(item);
    }
    *value = ItemIdToValue(raw);
    return S_OK;
}

HRESULT CPTKeywordManagerBase::SelectValue(LONG value, int propagate) {
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    const bool numeric = core->GetFunctionKind(fid_) == 2;
    LONG raw = 0;
    bool known = false;
    if (numeric) {
        known = core->GetCurrentItemXValue(fid_, &raw, 0) != 0;
    } else {
        DWORD item = 0;
        // A current setting that cannot be read does not stop the selection; it only rules out the
        // shortcut below.
        known = core->GetItemId(fid_, &item, 0) == S_OK;
        raw = static_cast<LONG>(item);
    }
    // The comparison is made on keyword values, not item ids. With the output colour mapping,
    // where every item but 1 reads as 2, a request for 2 while item 3 is current keeps item 3.
    // Returning here also means that no relations are applied.
    if (known && ItemIdToValue(raw) == value) return S_OK;
    HRESULT hr = numeric ? core->SetCurrentItemXValue(fid_, ValueToItemId(value), 0)
                         : core->SelectItemById(fid_, static_cast<DWORD>(ValueToItemId(value)), propagate, propagate);
    // Any result but S_OK counts as failure, other success codes included.
    return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT CPTKeywordManagerBase::MakeOptionName(LONG value, QName* name) {
    if (name == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    // Reads the item's "dm" attribute, which serves as its PrintSchema name. A failed lookup gives
    // an empty string, and the last character is forced to zero so that the buffer always ends.
    auto dm = [&]() {
        WCHAR buffer[kDmChars] = {};
        if (!core->GetItemAttribute(fid_, static_cast<DWORD>(value), u"dm", buffer, kDmChars)) buffer[0] = 0;
        buffer[kDmChars - 1] = 0;
        return std::u16string(buffer);
    };
    switch (fid_) {
    case kKeywordPaperFunction:
        if (value == kKeywordCustomPaper) {
            *name = {u"CustomMediaSize", kPskUri};
        } else {
            // A paper without a "dm" name gets a numbered one in the private namespace: value 300
            // becomes ZVPAPER_00000300. ParseOptionName relies on that namespace to tell the two
            // forms apart.
            std::u16string local = dm();
            *name = local.empty() ? QName{Numbered("ZVPAPER_", value), kPrivateUri} : QName{local, kPskUri};
        }
        break;
    case kKeywordSourceFunction:
        *name = {Numbered("ZVBIN_", value), kPrivateUri};
        break;
    case kKeywordResolutionFunction:
        *name = {Numbered("ZVDPI_", value), kPrivateUri};
        break;
    default:
        *name = {dm(), kPskUri};
        break;
    }
    return S_OK;
}

// Replaces the contents of ids; the list is emptied before the core is asked, so old ids do not
// survive a failure.
HRESULT CPTKeywordManagerBase::GetItemIds(DWORD fid, std::vector<DWORD>* ids) {
    if (ids == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    ids->clear();
    return core->GetItemIds(fid, *ids, 0);
}

// The inverse of MakeOptionName. S_OK does not mean that a value was found: an unknown name leaves
// *value alone, so the caller must set it beforehand.
HRESULT CPTKeywordManagerBase::ParseOptionName(const QName& name, LONG* value) {
    if (value == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    const std::u16string& local = name.first;
    auto numberAfterUnderscore = [&]() -> HRESULT {
        // The number starts after the first underscore, whatever the prefix: "ZVDPI_00000003"
        // gives 3. A name without an underscore matches no rule.
        size_t at = local.find(u'_');
        if (at == std::u16string::npos) return S_OK;  // value unchanged
        LONG v = 0;
        if (!ParseDecimal32(local.substr(at + 1), &v)) return E_FAIL;  // never wrapped
        *value = v;
        return S_OK;
    };
    auto itemByDm = [&](DWORD fid) {
        std::vector<DWORD> ids;
        // A failure to list the items is treated like a name without a match. Otherwise the first
        // item whose "dm" text equals the local name wins, and items without the attribute are
        // skipped.
        if (core->GetItemIds(fid, ids, 0) != S_OK) return;
        for (DWORD id : ids) {
            WCHAR buffer[kDmChars] = {};
            if (!core->GetItemAttribute(fid, id, u"dm", buffer, kDmChars)) continue;
            buffer[kDmChars - 1] = 0;
            if (local == buffer) {
                *value = static_cast<LONG>(id);
                return;
            }
        }
    };
    switch (fid_) {
    case kKeywordPaperFunction:
        // Only psk names are looked up among the papers; a name from any other namespace is read
        // as a numbered one.
        if (name.second != kPskUri) return numberAfterUnderscore();
        if (local == u"CustomMediaSize") *value = kKeywordCustomPaper;
        else itemByDm(kKeywordPaperFunction);
        return S_OK;
    case kKeywordSourceFunction:
    case kKeywordResolutionFunction:
        return numberAfterUnderscore();
    default:
        itemByDm(fid_);
        return S_OK;
    }
}

// ---- Feature entries ---------------------------------------------------------------------------

HRESULT CPTKeywordManagerBase::AddFeatureToCapabilities(const Document& document) {
    if (!document) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    // Loading comes first because GetOptions below reports what the keyword has loaded; a failure
    // here leaves the document untouched.
    if (FAILED(LoadValues())) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK) return E_FAIL;
    Element feature;
    if (xml_->CreateNamedElement(u"Feature", name_.c_str(), namespace_.c_str(), &feature, root, true) != S_OK)
        return E_FAIL;
    QName selection;
    if (xml_->GetSelectionTypeName(GetSelectionType(), &selection) != S_OK) return E_FAIL;
    Element property;
    if (xml_->CreateProperty(feature, u"SelectionType", kPsfUri, &property) != S_OK) return E_FAIL;
    if (xml_->AddValue(property, selection.first.c_str(), selection.second.c_str(), u"QName") != S_OK) return E_FAIL;
    std::u16string display;
    if (GetDisplayName(&display) != S_OK) return E_FAIL;
    if (!display.empty() && xml_->AddDisplayName(feature, display.c_str()) != S_OK) return E_FAIL;
    if (IsHiddenInUI() != 0 && xml_->AddDisplayUIHide(feature) != S_OK) return E_FAIL;
    std::vector<OptionRecord> options;
    if (FAILED(GetOptions(&options))) return E_FAIL;
    for (const OptionRecord& record : options) {
        QName option;
        // An option that cannot be named or created is left out and the remaining ones are still
        // added. An empty local name, in contrast, yields an option without a name, since
        // CreateOption is then given null for both name and namespace.
        if (FAILED(ValueToOptionName(record.value, &option))) continue;
        Element element;
        if (xml_->CreateOption(feature, OrNull(option.first), option.first.empty() ? nullptr : OrNull(option.second),
                               &element) != S_OK)
            continue;
        if (!record.displayName.empty()) xml_->AddDisplayName(element, record.displayName.c_str());
        AddOptionProperties(element, record);
        AddOptionScoredProperties(element, record);
    }
    return S_OK;
}

HRESULT CPTKeywordManagerBase::ReadFeature(const KeywordExtra* extra) {
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    Element feature;
    HRESULT hr = xml_->FindNamedElement(Node(), u"Feature", name_.c_str(), namespace_.c_str(), &feature);
    // S_FALSE for an absent Feature goes back to the caller as it is, and the UI core keeps its
    // setting.
    if (hr != S_OK) return hr;
    QName option;
    hr = xml_->GetNamedDescendant(feature, u"Option", &option.first, &option.second);
    if (hr == S_FALSE) return S_FALSE;
    if (hr != S_OK) return AsFailure(hr);
    // This start value is what SetValue receives when the option's name matches no rule in
    // ParseOptionName.
    LONG value = 0;
    hr = OptionNameToValue(option, &value);
    if (FAILED(hr)) return hr;
    return SetValue(value, extra);
}

// Takes the place of an existing entry of the same tag and name, so that repeated writes do not
// pile up duplicates. The whole old element goes, its options or values included.
HRESULT CPTKeywordManagerBase::PlaceEntry(const Element& root, const WCHAR* tag, const Element& entry) {
    Element old;
    HRESULT hr = xml_->FindNamedElement(root, tag, name_.c_str(), namespace_.c_str(), &old);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
        Node parent;
        // The old entry's real parent is asked for, because ReplaceChild needs it and root is only
        // the place for new entries.
        if (old.get_parentNode(&parent) != S_OK) return E_FAIL;
        return xml_->ReplaceChild(parent, entry, old);
    }
    return xml_->AppendChild(root, entry);
}

HRESULT CPTKeywordManagerBase::WriteFeature(const Document& document, Element* option) {
    if (!document) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    LONG value = 0;
    std::u16string text;
    // The value is fetched and its option name made before PlaceEntry runs, so a failure in either
    // leaves the document's existing entry in place.
    if (FAILED(GetValue(&value, &text))) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK) return E_FAIL;
    Element feature;
    if (xml_->CreateNamedElement(u"Feature", name_.c_str(), namespace_.c_str(), &feature, Node(), false) != S_OK)
        return E_FAIL;
    QName name;
    HRESULT hr = ValueToOptionName(value, &name);
    if (FAILED(hr)) return hr;
    if (PlaceEntry(root, u"Feature", feature) != S_OK) return E_FAIL;
    Element element;
    // The new Feature gets this one option, for the current value. It is added after the placing,
    // so a failure here leaves the Feature in the document without it.
    if (xml_->CreateOption(feature, OrNull(name.first), name.first.empty() ? nullptr : OrNull(name.second),
                           &element) != S_OK)
        return E_FAIL;
    if (option != nullptr) *option = element;
    return S_OK;
}

HRESULT CPTKeywordManagerBase::ValidateFeature(const Document& document) {
    if (!document) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    // The handler must be switched to this document first, since ReadFeature takes no document and
    // reads through the handler.
    HRESULT hr = xml_->SetDocument(document);
    if (FAILED(hr)) return hr;
    hr = ReadFeature(nullptr);
    // S_FALSE is not a failure: when the ticket lacks the entry, the write below adds one with the
    // UI core's current value. When it is present, it is replaced by what the core holds after the
    // read.
    if (FAILED(hr)) return hr;
    hr = WriteFeature(document, nullptr);
    if (FAILED(hr)) return hr;
    return S_OK;
}

// ---- Parameter entries -------------------------------------------------------------------------

HRESULT CPTKeywordManagerBase::AddParameterDef(const Document& document, const WCHAR* dataType,
                                               const WCHAR* unitType, const WCHAR* mandatory) {
    if (!document || dataType == nullptr || unitType == nullptr || mandatory == nullptr) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    if (FAILED(LoadValues())) return E_FAIL;
    const std::u16string type = dataType;
    const bool stringType = type == u"string" || type == u"QName";
    const bool integerType = type == u"integer" || type == u"decimal";
    // Unsupported types are refused before the ParameterDef element is created, so they add
    // nothing to the document.
    if (!stringType && !integerType) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK) return E_FAIL;
    Element def;
    if (xml_->CreateNamedElement(u"ParameterDef", name_.c_str(), namespace_.c_str(), &def, root, true) != S_OK)
        return E_FAIL;
    auto property = [&](const WCHAR* name, Element* out) {
        return xml_->CreateProperty(def, name, kPsfUri, out) == S_OK;
    };
    Element p;
    if (!property(u"DataType", &p) || xml_->AddValue(p, dataType, kXsdUri, u"QName") != S_OK) return E_FAIL;
    if (!property(u"UnitType", &p) || xml_->AddValue(p, unitType, nullptr, u"string") != S_OK) return E_FAIL;
    if (stringType) {
        StringParameterLimits limits;
        // The base versions of both limit getters return S_OK without filling anything, so a
        // keyword that does not override its getter publishes zeros and an empty default text.
        if (FAILED(GetStringParameterLimits(&limits))) return E_FAIL;
        if (!property(u"DefaultValue", &p) || xml_->AddValue(p, limits.defaultText.c_str(), nullptr, u"string") != S_OK)
            return E_FAIL;
        if (!property(u"MinLength", &p) || xml_->AddIntegerValue(p, limits.minLength) != S_OK) return E_FAIL;
        if (!property(u"MaxLength", &p) || xml_->AddIntegerValue(p, limits.maxLength) != S_OK) return E_FAIL;
    } else {
        IntegerParameterLimits limits;
        if (FAILED(GetIntegerParameterLimits(&limits))) return E_FAIL;
        if (!property(u"Multiple", &p) || xml_->AddIntegerValue(p, limits.step) != S_OK) return E_FAIL;
        if (!property(u"MaxValue", &p) || xml_->AddIntegerValue(p, limits.maximum) != S_OK) return E_FAIL;
        if (!property(u"MinValue", &p) || xml_->AddIntegerValue(p, limits.minimum) != S_OK) return E_FAIL;
        if (!property(u"DefaultValue", &p) || xml_->AddIntegerValue(p, limits.defaultValue) != S_OK) return E_FAIL;
    }
    if (!property(u"Mandatory", &p) || xml_->AddValue(p, mandatory, kPskUri, u"QName") != S_OK) return E_FAIL;
    std::u16string display;
    if (GetDisplayName(&display) != S_OK) return E_FAIL;
    if (!display.empty() && xml_->AddDisplayName(def, display.c_str()) != S_OK) return E_FAIL;
    if (IsHiddenInUI() != 0 && xml_->AddDisplayUIHide(def) != S_OK) return E_FAIL;
    return S_OK;
}

HRESULT CPTKeywordManagerBase::ReadParameterInit(const WCHAR* dataType) {
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    if (dataType == nullptr) return E_INVALIDARG;
    Element init;
    HRESULT hr = xml_->FindParameterInit(name_.c_str(), namespace_.c_str(), &init);
    // Covers both failures and S_FALSE for an absent entry; in neither case is SetValue called.
    if (hr != S_OK) return hr;
    const std::u16string type = dataType;
    if (type == u"QName" || type == u"string") {
        KeywordExtra extra;
        hr = xml_->GetValueText(init, &extra.text);
        if (hr != S_OK) return hr;
        // String parameters travel in extra.text with 0 as the value; integer ones travel in the
        // value, with an empty extra. "decimal", though accepted by AddParameterDef, ends in
        // E_FAIL here.
        return SetValue(0, &extra);
    }
    if (type == u"integer") {
        LONG v = 0;
        hr = xml_->GetIntegerValue(init, &v);
        if (hr != S_OK) return hr;
        KeywordExtra extra;
        return SetValue(v, &extra);
    }
    return E_FAIL;
}

HRESULT CPTKeywordManagerBase::WriteParameterInit(const Document& document, const WCHAR* dataType) {
    if (!document) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    if (dataType == nullptr) return E_INVALIDARG;
    const std::u16string type = dataType;
    const bool stringType = type == u"QName" || type == u"string";
    if (!stringType && type != u"integer") return E_FAIL;
    LONG value = 0;
    std::u16string text;
    // Read before the document is changed, so a keyword without a readable value leaves the old
    // entry standing.
    if (FAILED(GetValue(&value, &text))) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK) return E_FAIL;
    Element init;
    if (xml_->CreateNamedElement(u"ParameterInit", name_.c_str(), namespace_.c_str(), &init, Node(), false) != S_OK)
        return E_FAIL;
    if (PlaceEntry(root, u"ParameterInit", init) != S_OK) return E_FAIL;
    HRESULT hr = stringType ? xml_->AddValue(init, text.c_str(), nullptr, nullptr) : xml_->AddIntegerValue(init, value);
    return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT CPTKeywordManagerBase::ValidateParameterInit(const Document& document, const WCHAR* dataType) {
    if (!document) return E_INVALIDARG;
    if (!initialized_ || xml_ == nullptr) return E_FAIL;
    HRESULT hr = xml_->SetDocument(document);
    if (FAILED(hr)) return hr;
    // As with features, an absent entry gives S_FALSE and passes on to the write, which then adds
    // it from the current value.
    hr = ReadParameterInit(dataType);
    if (FAILED(hr)) return hr;
    hr = WriteParameterInit(document, dataType);
    if (FAILED(hr)) return hr;
    return S_OK;
}

// Writes an integer under a psk name given by the caller instead of the keyword's own, for
// keywords that need further parameters. It checks only the XML handler, not initialized_.
HRESULT CPTKeywordManagerBase::WriteIntegerParameterInit(const Node& parent, const WCHAR* local, LONG value) {
    if (!parent || local == nullptr) return E_INVALIDARG;
    if (xml_ == nullptr) return E_FAIL;
    Element init;
    if (xml_->CreateNamedElement(u"ParameterInit", local, kPskUri, &init, Node(), false) != S_OK) return E_FAIL;
    Element old;
    // The lookup takes no document and depends on the one the handler is set to. The parent
    // argument is used only when no such entry is found; an existing entry is replaced where it
    // stands.
    HRESULT hr = xml_->FindParameterInit(local, kPskUri, &old);
    if (FAILED(hr)) return E_FAIL;
    if (hr == S_OK) {
        Node oldParent;
        if (old.get_parentNode(&oldParent) != S_OK || xml_->ReplaceChild(oldParent, init, old) != S_OK) return E_FAIL;
    } else if (xml_->AppendChild(parent, init) != S_OK) {
        return E_FAIL;
    }
    return xml_->AddIntegerValue(init, value) == S_OK ? S_OK : E_FAIL;
}

}  // namespace PTProvider
