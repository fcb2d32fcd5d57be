// The Feature keywords and the number of copies.
#include "ui/printticket/featurekeywords.h"

#include <cstring>
#include <memory>
#include <new>

#include "ui/ddi/devcaps.h"

namespace PTProvider {

namespace {

constexpr DWORD kPaperFunction = 200;
constexpr DWORD kSourceFunction = 201;
constexpr DWORD kCollateFunction = 502;
constexpr DWORD kColourFunction = 801;
constexpr DWORD kResolutionFunction = 419;
constexpr DWORD kOrientationFunction = 800;
constexpr DWORD kDuplexFunction = 911;
constexpr DWORD kCopiesFunction = 300;
// Selected before a resolution from a ticket is applied.
constexpr DWORD kResolutionModeFunction = 804;
constexpr DWORD kResolutionModeItem = 1;
constexpr DWORD kResolutionPresetFunction = 1000;
constexpr DWORD kResolutionPresetItem = 0;
// The records a paper or bin list is first read into.
constexpr LONG kPaperRoom = 128;
constexpr LONG kBinRoom = 64;

// Reads at most chars - 1 characters and stops early at a NUL, so a field of 64 yields 63 at the
// most and a field without a terminator is never overrun. The copy through memcpy allows for a
// record that isn't aligned for WCHAR.
std::u16string RecordName(const BYTE* record, size_t at, size_t chars) {
    std::u16string name;
    for (size_t i = 0; i + 1 < chars; ++i) {
        WCHAR c;
        std::memcpy(&c, record + at + i * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// Copied bytewise, since a field inside a packed record need not be aligned for a direct LONG
// read.
LONG ReadLong(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

WORD ReadWord(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Shared by the Feature keywords, which supply just a name and a function id. The id also decides
// in LoadFeatureOptions where the options come from.
CFeatureKeywordCommon::CFeatureKeywordCommon(CPTDataManagerPage* dataManager, const WCHAR* name, DWORD fid) {
    SetKeyword(name, kPskUri, fid);
    Initialize(dataManager);
}

// Loads on first use. A failed load leaves *options untouched, and as long as the keyword isn't
// marked loaded the next call tries again.
HRESULT CFeatureKeywordCommon::GetOptions(std::vector<OptionRecord>* options) {
    if (options == nullptr) return E_INVALIDARG;
    if (!IsLoaded()) {
        HRESULT hr = LoadValues();
        if (FAILED(hr)) return hr;
    }
    *options = options_;
    return S_OK;
}

// Builds options_ from one of two sources: paper and bin lists come as fixed-size records from the
// device capabilities, all other functions from the UI core's item ids and texts. The keyword is
// marked loaded only at the end, so the early failures leave it to be loaded again.
HRESULT CFeatureKeywordCommon::LoadFeatureOptions() {
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    std::vector<DWORD> ids;
    // Needed for paper and bins too, although their branch doesn't use the ids: without S_OK here
    // they get no options either.
    if (GetItemIds(FunctionId(), &ids) != S_OK) return E_FAIL;
    // Cleared only after the checks above, so a reload doesn't append to the old list and an early
    // failure keeps it.
    options_.clear();
    HANDLE printer = DataManager()->Binding()->Printer();
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    const DWORD fid = FunctionId();
    if (fid == kPaperFunction || fid == kSourceFunction) {
        const bool paper = fid == kPaperFunction;
        const size_t recordSize = paper ? DDI::kPaperRecordSize : DDI::kBinRecordSize;
        // One fill into room for the usual number of records answers the
        // full count; only a longer list is asked for again with room for
        // all of it (each request opens the printer's UI core).
        auto fill = [&](BYTE* into, DWORD room) {
            return static_cast<LONG>(paper ? caps.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, into, nullptr, room)
                                           : caps.DCBins(printer, nullptr, DDI::kDcBinRecords, into, nullptr, room));
        };
        LONG room = paper ? kPaperRoom : kBinRoom;
        // With nothrow a failed allocation becomes a count of 0. Like a negative answer from the
        // fill, that gives an empty list and still S_OK.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size_t(room) * recordSize]());
        LONG filled = buffer ? fill(buffer.get(), DWORD(room)) : 0;
        // For 150 papers the first call, with room for 128, answers 150; the buffer is then
        // replaced by one for 150 records and filled afresh.
        if (filled > room) {
            room = filled;
            buffer.reset(new (std::nothrow) BYTE[size_t(room) * recordSize]());
            filled = buffer ? fill(buffer.get(), DWORD(room)) : 0;
        }
        if (filled > 0) {
            // The fill writes no more records than there is room for, even
            // when forms were added in between.
            if (filled > room) filled = room;
            for (LONG i = 0; i < filled; ++i) {
                const BYTE* rec = buffer.get() + size_t(i) * recordSize;
                OptionRecord option;
                // Both record kinds begin with the 16-bit id, which becomes the option's value;
                // only paper records add a width and height.
                option.value = ReadWord(rec);
                if (paper) {
                    option.displayName = RecordName(rec, DDI::kPaperRecordName, DDI::kPaperRecordNameChars);
                    option.width = ReadLong(rec + DDI::kPaperRecordWidth);
                    option.height = ReadLong(rec + DDI::kPaperRecordHeight);
                } else {
                    option.displayName = RecordName(rec, DDI::kBinRecordName, DDI::kBinRecordNameChars);
                }
                options_.push_back(std::move(option));
            }
        }
    } else {
        // Without collation the keyword fails to load instead of offering an empty list; options_
        // has already been cleared by then.
        if (fid == kCollateFunction && DataManager()->Collates() == 0) return E_FAIL;
        const bool skipColour = fid == kColourFunction && DataManager()->ColourDevice() == 0;
        for (DWORD id : ids) {
            // Item 2 of the colour function is left out when the data manager reports no colour
            // device; the other items stay.
            if (skipColour && id == 2) continue;
            OptionRecord option;
            option.value = static_cast<LONG>(id);
            core->GetItemText(fid, id, &option.displayName);
            options_.push_back(std::move(option));
        }
    }
    SetLoaded();
    return S_OK;
}

// ---- The keywords --------------------------------------------------------------------------------

CPageInputBinCommon::CPageInputBinCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"PageInputBin", kSourceFunction) {}

CPageOutputColorCommon::CPageOutputColorCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"PageOutputColor", kColourFunction) {}

HRESULT CPageOutputColorCommon::AddOptionProperties(const Element& option, const OptionRecord&) {
    if (!option) return E_INVALIDARG;
    if (Xml() == nullptr) return E_FAIL;
    Element property;
    HRESULT hr = Xml()->CreateProperty(option, u"DeviceBitsPerPixel", kPsfUri, &property);
    // This result is dropped, and hr is overwritten by the next call, so only DriverBitsPerPixel
    // decides what the method returns.
    if (hr == S_OK) Xml()->AddIntegerValue(property, 0);
    hr = Xml()->CreateProperty(option, u"DriverBitsPerPixel", kPsfUri, &property);
    if (hr == S_OK) hr = Xml()->AddIntegerValue(property, 24);
    return hr;
}

CPageResolutionCommon::CPageResolutionCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"PageResolution", kResolutionFunction) {}

HRESULT CPageResolutionCommon::AddOptionScoredProperties(const Element& option, const OptionRecord& record) {
    if (!option) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr || Xml() == nullptr) return E_FAIL;
    LONG x = 0, y = 0;
    // The option's value is the core's item id, as LoadFeatureOptions stored it. An attribute the
    // core doesn't supply leaves its 0, which is then written as the resolution.
    core->GetItemAttributeInt(kResolutionFunction, DWORD(record.value), u"H", &x);
    core->GetItemAttributeInt(kResolutionFunction, DWORD(record.value), u"V", &y);
    Element property;
    if (Xml()->CreateScoredProperty(option, u"ResolutionX", &property) == S_OK) Xml()->AddIntegerValue(property, x);
    if (Xml()->CreateScoredProperty(option, u"ResolutionY", &property) == S_OK) Xml()->AddIntegerValue(property, y);
    return S_OK;
}

// Sets the mode first and the preset second. ReadFromPrintTicket calls it only once it has found a
// resolution to apply, so a ticket without one leaves both selections alone.
void CPageResolutionCommon::PrepareResolution() {
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return;
    core->SelectItemById(kResolutionModeFunction, kResolutionModeItem, 1, 1);
    core->SelectItemById(kResolutionPresetFunction, kResolutionPresetItem, 1, 1);
}

// Takes the resolution from a ticket in one of two ways. A named option goes through the common
// ReadFeature; otherwise the first option without a name is matched by its ResolutionX against the
// core's items. S_FALSE means the feature held nothing that could be applied.
HRESULT CPageResolutionCommon::ReadFromPrintTicket() {
    PTUICore::CUICore* core = Core();
    if (!IsInitialized() || Xml() == nullptr || core == nullptr) return E_FAIL;
    Element feature;
    HRESULT hr = Xml()->FindNamedElement(Node(), u"Feature", KeywordName().c_str(), KeywordNamespace().c_str(),
                                         &feature);
    if (hr != S_OK) return hr;
    QName named;
    if (Xml()->GetNamedDescendant(feature, u"Option", &named.first, &named.second) == S_OK) {
        PrepareResolution();
        return ReadFeature(nullptr);
    }
    NodeList options;
    if (Xml()->GetElementsByTagName(feature, u"Option", &options) != S_OK) return S_FALSE;
    Node unnamed;
    for (LONG i = 0; i < options.length(); ++i) {
        std::u16string name;
        // S_OK means this option has a name, so the loop moves on; the first one without a name is
        // taken.
        if (Xml()->GetAttribute(options.item(i), u"name", nullptr, &name) == S_OK) continue;
        unnamed = options.item(i);
        break;
    }
    if (!unnamed) return S_FALSE;
    Element scored;
    if (Xml()->FindScoredProperty(unnamed, u"ResolutionX", &scored) != S_OK) return S_FALSE;
    LONG wanted = 0;
    hr = Xml()->GetIntegerValue(scored, &wanted);
    // A success code other than S_OK, such as S_FALSE, carries no usable number and is turned into
    // E_FAIL.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    std::vector<DWORD> ids;
    if (GetItemIds(kResolutionFunction, &ids) != S_OK) return S_OK;
    for (DWORD id : ids) {
        LONG h = 0;
        // Only the horizontal value is compared, and the first match wins: for a wanted 600 and
        // items with H of 300, 600 and 600, the second is selected.
        if (!core->GetItemAttributeInt(kResolutionFunction, id, u"H", &h) || h != wanted) continue;
        PrepareResolution();
        SetValue(ItemIdToValue(LONG(id)), nullptr);
        break;
    }
    // Also reached when no item matches; the core's resolution then stays as it was.
    return S_OK;
}

// Writes the feature first, because the two scored properties are attached to the option element
// WriteFeature returns. Their numbers come from the core's current item, not from the ticket.
HRESULT CPageResolutionCommon::WriteToPrintTicket(const Document& document) {
    if (!document) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (!IsInitialized() || core == nullptr) return E_FAIL;
    Element option;
    HRESULT hr = WriteFeature(document, &option);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    LONG value = 0;
    QName name;
    // The name isn't used further; asking for it checks that the current value has an option name.
    // A failure here comes after the feature has already been written.
    if (GetValue(&value, nullptr) != S_OK || FAILED(ValueToOptionName(value, &name))) return E_FAIL;
    LONG x = 0, y = 0;
    core->GetCurrentItemAttributeInt(kResolutionFunction, u"H", &x, 0);
    core->GetCurrentItemAttributeInt(kResolutionFunction, u"V", &y, 0);
    Element property;
    if (Xml()->CreateScoredProperty(option, u"ResolutionX", &property) == S_OK) Xml()->AddIntegerValue(property, x);
    if (Xml()->CreateScoredProperty(option, u"ResolutionY", &property) == S_OK) Xml()->AddIntegerValue(property, y);
    return S_OK;
}

// Validates by a round trip: the ticket is read into the core and the resulting settings are
// written back into the same document. SetDocument has to come first, since the read works on the
// document set there. For the page resolution this means that validating can change the core's
// selection.
HRESULT CFeatureKeywordCommon::ValidateByReadAndWrite(const Document& document) {
    if (!document) return E_INVALIDARG;
    if (!IsInitialized() || Xml() == nullptr) return E_FAIL;
    HRESULT hr = Xml()->SetDocument(document);
    if (FAILED(hr)) return hr;
    // The result is ignored on purpose of the round trip: a ticket without the feature, or with
    // one that can't be read, still gets the current settings written.
    ReadFromPrintTicket();
    return FAILED(WriteToPrintTicket(document)) ? E_FAIL : S_OK;
}

HRESULT CPageResolutionCommon::ValidateInPrintTicket(const Document& document) {
    return ValidateByReadAndWrite(document);
}

CPageOrientationCommon::CPageOrientationCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"PageOrientation", kOrientationFunction) {}

CJobDuplexAllDocumentsContiguouslyCommon::CJobDuplexAllDocumentsContiguouslyCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"JobDuplexAllDocumentsContiguously", kDuplexFunction) {}

