// Paper-size names through the driver UI library's texts, and the message
// that lists the paper sizes that can be combined.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace zv::arr {

class CDrvUIDll;

// The UI text id of a paper-size code (10128 for a code not in the table).
uint32_t PaperSizeTextId(uint32_t code);
// The name of the code; empty when the library gives none. Also in *text.
std::u16string GetPaperSizeName(const CDrvUIDll* ui, std::u16string* text, uint32_t code);
// UI text 10003 as a format of three texts: the names of those of A3, A4, B4
// and B5 (codes 8, 9, 12, 13) the supported-paper map holds, joined by ",";
// UI text 10061; UI text 10063. Also in *text.
std::u16string FormatSupportedPaperText(const CDrvUIDll* ui, const std::map<uint32_t, std::u16string>& supported,
                                        std::u16string* text);
// A printf-like format of wide texts: each "%s" (also "%ls", "%S") takes the
// next argument, "%%" is a percent sign; anything else stays as it is.
std::u16string FormatTexts(const std::u16string& format, std::initializer_list<std::u16string> args);

}  // namespace zv::arr
