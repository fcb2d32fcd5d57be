// A store list's entry removed by name. The first byte gives the key's
// length (up to 40), the key follows, the rest is the list.
// Invariants: a removal takes out exactly one run of bytes that starts at
// the list's start or after a 0xFF and ends with a 0xFF, and the name of
// that run is the key (compared without regard to case); without a removal
// the bytes are unchanged; removing again until nothing is removed ends.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrange/app/store_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t keyLength = std::min<size_t>(data[0] % 41, size - 1);
  const std::string key(reinterpret_cast<const char*>(data) + 1, keyLength);
  const std::vector<uint8_t> before(data + 1 + keyLength, data + size);
  std::vector<uint8_t> list = before;
  if (!zv::arr::DropStoreListEntry(&list, key)) {
    if (list != before) std::abort();
    return 0;
  }
  if (list.size() >= before.size()) std::abort();
  // The removed run: where the lists first differ, as long as the difference.
  size_t at = 0;
  while (at < list.size() && list[at] == before[at]) ++at;
  const size_t length = before.size() - list.size();
  // The run's start may lie earlier where the same bytes repeat: find a start
  // at or before the first difference that fits the rule.
  bool fits = false;
  for (size_t a = at + 1; a-- > 0 && !fits;) {
    if (a + length > before.size()) continue;
    if (!std::equal(before.begin(), before.begin() + std::ptrdiff_t(a), list.begin())) continue;
    if (!std::equal(before.begin() + std::ptrdiff_t(a + length), before.end(), list.begin() + std::ptrdiff_t(a))) continue;
    if ((a > 0 && before[a - 1] != 0xFF) || before[a + length - 1] != 0xFF) continue;
    size_t from = a < a + length - 1 && before[a] == 1 ? a + 1 : a, to = from;
    while (to < a + length - 1 && before[to] != 0) ++to;
    std::string name(before.begin() + std::ptrdiff_t(from), before.begin() + std::ptrdiff_t(to));
    fits = name.size() == key.size();
    for (size_t i = 0; fits && i < name.size(); ++i)
      fits = std::tolower(uint8_t(name[i])) == std::tolower(uint8_t(key[i]));
  }
  if (!fits) std::abort();
  for (size_t n = 0; zv::arr::DropStoreListEntry(&list, key); ++n)
    if (n > before.size()) std::abort();
  return 0;
}