HRESULT CJobDuplexAllDocumentsContiguouslyPage::GetDisplayName(std::u16string* text) {
    if (text == nullptr) return E_INVALIDARG;
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    // The call's result isn't checked, so S_OK says that the core was asked, not that a text was
    // found.
    core->GetFunctionText(kDuplexFunction, text);
    return S_OK;
}

CDocumentCollateCommon::CDocumentCollateCommon(CPTDataManagerPage* dataManager)
    : CFeatureKeywordCommon(dataManager, u"DocumentCollate", kCollateFunction) {}

// Copies are a number rather than a list of options, so this keyword sets itself up without
// CFeatureKeywordCommon and keeps limits_ in place of options_.
CJobCopiesAllDocumentsCommon::CJobCopiesAllDocumentsCommon(CPTDataManagerPage* dataManager) {
    SetKeyword(u"JobCopiesAllDocuments", kPskUri, kCopiesFunction);
    Initialize(dataManager);
}

HRESULT CJobCopiesAllDocumentsCommon::LoadValues() {
    PTUICore::CUICore* core = Core();
    if (core == nullptr) return E_FAIL;
    // Reset first, so a value the core doesn't supply can't be left over from an earlier load.
    limits_ = IntegerParameterLimits{};
    // The model's own definition; what the core does not give stays 0.
    core->GetNumericRange(kCopiesFunction, &limits_.defaultValue, &limits_.minimum, &limits_.maximum, 1);
    limits_.step = 1;
    SetLoaded();
    return S_OK;
}

// Hands out limits_ as it stands. Unlike GetOptions it doesn't load on demand, so LoadValues must
// have run before the range and default are the model's.
HRESULT CJobCopiesAllDocumentsCommon::GetIntegerParameterLimits(IntegerParameterLimits* limits) {
    if (limits == nullptr) return E_INVALIDARG;
    *limits = limits_;
    return S_OK;
}

HRESULT CJobCopiesAllDocumentsCommon::AddToPrintCapabilities(const Document& document) {
    return AddParameterDef(document, u"integer", u"copies", u"Unconditional");
}

}  // namespace PTProvider
