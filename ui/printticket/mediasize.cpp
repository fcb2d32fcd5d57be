// The media size and imageable area keywords.
#include "ui/printticket/mediasize.h"

#include <cstdint>

#include "ui/core/corequestions.h"

namespace PTProvider {

namespace {

// Moves the current paper between the UI core and PrintSchema documents, and works out the
// imageable area from that paper. The core holds a paper's width and height in tenths of a
// millimetre under the attributes c and D, while documents carry microns, so conversion happens at
// the border in both directions. Reading takes the option name and its two sizes and hands them to
// the inherited feature reader; writing lets the inherited writer make the option and then adds
// the sizes. The flag customSize_ links the steps of writing: callers clear it, the
// scored-property step raises it for the custom option, and the callers then add the two
// parameters at the document root.
constexpr DWORD kMediaPaperFunction = 200;
constexpr DWORD kMediaOrientationFunction = 800;
constexpr DWORD kMarginFunction = 546;
// Used both as the value SetValue compares with and as the item id that holds the custom width and
// height, so the two numberings must agree for this paper.
constexpr LONG kMediaCustomPaper = 256;
constexpr LONG kMargin = 5000;        // microns
constexpr LONG kNarrowMargin = 4230;  // microns, with the margin choice at 1
constexpr DWORD kLandscape = 2;

// Tenths of a millimetre into microns, kept within 32 bits.
LONG ToMicrons(LONG tenths) {
    // The product is formed in 64 bits because a LONG times 100 can overflow. 2100 tenths give
    // 210000 microns; 30000000 tenths would give 3000000000 and come back as INT32_MAX.
    const int64_t v = int64_t(tenths) * 100;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(v);
}

// Name and namespace must both match. An option with the same local name from another namespace is
// handled as a fixed-size paper.
bool IsCustomName(const QName& name) { return name.first == u"CustomMediaSize" && name.second == kPskUri; }

}  // namespace

// Integer division drops the remainder: 215900 and 215950 both give 2159, and 1 to 99 give 0.
LONG MicronsToTenths(LONG microns) { return microns >= 1 ? microns / 100 : microns; }

CPageMediaSizeCommon::CPageMediaSizeCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"PageMediaSize", kMediaPaperFunction) {}

