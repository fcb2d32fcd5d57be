// Helpers shared by the CFGX sources of the common library.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace cfgx {
// Attribute text: "\n" becomes a line feed, "\r" a carriage return; any other
// backslash pair is kept as it stands.
std::u16string Unescape(const std::u16string& text);
// Unsigned number in automatic base (decimal, "0x" hexadecimal, leading 0 octal).
DWORD ParseNumber(const std::u16string& text);
// A model name or sub-folder names one folder level: not empty, not "." or
// "..", and free of path separators, drive colons and control characters.
bool SafeName(std::u16string_view name);
bool SafeName(const char* name);
}  // namespace cfgx
