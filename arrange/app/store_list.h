// The store list's entries as the hook writes them: the byte 1, a job file's
// name, a NUL and 0xFF; an entry runs from the byte after a 0xFF (or the
// start) up to and including the next 0xFF.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::arr {

// Removes the first entry whose whole name (after its start byte 1, up to
// its first NUL) is the key, compared without regard to case; true when one
// was removed. Bytes after the last 0xFF are no entry and stay.
bool DropStoreListEntry(std::vector<uint8_t>* list, std::string_view key);

}  // namespace zv::arr
