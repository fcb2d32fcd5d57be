// The model check and the channel choice.
#include "ui/printer/channelchoice.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace DDI {

namespace {

constexpr DWORD kList2[] = {0x10000006, 4};
constexpr DWORD kList3[] = {kChannelJobLanguage, 4, 0x10000003};

uint32_t Le32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool ModelMatches(const BYTE* id, size_t size, std::string_view model) {
    if (id == nullptr) return false;
    for (size_t i = 0; i + 4 <= size; ++i) {
        // The ID may hold zero bytes, so the scan steps over them and goes on to the end of size
        // instead of stopping at the first one.
        if (id[i] == 0 || std::memcmp(id + i, "MDL:", 4) != 0) continue;
        const size_t start = i + 4;
        size_t end = start;
        while (end < size && id[end] != ';') ++end;
        if (end == size) {
            // No ';' after the value: it runs to its first zero byte.
            end = start;
            while (end < size && id[end] != 0) ++end;
        }
        const size_t length = end - start;
        // The value has to be a prefix of the model, not the reverse: "MDL:AB;" fits the model
        // "ABC", "MDL:ABCD;" does not. A value that fails leaves the search running for a later
        // "MDL:".
        if (length > 0 && model.size() >= length && std::memcmp(model.data(), id + start, length) == 0) return true;
    }
    return false;
}

bool ChooseChannel(const BYTE* records, size_t count, DWORD mask, int listKind, DWORD& type) {
    const DWORD* list = nullptr;
    size_t n = 0;
    if (listKind == 2) {
        list = kList2;
        n = std::size(kList2);
    } else if (listKind == 3) {
        list = kList3;
        n = std::size(kList3);
    } else {
        return false;
    }
    if (records == nullptr) return false;
    for (size_t r = 0; r < count; ++r) {
        const BYTE* rec = records + r * 8;
        const DWORD recordType = Le32(rec);
        const DWORD bits = Le16(rec + 4);
        for (size_t t = 0; t < n; ++t) {
            // Record order beats list order: with kind 3 and mask 1, the records (4, 1) and
            // (kChannelJobLanguage, 1) give 4, although the list names the other type first. On
            // false, type keeps the caller's value.
            if (recordType == list[t] && (bits & mask) != 0) {
                type = recordType;
                return true;
            }
        }
    }
    return false;
}

}  // namespace DDI
