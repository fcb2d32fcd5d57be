// The pieces of an in-memory dialog template as its writers append them
// (the plain DLGTEMPLATE layout the window system reads): 16- and 32-bit
// little-endian words, terminated UTF-16 texts, and the 4-byte alignment of
// each item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::dlg {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline void PutText(std::vector<uint8_t>& b, const std::u16string& text) {
    for (char16_t c : text) Put16(b, c);
    Put16(b, 0);
}

inline void Align4(std::vector<uint8_t>& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

}  // namespace zv::dlg
