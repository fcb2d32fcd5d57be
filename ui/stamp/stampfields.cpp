// Field keywords of text stamps.
#include "ui/stamp/stampfields.h"

#include <vector>

#include "platform/base/locale.h"
#include "platform/sync/iptable.h"
#include "platform/sync/sync.h"

namespace Stamp {
namespace {

// The user's default locale.
constexpr LCID kUserDefault = 1024;

// Stops at the first NUL or at capacity, whichever comes first, so a buffer that is full and has
// no NUL is still read within its bounds.
std::u16string Terminated(const WCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return std::u16string(text, n);
}

// Works for both GetDateFormatW and GetTimeFormatW because they take the same parameters. The
// first call passes no buffer and returns the length needed, counting the terminating NUL; the
// second fills the buffer. A null time means the current local time to both functions.
template <class Format>
bool FormatTime(Format format, const SYSTEMTIME* time, std::u16string* out) {
    const int length = format(kUserDefault, LOCALE_NOUSEROVERRIDE, time, nullptr, nullptr, 0);
    if (length <= 0) return false;
    std::vector<WCHAR> text(size_t(length) + 1, 0);
    if (format(kUserDefault, LOCALE_NOUSEROVERRIDE, time, nullptr, text.data(), length) == 0) return false;
    *out = Terminated(text.data(), text.size());
    return true;
}

// Asks for the table size first, then reads the table into a buffer of that size. If the table
// outgrows the buffer between the two calls, the second call fails and so does the field.
bool AddressText(std::u16string* out) {
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    if (size == 0) return false;
    std::vector<unsigned char> bytes(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR || table->dwNumEntries == 0) return false;
    std::vector<DWORD> addresses(table->dwNumEntries);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) addresses[i] = table->table[i].dwAddr;
    DWORD chosen = 0;
    if (!ChooseAddress(addresses.data(), addresses.size(), &chosen)) return false;
    char dotted[16];
    zv::DottedAddress(chosen, dotted);
    out->assign(dotted, dotted + std::char_traits<char>::length(dotted));
    return true;
}

}  // namespace

const FieldMap& DefaultKeywords() {
    static const FieldMap keywords = {
        {kFieldUser, u"'user'"}, {kFieldComputer, u"'pc'"}, {kFieldAddress, u"'ip'"}, {kFieldDate, u"'date'"},
        {kFieldTime, u"'time'"}, {kFieldDocument, u"'doc'"}, {kFieldCopy, u"'col'"},
    };
    return keywords;
}

// Later steps override earlier ones: custom keywords, then defaults, then line breaks, then the
// clearing for a security text. That last step has to follow the defaults, which would otherwise
// fill the emptied entries again.
FieldMap ExpansionKeywords(const FieldMap& custom, IStampData& stamp) {
    FieldMap keywords = custom;
    for (const auto& [id, keyword] : DefaultKeywords()) {
        auto it = keywords.find(id);
        // An empty custom keyword counts as missing and gets the default, so a caller cannot
        // switch a field off by passing an empty string.
        if (it == keywords.end() || it->second.empty()) keywords[id] = keyword;
    }
    if (!IsPatternLayout(stamp)) {
        keywords[kFieldReturn] = u"\r";
        keywords[kFieldLineFeed] = u"\n";
    }
    // A security text shows "'doc'" and "'col'" as typed.
    if (stamp.GetValue(37).IntValue() == kSecurityText) {
        // Emptied rather than erased; Expand skips empty keywords, so the text keeps these words
        // unreplaced.
        keywords[kFieldDocument].clear();
        keywords[kFieldCopy].clear();
    }
    return keywords;
}

// For {0, A, B} the answer is A; for {0, 0} it is 0, still with true, because the list was not
// empty.
bool ChooseAddress(const DWORD* addresses, size_t count, DWORD* chosen) {
    if (count == 0) return false;
    *chosen = addresses[0];
    for (size_t i = 0; i < count; ++i) {
        if (addresses[i] != 0) {
            *chosen = addresses[i];
            break;
        }
    }
    return true;
}

void CStampFields::SetFields(const FieldMap& keywords, const FieldMap& values) {
    // CustomKeywords and FieldValues return references to these maps, so a caller can pass one of
    // them back to change only the other; that map is then left as it is.
    if (&keywords != &keywords_) keywords_ = keywords;
    if (&values != &values_) values_ = values;
}

// Repeatedly takes the leftmost keyword at or after p, copies the text before it, appends the
// value and moves p past the keyword. With user "Ann" and document "a.txt", "By 'user' 'doc'"
// finds 'user' at 3, sets p to 9, finds 'doc' at 10 and gives "By Ann a.txt". The output is filled
// only at the end, so a failure leaves it empty.
int CStampFields::Expand(IStampData& stamp, std::u16string* out) {
    if (!out) return 0;
    out->clear();
    const std::u16string text = stamp.GetValue(5).StringValue();
    const FieldMap keywords = ExpansionKeywords(keywords_, stamp);
    std::u16string result;
    size_t p = 0;
    for (;;) {
        size_t found = std::u16string::npos;
        int foundId = -1;
        size_t foundLength = 0;
        // The map runs in id order, so on equal positions the smaller id
        // stays.
        for (const auto& [id, keyword] : keywords) {
            // An empty keyword would match at p with length 0, and p would never advance.
            if (keyword.empty()) continue;
            const size_t at = text.find(keyword, p);
            if (at != std::u16string::npos && (found == std::u16string::npos || at < found)) {
                found = at;
                foundId = id;
                foundLength = keyword.size();
            }
        }
        if (found == std::u16string::npos) {
            result.append(text, p, std::u16string::npos);
            break;
        }
        result.append(text, p, found - p);
        // The text before the break is already in the result; the break and what follows it are
        // dropped.
        if (foundId == kFieldReturn || foundId == kFieldLineFeed) break;
        const auto value = values_.find(foundId);
        // A value that is present but empty still counts as set and replaces the keyword with
        // nothing.
        if (value != values_.end()) {
            result += value->second;
        } else {
            std::u16string system;
            // One field that cannot be had fails the whole expansion, including a custom keyword
            // under an id that has neither a value nor a case in GetFieldValue.
            if (!GetFieldValue(&system, foundId, nullptr)) return 0;
            result += system;
        }
        p = found + foundLength;
    }
    *out = std::move(result);
    return 1;
}

int CStampFields::GetFieldValue(std::u16string* out, int id, const SYSTEMTIME* time) {
    if (!out) return 0;
    out->clear();
    switch (id) {
        case kFieldUser: {
            WCHAR name[257] = {};
            // The size goes in as the buffer's capacity in characters, including room for the NUL.
            DWORD size = 257;
            if (!GetUserNameW(name, &size)) return 0;
            *out = Terminated(name, 257);
            return 1;
        }
        case kFieldComputer: {
            WCHAR name[16] = {};
            DWORD size = 16;
            if (!GetComputerNameW(name, &size)) return 0;
            *out = Terminated(name, 16);
            return 1;
        }
        case kFieldAddress: return AddressText(out) ? 1 : 0;
        case kFieldDate: return FormatTime(GetDateFormatW, time, out) ? 1 : 0;
        case kFieldTime: return FormatTime(GetTimeFormatW, time, out) ? 1 : 0;
        case kFieldDocument: *out = u"Document Name"; return 1;
        case kFieldCopy: *out = u"1"; return 1;
        default: return 0;
    }
}

}  // namespace Stamp
