// Stamp::CStampList and the store header.
#include "ui/stamp/stamplist.h"

#include <cstdint>
#include <cstring>

#include "platform/base/endian.h"
#include "ui/stamp/stampdata.h"

namespace Stamp {

namespace le = zv::le;

// Keeps stamp records in three lists and converts them to and from the store image. Find turns an
// id into a list and an index, and Put and Remove build on it, so a record's place follows from
// the id in its own bytes. Load checks the header and then passes each record through Put, so
// loading adds to what the lists already hold and replaces records of equal id.
StoreHeader ReadStoreHeader(const BYTE* image, size_t size) {
    StoreHeader h;
    if (image == nullptr || size < kStoreHeaderSize) return h;
    h.version = le::get32(image, 0);
    h.headerSize = le::get32(image, 4);
    h.recordSize = le::get32(image, 8);
    h.recordCount = le::get32(image, 12);
    return h;
}

// The operands are widened before the arithmetic: a count of 0x10000 with records of 0x10000 bytes
// gives 0x100000000 plus the header size, where 32 bits would wrap to the header size alone.
uint64_t StoreSize(const StoreHeader& h) { return uint64_t(h.headerSize) + uint64_t(h.recordCount) * h.recordSize; }

bool StoreHeaderAccepted(const StoreHeader& h, uint64_t totalSize) {
    if (h.version < kStoreVersion || h.version > kStoreVersionMost) return false;
    if (h.headerSize < kStoreHeaderSize) return false;
    // With a record size of 0 the product is 0 for any count, so a bare header would pass the size
    // comparison and Load would loop over records that have no bytes.
    if (h.recordSize == 0 && h.recordCount != 0) return false;
    // The product is refused when it does not fit 32 bits, whatever the
    // remainder would say.
    if (uint64_t(h.recordCount) * h.recordSize > 0xFFFFFFFFull) return false;
    return totalSize == 0 || StoreSize(h) == totalSize;
}

int CStampList::Clear() {
    for (auto& l : lists_) l.clear();
    return 1;
}

int CStampList::GetAt(BYTE* record, int* next, int index, int idClass) const {
    if (idClass < 1 || idClass > 3 || record == nullptr) return 0;
    const auto& l = lists_[idClass - 1];
    if (index < 0 || size_t(index) >= l.size()) return 0;
    std::memcpy(record, l[size_t(index)].data(), StampRecord::kSize);
    // With three records, index 1 gives 2 and index 2 gives -1.
    if (next != nullptr) *next = size_t(index) + 1 < l.size() ? index + 1 : -1;
    return 1;
}

int CStampList::Find(int* index, int* idClass, int id) const {
    const int cls = ListClassOfId(id);
    if (idClass != nullptr) *idClass = cls;
    int found = -1;
    // The class serves as an index unchecked, so ListClassOfId has to answer 1 to 3 for every id.
    const auto& l = lists_[cls - 1];
    for (size_t i = 0; i < l.size(); ++i) {
        // The id is read as signed 16 bits, so a negated id matches its negative int.
        if (le::geti16(l[i].data(), StampRecord::kId) == id) {
            found = int(i);
            break;
        }
    }
    if (index != nullptr) *index = found;
    return 1;
}

int CStampList::Put(const BYTE* record) {
    if (record == nullptr) return 0;
    const int id = le::geti16(record, StampRecord::kId);
    int index = -1, cls = 0;
    Find(&index, &cls, id);
    auto& l = lists_[cls - 1];
    if (index >= 0) {
        // Overwriting in place keeps the position of every record in the list.
        std::memcpy(l[size_t(index)].data(), record, StampRecord::kSize);
    } else {
        Record r;
        std::memcpy(r.data(), record, StampRecord::kSize);
        l.push_back(r);
    }
    return 1;
}

int CStampList::Remove(int id) {
    int index = -1, cls = 0;
    Find(&index, &cls, id);
    if (index < 0) return 0;
    auto& l = lists_[cls - 1];
    l.erase(l.begin() + index);
    return 1;
}

int CStampList::InitHeader(BYTE* header, int count) {
    if (header == nullptr || count < 0) return 0;
    std::memset(header, 0, kStoreHeaderSize);
    le::put32(header, 0, kStoreVersion);
    le::put32(header, 4, uint32_t(kStoreHeaderSize));
    le::put32(header, 8, uint32_t(StampRecord::kSize));
    le::put32(header, 12, uint32_t(count));
    return 1;
}

int CStampList::AppendRecords(BYTE* destination, size_t room, size_t* written, int idClass) const {
    if (idClass < 1 || idClass > 3 || destination == nullptr) return 0;
    size_t n = 0;
    for (const Record& r : lists_[idClass - 1]) {
        // n grows only after this check, so room - n cannot wrap. On 0, records that did fit are
        // already in destination and *written is unset.
        if (room - n < StampRecord::kSize) return 0;
        std::memcpy(destination + n, r.data(), StampRecord::kSize);
        n += StampRecord::kSize;
    }
    if (written != nullptr) *written = n;
    return 1;
}

int CStampList::Serialize(BYTE* buffer, size_t* size, int which) const {
    if (size == nullptr) return 0;
    std::vector<int> classes;
    if (which == 2 || which == 3) classes = {which};
    if (which == 4) classes = {2, 3};
    size_t count = 0;
    for (int c : classes) count += lists_[c - 1].size();
    // The count must fit the header and the size a size_t.
    if (count > 0x7FFFFFFF || count > (SIZE_MAX - kStoreHeaderSize) / StampRecord::kSize) return 0;
    // Two records of 904 bytes need 40 + 2 * 904 = 1848 bytes.
    const size_t needed = kStoreHeaderSize + count * StampRecord::kSize;
    if (buffer == nullptr) {
        *size = needed;
        return 1;
    }
    if (*size < needed) return 0;
    if (!InitHeader(buffer, int(count))) return 0;
    size_t at = kStoreHeaderSize;
    for (int c : classes) {
        size_t written = 0;
        if (!AppendRecords(buffer + at, needed - at, &written, c)) return 0;
        at += written;
    }
    *size = needed;
    return 1;
}

int CStampList::Load(const BYTE* image, size_t size) {
    if (image == nullptr || size < kStoreHeaderSize) return 0;
    const StoreHeader h = ReadStoreHeader(image, size);
    // size is at least 40 here, never the 0 that skips the comparison, so both a cut image and one
    // with extra bytes are refused.
    if (!StoreHeaderAccepted(h, size)) return 0;
    BYTE record[StampRecord::kSize];
    for (uint32_t i = 0; i < h.recordCount; ++i) {
        // Records start at byte 40 whatever the header size says; the size
        // check keeps the last one inside the image (header size >= 40).
        const size_t at = kStoreHeaderSize + size_t(i) * h.recordSize;
        // The stride is the image's own record size: with 900-byte records the second is read at
        // 940, and CopyRecord fits it to the list's size.
        CStampWrapper::CopyRecord(record, image + at, h.recordSize);
        if (!Put(record)) return 0;
    }
    return 1;
}

}  // namespace Stamp
