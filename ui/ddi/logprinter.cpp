/*
 * Fills two model records, one for the logical printer and one for the UI, from whichever source
 * the core offers. Load hands the object itself to the core's VisitRootInfo, and the core's answer
 * arrives through FromRecord, a plain field copy, or FromElement, a walk through short tag and
 * attribute names. Single values missing from the element read as 0 or empty text, while a missing
 * main child fails the whole fill. The language check runs after the language is set, because it
 * reads that field.
 */
#include "ui/ddi/logprinter.h"

#include <cstring>

#include "platform/base/locale.h"
#include "platform/base/sysinfo.h"
#include "ui/core/cfxinfo.h"
#include "ui/core/coreelements.h"

namespace UIProc {

namespace {

using UICore::CCoreBaseInfo;

// A number attribute of the first child with that tag; 0 when missing.
LONG Number(const CCoreBaseInfo* parent, const WCHAR* tag, const WCHAR* name) {
    LONG value = 0;
    if (parent == nullptr || !parent->GetAttributeInt(tag, name, &value)) return 0;
    return value;
}

// A text attribute of the first child with that tag, read into a buffer of
// 260 characters; empty when missing.
std::u16string Text(const CCoreBaseInfo* parent, const WCHAR* tag, const WCHAR* name) {
    WCHAR buffer[MAX_PATH] = {};
    if (parent == nullptr || !parent->GetAttribute(tag, name, buffer, MAX_PATH)) return {};
    return buffer;
}

// The processor architecture of the machine (not of this build) is 64-bit.
bool NativeIs64Bit() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

// Stores the four numbers in the order of kNames. A missing set or attribute gives 0 for that
// entry, so no old margin survives a refill. The cast keeps the low 16 bits, so 65537 would be
// stored as 1.
void ReadMargins(const CCoreBaseInfo* set, WORD out[4]) {
    static const WCHAR* const kNames[4] = {u"cx", u"cy", u"cz", u"da"};
    for (int i = 0; i < 4; ++i) {
        LONG v = 0;
        out[i] = (set != nullptr && set->GetAttributeInt(nullptr, kNames[i], &v)) ? static_cast<WORD>(v) : 0;
    }
}

// Packs two numbers into one DWORD, "dh" in the high word and "di" in the low: 2 and 3 give
// 0x00020003. A missing entry gives 0, whatever missingLow says; missingLow counts only when the
// entry exists without "di".
DWORD DotCorrection(const CCoreBaseInfo* entry, LONG missingLow) {
    if (entry == nullptr) return 0;
    LONG high = 0, low = missingLow;
    entry->GetAttributeInt(nullptr, u"dh", &high);
    entry->GetAttributeInt(nullptr, u"di", &low);
    // The mask keeps a negative low value from spilling into the high word: high 0 and low -1 give
    // 0x0000FFFF.
    return (static_cast<DWORD>(high) << 16) + (static_cast<DWORD>(low) & 0xFFFFu);
}

}  // namespace

CLogPrinter::CLogPrinter() = default;
CLogPrinter::~CLogPrinter() = default;

// A failed visit leaves loaded at 0, so a later call tries again; after a success the core is not
// asked any more, and even a null core then gives 1.
int CLogPrinter::Load(UICore::IUICore* core) {
    if (loaded) return 1;
    if (core == nullptr) return 0;
    DWORD form = 0;
    if (!core->GetCurrentItemId(kFormSupportFunction, &form)) form = 0;
    // Set here because neither FromRecord nor FromElement touches this field. Only the low 16 bits
    // of the item are kept.
    wFormSupport = static_cast<WORD>(form);
    loaded = core->VisitRootInfo(this) ? 1 : 0;
    return loaded;
}

void CLogPrinter::ComputeLanguageUsable() {
    // The flag drops to 0 in one case: a Japanese model (0x411) for a user whose default language
    // is not exactly 0x411.
    modelLanguageUsable = (wLangID == 0x411 && GetUserDefaultLangID() != 0x411) ? 0 : 1;
}

int CLogPrinter::FromRecord(const UICore::ModelInfoRecord* r) {
    if (r == nullptr) return 0;
    visited_ = 1;
    wVersion = kLogPrinterVersion;
    wLangID = r->wLangID;
    wCacheCalcType = r->wCacheCalcType;
    wCapabilities1 = r->wCapabilities1;
    wCapabilities2 = r->wCapabilities2;
    dwCapabilities3 = r->dwCapabilities3;
    dwCapabilities4 = r->dwCapabilities4;
    dwCapabilities5 = r->dwCapabilities5;
    wPanel = r->wPanel;
    wSlotStatus = r->wSlotStatus;
    dwMinCollatableMem = r->dwMinCollatableMem;
    wPrintRatePPM = r->wPrintRatePPM;
    wBPP = r->wBPP;
    // The sizes come from the destination arrays, so the record's arrays must be at least as large
    // as these.
    std::memcpy(wMargin4mm, r->wMargin4mm, sizeof wMargin4mm);
    std::memcpy(wMargin5mm, r->wMargin5mm, sizeof wMargin5mm);
    std::memcpy(dwDotCorrectInfo, r->dwDotCorrectInfo, sizeof dwDotCorrectInfo);
    // The three text fields are not set on this path and keep what they held before.
    ComputeLanguageUsable();
    return 1;
}

int CLogPrinter::FromElement(CCoreBaseInfo* rootInfo) {
    if (rootInfo == nullptr) return 0;
    const CCoreBaseInfo* a = rootInfo->FindChild(u"a");
    if (a == nullptr) return 0;
    visited_ = 2;
    wVersion = kLogPrinterVersion;

    // Language: primary language from v/A "ag", sub-language from v/A/B "ai".
    wLangID = 0;
    const CCoreBaseInfo* v = a->FindChild(u"v");
    const CCoreBaseInfo* lang = v != nullptr ? v->FindChild(u"A") : nullptr;
    const CCoreBaseInfo* sub = lang != nullptr ? lang->FindChild(u"B") : nullptr;
    LONG primary = 0, sublang = 0;
    // Both parts must be read, or the language stays 0. A non-null sub implies a non-null lang, so
    // lang needs no check of its own.
    if (sub != nullptr && lang->GetAttributeInt(nullptr, u"ag", &primary) &&
        sub->GetAttributeInt(nullptr, u"ai", &sublang)) {
        // A language id holds the sub-language above bit 10: primary 17 and sub-language 1 give
        // 1024 + 17 = 1041 (0x411), the value ComputeLanguageUsable looks for.
        wLangID = static_cast<WORD>((static_cast<DWORD>(sublang) << 10) | static_cast<DWORD>(primary));
    }

    wCacheCalcType = static_cast<WORD>(Number(a, u"e", u"w"));
    wCapabilities1 = static_cast<WORD>(Number(a, u"G", u"aa"));
    wCapabilities2 = static_cast<WORD>(Number(a, u"u", u"aa"));
    dwCapabilities3 = static_cast<DWORD>(Number(a, u"I", u"aa"));
    dwCapabilities4 = static_cast<DWORD>(Number(a, u"J", u"aa"));
    dwCapabilities5 = static_cast<DWORD>(Number(a, u"K", u"aa"));
    wPanel = static_cast<WORD>(Number(a, u"O", u"aa"));
    wSlotStatus = static_cast<WORD>(Number(a, u"N", u"w"));
    dwMinCollatableMem = static_cast<DWORD>(Number(a, u"P", u"w"));
    wPrintRatePPM = static_cast<WORD>(Number(a, u"Q", u"w"));
    wBPP = static_cast<WORD>(Number(a, u"t", u"w"));

    const CCoreBaseInfo* margins = a->FindChild(u"aj");
    ReadMargins(margins != nullptr ? margins->FindChild(u"al") : nullptr, wMargin4mm);
    ReadMargins(margins != nullptr ? margins->FindChild(u"ak") : nullptr, wMargin5mm);

    const CCoreBaseInfo* dots = a->FindChild(u"an");
    dwDotCorrectInfo[0] = DotCorrection(dots != nullptr ? dots->FindChild(u"ao") : nullptr, 0);
    dwDotCorrectInfo[1] = DotCorrection(dots != nullptr ? dots->FindChild(u"ap") : nullptr, 0);
    // Unlike the first two entries, this one takes 1 as its low word when "di" is missing.
    dwDotCorrectInfo[2] = DotCorrection(dots != nullptr ? dots->FindChild(u"aq") : nullptr, 1);

    ComputeLanguageUsable();
    moduleName = Text(a, u"V", NativeIs64Bit() ? u"y" : u"ap");
    secondName = Text(a, u"ag", u"a");
    versionText = Text(a, u"V", NativeIs64Bit() ? u"y" : u"w");
    return 1;
}

int CUIInfo::FromRecord(const UICore::ModelInfoRecord* r) {
    if (r == nullptr) return 0;
    dwUICapabilities1 = r->dwUICapabilities1;
    // This path takes no value for the second word, so it is cleared rather than left from an
    // earlier fill.
    dwUICapabilities2 = 0;
    wPrtDlgTimeOutType = r->wPrtDlgTimeOutType;
    return 1;
}

int CUIInfo::FromElement(CCoreBaseInfo* rootInfo) {
    if (rootInfo == nullptr) return 0;
    const CCoreBaseInfo* d = rootInfo->FindChild(u"d");
    if (d == nullptr) return 0;
    dwUICapabilities1 = static_cast<DWORD>(Number(d, u"S", u"aa"));
    dwUICapabilities2 = static_cast<DWORD>(Number(d, u"Y", u"aa"));
    wPrtDlgTimeOutType = static_cast<WORD>(Number(d, u"U", u"a"));
    return 1;
}

}  // namespace UIProc
