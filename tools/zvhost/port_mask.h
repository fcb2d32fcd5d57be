// The masking of dump-port: the confidential values of a storage line
// (PASSWORD="...", AUID="...", TITLE="...") shown as "***", read without
// recursion or backtracking, so that a line of any length costs one pass. A
// value whose closing quote is missing (a line cut short) is masked to the
// line's end.
#pragma once

#include <string>
#include <string_view>

namespace zvhost {

std::string MaskPortSecrets(std::string_view line);

}  // namespace zvhost
