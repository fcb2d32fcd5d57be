// The text form of one registry root's tree, as kept in its file.
#pragma once

#include <string_view>

namespace zv::reg {
// True when the text is a whole, well-formed tree (what the calls accept).
bool ParseHiveText(std::string_view text);
}  // namespace zv::reg
