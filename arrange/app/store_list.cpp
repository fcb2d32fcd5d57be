/*
 * Scans the store list once for 0xFF terminators and, at the first entry whose name matches the
 * key, erases that whole entry in place.
 */
#include "arrange/app/store_list.h"

#include <algorithm>
#include <cctype>

namespace zv::arr {

bool DropStoreListEntry(std::vector<uint8_t>* list, std::string_view key) {
  if (!list || key.empty()) return false;
  auto same = [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); };
  size_t start = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i] != 0xFF) continue;
    // An entry without the leading 1 has its name begin at start itself. For 01 41 00 FF, from is
    // 1 and to stops at 2, giving "A".
    const size_t from = start < i && (*list)[start] == 1 ? start + 1 : start;
    size_t to = from;
    while (to < i && (*list)[to] != 0) ++to;
    const std::string_view name(reinterpret_cast<const char*>(list->data()) + from, to - from);
    if (name.size() == key.size() && std::equal(name.begin(), name.end(), key.begin(), same)) {
      list->erase(list->begin() + std::ptrdiff_t(start), list->begin() + std::ptrdiff_t(i) + 1);
      return true;
    }
    start = i + 1;
  }
  return false;
}

}  // namespace zv::arr
