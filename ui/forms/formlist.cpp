/*
 * Turns a printer's form-list reply into entries, and filters and searches such entries.
 * ReadLocalFormList asks for the reply's size, fetches it, has ParseFormListReply check the head
 * and then runs ParseFormListRecords twice, first to count and then to fill. Its entries are
 * neither filtered nor checked with IsFormInfo; FilterFormList does that on the caller's array.
 */
#include "ui/forms/formlist.h"

#include <cstring>

#include "platform/base/endian.h"
#include "ui/forms/formfile.h"

namespace Forms {

bool IsFormInfo(const BYTE* record, size_t length) {
    return record && length >= 7 && length <= kFormInfoMax && std::memcmp(record, "FMI001", 6) == 0;
}

// A valid record may be as short as 7 bytes, so the length does not bound this copy: record must
// point to at least 69 readable bytes (35 + 34).
void CopyFormAttributes(BYTE* block34, const BYTE* record, size_t length) {
    if (!block34 || !IsFormInfo(record, length)) return;
    // Bytes past the record's length are those of its 256-byte buffer.
    std::memcpy(block34, record + kFormInfoAttrOffset, kAttrBytes);
}

void FilterFormList(FormListEntry* entries, int* count, int colour, int resolutionLimit) {
    if (!entries || !count) return;
    int kept = 0;
    for (int i = 0; i < *count; ++i) {
        const FormListEntry& e = entries[i];
        const BYTE* attr = e.record + kFormInfoAttrOffset;
        const bool drop =
            !IsFormInfo(e.record, e.length) ||
            (colour && attr[offsetof(FormAttributeBlock, colour)] != colour) ||
            (resolutionLimit && zv::le::geti16(attr, offsetof(FormAttributeBlock, resolution)) > resolutionLimit);
        if (drop) continue;
        // Kept entries slide down over dropped ones: with entry 1 of three dropped, entry 2 moves
        // to index 1 and the count becomes 2. Entries past the new count are left stale.
        if (kept != i) std::memmove(&entries[kept], &entries[i], sizeof(FormListEntry));
        ++kept;
    }
    *count = kept;
}

int FindFormInfoByName(const char* name, BYTE* record, DWORD* length, const FormListEntry* entries, int count) {
    if (!name || !entries) return 0;
    for (int i = 0; i < count; ++i) {
        // The comparison stops at the field's 25 bytes, so an unterminated name field is not
        // overrun. The length test then refuses a longer name that agrees only in its first 25
        // characters.
        if (strncmp(entries[i].name, name, sizeof entries[i].name) != 0 || std::strlen(name) >= sizeof entries[i].name)
            continue;
        if (record) std::memcpy(record, entries[i].record, kFormInfoMax);
        if (length) *length = entries[i].length;
        return 1;
    }
    return 0;
}

bool ParseFormListReply(const BYTE* reply, size_t size, size_t* recordsOffset, size_t* recordsSize) {
    static constexpr char kHead[] = "@RKP SDC FORMLIST";
    constexpr size_t headLen = sizeof kHead - 1;
    if (!reply || size < headLen || std::memcmp(reply, kHead, headLen) != 0) return false;
    size_t i = headLen;
    while (i < size && (reply[i] == ' ' || reply[i] == '=')) ++i;
    if (i >= size) return false;
    uint64_t count = 0;
    bool digits = false;
    // Characters other than digits are passed over up to the line end, so "1,234" reads as 1234.
    for (; i < size && reply[i] != '\r' && reply[i] != '\n'; ++i) {
        if (reply[i] < '0' || reply[i] > '9') continue;
        count = count * 10 + (reply[i] - '0');
        digits = true;
        // Tested after each digit, which also keeps the count from overflowing on a long run of
        // digits.
        if (count > kMaxLocalReply) return false;
    }
    if (!digits || i >= size) return false;
    while (i < size && (reply[i] == '\r' || reply[i] == '\n')) ++i;
    // The announced count must match the rest exactly. With "=20", CR and LF after the 17-byte
    // head, the records start at 22 and the reply must be 42 bytes long.
    if (i >= size || reply[i] == 0 || size - i != count) return false;
    if (recordsOffset) *recordsOffset = i;
    if (recordsSize) *recordsSize = static_cast<size_t>(count);
    return true;
}

int ParseFormListRecords(const BYTE* records, size_t size, FormListEntry* entries, int capacity) {
    if (!records) return 0;
    int count = 0;
    size_t at = 0;
    // Each length is checked against the bytes left before it is used, so at never passes size and
    // the subtraction cannot wrap. A truncated last record ends the walk uncounted. With N = 3 and
    // M = 10 a record takes 16 bytes.
    while (true) {
        if (size - at < 1) break;
        ++at;  // not interpreted
        if (size - at < 1) break;
        const size_t n = records[at++];
        if (size - at < n) break;
        const BYTE* name = records + at;
        at += n;
        if (size - at < 1) break;
        const size_t m = records[at++];
        if (size - at < m) break;
        if (entries && count < capacity) {
            FormListEntry& e = entries[count];
            std::memset(&e, 0, sizeof e);
            std::memcpy(e.name, name, n < 24 ? n : 24);
            std::memcpy(e.record, records + at, m);
            e.length = static_cast<DWORD>(m);
        }
        at += m;
        ++count;
    }
    return entries && count > capacity ? capacity : count;
}

int ReadLocalFormList(const char* printer, Printer::QkapiBinding& binding, std::vector<FormListEntry>& entries) {
    entries.clear();
    DWORD size = 0;
    // With no buffer, -4 is the expected answer and carries the size needed; any other result
    // counts as failure.
    if (Printer::SendFormListInquiry(printer, binding, nullptr, 0, &size) != -4) return 0;
    if (size == 0) return 1;
    if (size > kMaxLocalReply) return 0;
    std::vector<BYTE> reply(size);
    DWORD received = 0;
    if (Printer::SendFormListInquiry(printer, binding, reply.data(), size, &received) != 0) return 0;
    if (received > size) return 0;
    size_t offset = 0, records = 0;
    if (!ParseFormListReply(reply.data(), received, &offset, &records)) return 1;
    const int count = ParseFormListRecords(reply.data() + offset, records, nullptr, 0);
    entries.resize(static_cast<size_t>(count));
    ParseFormListRecords(reply.data() + offset, records, entries.data(), count);
    return 1;
}

}  // namespace Forms
