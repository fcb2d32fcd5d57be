/*
 * Builds a UI string in one pass over its pattern, judging a "%" by the character after it.
 */
#include "ui/controls/textformat.h"

#include <string>

namespace UIProc {

std::u16string FormatOneArgument(const std::u16string& pattern, char16_t kind, const std::u16string& argument) {
    std::u16string out;
    bool used = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // A "%" at the very end has no partner and is copied as it is.
        if (c == u'%' && i + 1 < pattern.size()) {
            const char16_t next = pattern[i + 1];
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (!used && next == kind) {
                // The argument is not scanned, so a "%" inside it stays. "%d of %d" with 5 gives
                // "5 of %d".
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::u16string FormatOneNumber(const std::u16string& pattern, LONG number) {
    const std::string digits = std::to_string(number);
    return FormatOneArgument(pattern, u'd', std::u16string(digits.begin(), digits.end()));
}

}  // namespace UIProc
