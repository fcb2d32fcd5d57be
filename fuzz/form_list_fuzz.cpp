// Arbitrary bytes as a local form-list reply and as form records: the head
// check, the record walk into a few entries, the filter and the attribute
// copy stay within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/forms/formlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t offset = 0, records = 0;
    const uint8_t* walk = data;
    size_t walkSize = size;
    if (Forms::ParseFormListReply(data, size, &offset, &records)) {
        if (offset + records != size) __builtin_trap();
        walk = data + offset;
        walkSize = records;
    }
    const int all = Forms::ParseFormListRecords(walk, walkSize, nullptr, 0);
    std::vector<Forms::FormListEntry> entries(3);
    const int n = Forms::ParseFormListRecords(walk, walkSize, entries.data(), 3);
    if (n > 3 || n > all) __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (entries[i].name[24] != 0 || entries[i].length > 255) __builtin_trap();
    int count = n;
    Forms::FilterFormList(entries.data(), &count, 2, 600);
    if (count > n) __builtin_trap();
    uint8_t block[34];
    std::vector<uint8_t> record(data, data + std::min<size_t>(size, 256));
    record.resize(256);
    Forms::CopyFormAttributes(block, record.data(), size);
    return 0;
}
