// UI strings are model data: where one carries a place for a value, the
// value is put in here, never by a printf-like formatter.  Exactly one
// argument goes into the first conversion of the expected kind ("%d" for a
// number, "%s" for a text); "%%" becomes "%"; every other "%" stays as it
// stands.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace UIProc {

// kind 'd' or 's'; the argument is put in as given.
std::u16string FormatOneArgument(const std::u16string& pattern, char16_t kind, const std::u16string& argument);
std::u16string FormatOneNumber(const std::u16string& pattern, LONG number);
inline std::u16string FormatOneText(const std::u16string& pattern, const std::u16string& text) {
    return FormatOneArgument(pattern, u's', text);
}

}  // namespace UIProc
