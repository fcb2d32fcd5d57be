/*
 * Takes the text limits of a function from item 0 of the UI core and tests a text against them.
 * ReadJobTextRules fills the rules; the character test and the length test then work from them
 * independently, so a caller needing both must call both.
 */
#include "ui/ddi/jobtextrules.h"

#include <vector>

#include "platform/base/strings.h"
#include "ui/core/iuicore.h"

namespace UIProc {

bool ReadJobTextRules(UICore::IUICore* core, DWORD function, JobTextRules* out) {
    if (core == nullptr || out == nullptr) return false;
    std::vector<DWORD> items;
    core->GetItemIds(function, items);
    bool hasItem = false;
    for (DWORD id : items) hasItem = hasItem || id == 0;
    // Without an item 0 the caller's rules stay as they were.
    if (!hasItem) return false;
    *out = JobTextRules{};
    // An attribute that cannot be read leaves its field at the JobTextRules default.
    LONG v = 0;
    if (core->GetItemAttributeInt(function, 0, u"q", &v)) out->charClass = v;
    v = 0;
    if (core->GetItemAttributeInt(function, 0, u"r", &v)) out->maxLength = v;
    v = 0;
    if (core->GetItemAttributeInt(function, 0, u"an", &v)) out->doubleWide = v != 0;
    return true;
}

bool UserJobTextCharsPass(const JobTextRules& rules, std::u16string_view text) {
    for (char16_t c : text) {
        // Class 1 shuts out the space, 0x20; a class other than 1 and 2 leaves only the code page
        // test below.
        if (rules.charClass == 1 && (c < 0x21 || c > 0x7E)) return false;
        if (rules.charClass == 2 &&
            !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    if (text.empty()) return true;
    // The ANSI code page must carry the text both ways.
    const std::u16string wide(text);
    const int n = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), n, narrow.data(), bytes, nullptr, nullptr) != bytes)
        return false;
    const int back = MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, nullptr, 0);
    // A character the code page replaces with a substitute comes back different, so the length or
    // the final comparison fails.
    if (back != n) return false;
    std::u16string again(static_cast<size_t>(back), u'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, again.data(), back);
    return again == wide;
}

size_t JobTextLength(const JobTextRules& rules, std::u16string_view text) {
    size_t n = 0;
    // With doubleWide, "A" followed by U+3042 counts 1 + 2 = 3.
    for (char16_t c : text) n += rules.doubleWide && c > 0xFF ? 2 : 1;
    return n;
}

bool JobTextFits(const JobTextRules& rules, std::u16string_view text) {
    // Here a limit of zero or less admits only an empty text; without doubleWide it means no
    // limit.
    if (rules.doubleWide) return JobTextLength(rules, text) <= static_cast<size_t>(rules.maxLength < 0 ? 0 : rules.maxLength);
    return rules.maxLength <= 0 || text.size() <= static_cast<size_t>(rules.maxLength);
}

}  // namespace UIProc