// The extra block is required for fixed papers too, although its size is used just for the custom
// one. The paper is selected first, so a failed selection leaves the stored custom size as it was.
HRESULT CPageMediaSizeCommon::SetValue(LONG value, const KeywordExtra* extra) {
    if (extra == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    HRESULT hr = SelectValue(value, 0);
    if (!FAILED(hr) && value == kMediaCustomPaper) {
        // A size from a ticket is limited to the model's custom-size range
        // (to the maximum, then to the minimum) as a DEVMODE's is.
        LONG width = extra->width;
        LONG height = extra->height;
        WORD maxW = 0, maxH = 0, minW = 0, minH = 0;
        // A zero answer skips that bound and leaves the request unlimited on that side. With
        // widths from 900 to 2970, a request of 3200 becomes 2970 and one of 500 becomes 900. As
        // the minimum is applied last, it wins if the two bounds conflict.
        if (GetCustomPaperLimit(5, &maxW, &maxH, core->Core(), 1) != 0) {
            if (width > maxW) width = maxW;
            if (height > maxH) height = maxH;
        }
        if (GetCustomPaperLimit(4, &minW, &minH, core->Core(), 1) != 0) {
            if (width < minW) width = minW;
            if (height < minH) height = minH;
        }
        core->SetItemAttributeInt(kMediaPaperFunction, kMediaCustomPaper, u"an", 1);
        // GetPaperSize and GetCustomSizeLimits read these same attributes, so a ticket written
        // afterwards shows the limited size and not the requested one.
        core->SetItemAttributeInt(kMediaPaperFunction, kMediaCustomPaper, u"c", width);
        core->SetItemAttributeInt(kMediaPaperFunction, kMediaCustomPaper, u"D", height);
    }
    return hr;
}

HRESULT CPageMediaSizeCommon::ValueToOptionName(LONG value, QName* name) {
    if (name == nullptr) return E_INVALIDARG;
    return MakeOptionName(value, name);
}

HRESULT CPageMediaSizeCommon::OptionNameToValue(const QName& name, LONG* value) {
    if (value == nullptr) return E_INVALIDARG;
    return ParseOptionName(name, value);
}

// The record's size is in tenths and is scaled here, because the next step expects microns. For
// the custom option the two numbers go unused, since references are written in their place.
HRESULT CPageMediaSizeCommon::AddOptionScoredProperties(const Element& option, const OptionRecord& record) {
    if (!option) return E_INVALIDARG;
    QName name;
    HRESULT hr = ValueToOptionName(record.value, &name);
    if (FAILED(hr)) return hr;
    return AddMediaSizeScoredProperties(option, name, ToMicrons(record.width), ToMicrons(record.height));
}

// Serves both capabilities and tickets. A fixed paper gets its numbers in place, while the custom
// paper gets references to parameters kept at the document root. Width and height must already be
// in microns.
HRESULT CPageMediaSizeCommon::AddMediaSizeScoredProperties(const Element& option, const QName& name, LONG width,
                                                           LONG height) {
    if (!option) return E_INVALIDARG;
    if (!IsInitialized() || Xml() == nullptr) return E_FAIL;
    Element property;
    if (IsCustomName(name)) {
        if (Xml()->CreateScoredProperty(option, u"MediaSizeWidth", &property) == S_OK)
            Xml()->AddParameterRef(property, kCustomWidthParameter);
        if (Xml()->CreateScoredProperty(option, u"MediaSizeHeight", &property) == S_OK)
            Xml()->AddParameterRef(property, kCustomHeightParameter);
        // Tells the caller that the option now refers to the two parameters. The caller must
        // define them, or the references would point at nothing.
        customSize_ = 1;
    } else {
        if (Xml()->CreateScoredProperty(option, u"MediaSizeWidth", &property) == S_OK)
            Xml()->AddIntegerValue(property, width);
        if (Xml()->CreateScoredProperty(option, u"MediaSizeHeight", &property) == S_OK)
            Xml()->AddIntegerValue(property, height);
    }
    return S_OK;
}

HRESULT CPageMediaSizeCommon::GetPaperSize(LONG value, LONG* width, LONG* height) {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    // The attributes are stored by item id, so the keyword value is converted before the lookup.
    // The sizes come back in tenths of a millimetre.
    const DWORD item = static_cast<DWORD>(ValueToItemId(value));
    core->GetItemAttributeInt(kMediaPaperFunction, item, u"c", width);
    core->GetItemAttributeInt(kMediaPaperFunction, item, u"D", height);
    return S_OK;
}

HRESULT CPageMediaSizeCommon::GetCustomSizeLimits(CustomSizeLimits* limits) {
    if (limits == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    WORD maxW = 0, maxH = 0, minW = 0, minH = 0;
    // As in SetValue, 5 asks for the maximum and 4 for the minimum. The answers are collected in a
    // local structure and copied out at the end, so a failure return leaves the caller's structure
    // untouched.
    GetCustomPaperLimit(5, &maxW, &maxH, core->Core(), 1);
    GetCustomPaperLimit(4, &minW, &minH, core->Core(), 1);
    CustomSizeLimits l;
    l.minWidth = minW;
    l.maxWidth = maxW;
    l.minHeight = minH;
    l.maxHeight = maxH;
    // The default is the size now stored for the custom paper, which is what SetValue last put
    // there if it was called for that paper.
    core->GetItemAttributeInt(kMediaPaperFunction, kMediaCustomPaper, u"c", &l.defaultWidth);
    core->GetItemAttributeInt(kMediaPaperFunction, kMediaCustomPaper, u"D", &l.defaultHeight);
    *limits = l;
    return S_OK;
}

// A ticket gets the current size as ParameterInit values, while capabilities get the permitted
// range with that size as the default. Limits of 900 and 2970 tenths are written as 90000 and
// 297000 microns. Both parameters are attempted before either result is examined, so a failed
// width does not keep the height from being written.
HRESULT CPageMediaSizeCommon::AddCustomSizeParameters(const Node& parent, Kind kind) {
    CustomSizeLimits l;
    if (FAILED(GetCustomSizeLimits(&l))) return E_FAIL;
    HRESULT a, b;
    if (kind == Kind::Ticket) {
        a = WriteIntegerParameterInit(parent, kCustomWidthParameter, ToMicrons(l.defaultWidth));
        b = WriteIntegerParameterInit(parent, kCustomHeightParameter, ToMicrons(l.defaultHeight));
    } else {
        a = AddCustomSizeParameterDef(parent, kCustomWidthParameter, ToMicrons(l.minWidth), ToMicrons(l.maxWidth),
                                      ToMicrons(l.defaultWidth));
        b = AddCustomSizeParameterDef(parent, kCustomHeightParameter, ToMicrons(l.minHeight),
                                      ToMicrons(l.maxHeight), ToMicrons(l.defaultHeight));
    }
    return FAILED(a) || FAILED(b) ? E_FAIL : S_OK;
}

// Builds one parameter definition, property by property. The first failure ends the work with
// E_FAIL, and what was already added stays in the document. The three numbers must be in microns,
// to agree with the UnitType written here.
HRESULT CPageMediaSizeCommon::AddCustomSizeParameterDef(const Node& parent, const WCHAR* local, LONG minimum,
                                                        LONG maximum, LONG defaultValue) {
    if (!parent || local == nullptr) return E_INVALIDARG;
    if (Xml() == nullptr) return E_FAIL;
    CPTXmlHandler* xml = Xml();
    Element def;
    if (xml->CreateNamedElement(u"ParameterDef", local, kPskUri, &def, parent, true) != S_OK) return E_FAIL;
    Element p;
    // Each call points p at the property just created. The value must therefore be added before
    // the next call, which the left-to-right order of the conditions below ensures.
    auto property = [&](const WCHAR* name) { return xml->CreateProperty(def, name, kPsfUri, &p) == S_OK; };
    if (!property(u"DataType") || xml->AddValue(p, u"integer", kXsdUri, u"QName") != S_OK) return E_FAIL;
    if (!property(u"UnitType") || xml->AddValue(p, u"microns", nullptr, u"string") != S_OK) return E_FAIL;
    if (!property(u"Multiple") || xml->AddIntegerValue(p, 1) != S_OK) return E_FAIL;
    if (!property(u"MaxValue") || xml->AddIntegerValue(p, maximum) != S_OK) return E_FAIL;
    if (!property(u"MinValue") || xml->AddIntegerValue(p, minimum) != S_OK) return E_FAIL;
    if (!property(u"DefaultValue") || xml->AddIntegerValue(p, defaultValue) != S_OK) return E_FAIL;
    // Conditional means that the parameter is needed when an option referring to it is chosen, so
    // tickets for fixed papers may leave it out.
    if (!property(u"Mandatory") || xml->AddValue(p, u"Conditional", kPskUri, u"QName") != S_OK) return E_FAIL;
    return S_OK;
}

HRESULT CPageMediaSizeCommon::AddToPrintCapabilities(const Document& document) {
    if (!document) return E_INVALIDARG;
    // Cleared before the options are written, because a custom option met in an earlier call would
    // otherwise still count and add definitions that nothing refers to.
    customSize_ = 0;
    HRESULT hr = AddFeatureToCapabilities(document);
    if (FAILED(hr)) return hr;
    Element root;
    if (document.get_documentElement(&root) != S_OK || !root) return E_FAIL;
    // The definitions belong under the root and not inside the feature, so they wait until the
    // option list is complete. A list without the custom paper ends here.
    if (!customSize_) return S_OK;
    return FAILED(AddCustomSizeParameters(root, Kind::Capabilities)) ? E_FAIL : S_OK;
}

// Gives S_OK with a size, S_FALSE if the option lacks the property, and E_FAIL if the property is
// there but yields no number.
HRESULT CPageMediaSizeCommon::ReadSize(const Element& option, const QName& optionName, const WCHAR* property,
                                       LONG* microns) {
    Element scored;
    HRESULT hr = Xml()->FindScoredProperty(option, property, &scored);
    if (FAILED(hr)) return E_FAIL;
    if (hr != S_OK) return S_FALSE;
    // A literal number is accepted for the custom option as well; the parameter reference is
    // followed when there is none. A fixed paper without a number is an error.
    if (Xml()->GetIntegerValue(scored, microns) == S_OK) return S_OK;
    if (!IsCustomName(optionName)) return E_FAIL;
    QName ref;
    if (Xml()->GetNamedDescendant(scored, u"ParameterRef", &ref.first, &ref.second) != S_OK) return E_FAIL;
    Element init;
    if (Xml()->FindParameterInit(ref.first.c_str(), ref.second.c_str(), &init) != S_OK) return E_FAIL;
    return Xml()->GetIntegerValue(init, microns) == S_OK ? S_OK : E_FAIL;
}

HRESULT CPageMediaSizeCommon::ReadFromPrintTicket() {
    if (!IsInitialized() || Xml() == nullptr) return E_FAIL;
    Element feature;
    HRESULT hr = Xml()->FindNamedElement(Node(), u"Feature", KeywordName().c_str(), KeywordNamespace().c_str(),
                                         &feature);
    // S_FALSE is passed on unchanged here and in the next steps, so a ticket without this feature
    // or without an option changes nothing in the UI core.
    if (hr != S_OK) return hr;
    QName name;
    hr = Xml()->GetNamedDescendant(feature, u"Option", &name.first, &name.second);
    if (hr != S_OK) return hr;
    Element option;
    hr = Xml()->FindNamedElement(feature, u"Option", name.first.c_str(), name.second.c_str(), &option);
    if (hr != S_OK) return hr;
    LONG width = 0, height = 0;
    hr = ReadSize(option, name, u"MediaSizeWidth", &width);
    if (hr != S_OK) return hr;
    hr = ReadSize(option, name, u"MediaSizeHeight", &height);
    // A missing width ends the read with S_FALSE, as if there were no entry. Once a width has been
    // found, a missing height is an error, so S_FALSE becomes E_FAIL.
    if (hr != S_OK) return E_FAIL;
    KeywordExtra extra;
    extra.width = MicronsToTenths(width);
    extra.height = MicronsToTenths(height);
    // The size is handed over whichever paper is named; SetValue stores it just for the custom
    // one.
    return ReadFeature(&extra);
}

HRESULT CPageMediaSizeCommon::WriteToPrintTicket(const Document& document) {
    if (!document) return E_INVALIDARG;
    if (!IsInitialized() || Xml() == nullptr) return E_FAIL;
    Element option;
    HRESULT hr = WriteFeature(document, &option);
    // A success code other than S_OK is turned into a failure too, because the steps below need
    // the option element.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    LONG value = 0, width = 0, height = 0;
    QName name;
    // The value is read back from the UI core, so that the size written belongs to the paper
    // actually selected.
    if (GetValue(&value, nullptr) != S_OK || FAILED(ValueToOptionName(value, &name)) ||
        GetPaperSize(value, &width, &height) != S_OK)
        return E_FAIL;
    customSize_ = 0;
    if (FAILED(AddMediaSizeScoredProperties(option, name, ToMicrons(width), ToMicrons(height)))) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK || !root) return E_FAIL;
    if (customSize_) return AddCustomSizeParameters(root, Kind::Ticket);
    // Another paper: the custom paper's parameters of an earlier ticket go.
    for (const WCHAR* parameter : {kCustomWidthParameter, kCustomHeightParameter}) {
        Element init;
        hr = Xml()->FindParameterInit(parameter, kPskUri, &init);
        if (FAILED(hr)) return hr;
        // An absent parameter is no error. If a ticket held the custom paper and now names a fixed
        // one, both old ParameterInit elements are found and taken out through their parent.
        if (hr == S_OK) {
            Node parent;
            if (init.get_parentNode(&parent) != S_OK) return E_FAIL;
            hr = Xml()->RemoveChild(parent, init);
            if (FAILED(hr)) return hr;
        }
    }
    return hr;
}

HRESULT CPageMediaSizeCommon::ValidateInPrintTicket(const Document& document) {
    return ValidateByReadAndWrite(document);
}

// ---- Imageable area ----------------------------------------------------------------------------

CPageImageableSizeCommon::CPageImageableSizeCommon(CPTDataManagerPage* dataManager) {
    SetKeyword(u"PageImageableSize", kPskUri, 0);
    Initialize(dataManager);
}

// Fills the six sizes from the current paper, margin choice and orientation. A 2100 by 2970 paper
// in portrait with the 5000 margin gives size 210000 by 297000, origin 5000 and 5000, and extent
// 200000 by 287000; in landscape the size becomes 297000 by 210000 and the extent 287000 by
// 200000.
HRESULT CPageImageableSizeCommon::LoadValues() {
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    for (LONG& s : sizes_) s = 0;
    LONG w = 0, h = 0;
    core->GetCurrentItemAttributeInt(kMediaPaperFunction, u"c", &w, 0);
    core->GetCurrentItemAttributeInt(kMediaPaperFunction, u"D", &h, 0);
    LONG margin = kMargin;
    DWORD choice = 0;
    // The function is looked up first because a model may lack it. If it is absent, unreadable or
    // not at 1, the wider margin stays.
    if (UserIF::CExistFunction(core->Core()).Exists(kMarginFunction) &&
        core->GetItemId(kMarginFunction, &choice, 0) == S_OK && choice == 1)
        margin = kNarrowMargin;
    DWORD orientation = 0;
    // Unlike the margin, the orientation is required. Without it the sizes stay zero and the
    // values are not marked as loaded.
    if (core->GetItemId(kMediaOrientationFunction, &orientation, 0) != S_OK) return E_FAIL;
    const bool landscape = orientation == kLandscape;
    sizes_[0] = ToMicrons(landscape ? h : w);
    sizes_[1] = ToMicrons(landscape ? w : h);
    sizes_[2] = margin;
    sizes_[3] = margin;
    // No clamping: a paper narrower than two margins has a negative extent.
    sizes_[4] = static_cast<LONG>(int64_t(sizes_[0]) - 2 * margin);
    sizes_[5] = static_cast<LONG>(int64_t(sizes_[1]) - 2 * margin);
    SetLoaded();
    return S_OK;
}

// Writes what LoadValues stored, so that must have run first; the option record is not used. The
// overall size goes straight under the property, while origin and extent go one level deeper,
// inside ImageableArea.
HRESULT CPageImageableSizeCommon::AddOptionProperties(const Element& property, const OptionRecord&) {
    if (!property) return E_INVALIDARG;
    CPTXmlHandler* xml = Xml();
    if (xml == nullptr) return E_FAIL;
    auto add = [&](const Node& parent, const WCHAR* name, LONG value) {
        Element p;
        return xml->CreateProperty(parent, name, kPskUri, &p) == S_OK && xml->AddIntegerValue(p, value) == S_OK;
    };
    if (!add(property, u"ImageableSizeWidth", sizes_[0]) || !add(property, u"ImageableSizeHeight", sizes_[1]))
        return E_FAIL;
    Element area;
    if (xml->CreateProperty(property, u"ImageableArea", kPskUri, &area) != S_OK) return E_FAIL;
    if (!add(area, u"OriginWidth", sizes_[2]) || !add(area, u"OriginHeight", sizes_[3]) ||
        !add(area, u"ExtentWidth", sizes_[4]) || !add(area, u"ExtentHeight", sizes_[5]))
        return E_FAIL;
    return S_OK;
}

HRESULT CPageImageableSizeCommon::AddToPrintCapabilities(const Document& document) {
    if (!document) return E_INVALIDARG;
    if (!IsInitialized() || Xml() == nullptr) return E_FAIL;
    // The sizes are worked out again on each call, so they follow a paper or orientation changed
    // since the last one.
    if (FAILED(LoadValues())) return E_FAIL;
    Element root;
    if (document.get_documentElement(&root) != S_OK || !root) return E_FAIL;
    Element property;
    if (Xml()->CreateNamedElement(u"Property", KeywordName().c_str(), KeywordNamespace().c_str(), &property, root,
                                  true) != S_OK)
        return E_FAIL;
    AddOptionProperties(property, OptionRecord{});
    return S_OK;
}

}  // namespace PTProvider
