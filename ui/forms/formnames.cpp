/*
 * Checks form names, joins path components and converts text between UTF-16 and the system code
 * page. Both name checks share one template, so the rule is the same for either character type.
 */
#include "ui/forms/formnames.h"

#include <cstring>

#include "platform/base/strings.h"

namespace Forms {
namespace {

template <typename C>
bool ValidName(const C* name) {
    if (!name) return false;
    int n = 0;
    for (; name[n]; ++n) {
        if (n >= kMaxFormName) return false;
        // A negative char becomes a very large unsigned value here and so fails every range below.
        const auto c = static_cast<unsigned>(name[n]);
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' ||
                        c == '%' || c == '\'' || c == '(' || c == ')' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return n >= 1;
}

}  // namespace

bool IsValidFormNameW(LPCWSTR name) { return ValidName(name); }
bool IsValidFormName(LPCSTR name) { return ValidName(name); }

bool AppendPathComponent(LPWSTR path, LPCWSTR name) {
    if (!path || !name) return false;
    size_t len = 0;
    while (len < kMaxPath && path[len]) ++len;
    if (len >= kMaxPath) return false;
    size_t nameLen = 0;
    while (name[nameLen]) ++nameLen;
    // The 2 stands for a backslash and the terminator, and is reserved even when path already ends
    // with a backslash. A path of 250 with a name of 8 just fits; a name of 9 is refused.
    if (len + nameLen + 2 > kMaxPath) return false;
    if (len && path[len - 1] != u'\\') path[len++] = u'\\';
    for (size_t i = 0; i < nameLen; ++i) path[len + i] = name[i];
    path[len + nameLen] = 0;
    return true;
}

char* WideToAnsiAlloc(LPCWSTR text) {
    if (!text) return nullptr;
    // Length -1 makes the count include the terminator, so an empty text gives 1 and still gets an
    // allocation.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    auto* out = new char[n];
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, n, nullptr, nullptr) != n) {
        delete[] out;
        return nullptr;
    }
    out[n - 1] = 0;
    return out;
}

WCHAR* AnsiToWideAlloc(LPCSTR text) {
    if (!text) return nullptr;
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* out = new WCHAR[n];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, n) != n) {
        delete[] out;
        return nullptr;
    }
    out[n - 1] = 0;
    return out;
}

}  // namespace Forms
