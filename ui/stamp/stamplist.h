// Stamp::CStampList: the stamps of one manager in memory, in three lists by
// id class (1 the empty and custom entries, 2 built-in, 3 user stamps), and
// the store image: a 40-byte header (version, header size, record size,
// record count, 24 reserved bytes) followed by the records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/stamp_record.h"
#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace Stamp {

inline constexpr size_t kStoreHeaderSize = 40;
inline constexpr uint32_t kStoreVersion = 0x20000;
inline constexpr uint32_t kStoreVersionMost = 0x2FFFF;

struct StoreHeader {
    uint32_t version = 0;
    uint32_t headerSize = 0;
    uint32_t recordSize = 0;
    uint32_t recordCount = 0;
};

// The header fields of the first 40 bytes (zero when there are fewer).
StoreHeader ReadStoreHeader(const BYTE* image, size_t size);
// Whether a header is one a store may carry: version 0x20000-0x2FFFF, a
// header size of at least 40 (records start at byte 40 whatever it says),
// no record size of 0 with records, and (when totalSize is not 0) the
// total size header + count x record size, in 64 bits, equal to totalSize.
bool StoreHeaderAccepted(const StoreHeader& header, uint64_t totalSize);
// header + count x record size in 64 bits.
uint64_t StoreSize(const StoreHeader& header);

class CStampList : public CErrorTrap {
public:
    using Record = std::array<BYTE, StampRecord::kSize>;

    int Clear();
    // The record at index of a class; next gets index + 1, or -1 after the
    // last.  0 for a class outside 1-3 or an index outside the list.
    int GetAt(BYTE* record, int* next, int index, int idClass) const;
    // idClass gets the id's class, index the position of the first record of
    // that id in its list, or -1.  1 also when nothing was found.
    int Find(int* index, int* idClass, int id) const;
    // Replaces the record of the same id in place, else appends it to the
    // list of its id's class.
    int Put(const BYTE* record);
    // Removes the record with the id; 0 when there is none.
    int Remove(int id);
    // which 2: list 2; 3: list 3; 4: lists 2 and 3; any other value: no
    // records.  A null buffer asks the size into *size; else *size is the
    // room and the store is written (0 when it does not fit).
    int Serialize(BYTE* buffer, size_t* size, int which) const;
    // Checks a store image and puts each record (imported: cut or
    // zero-extended to 904 bytes, version and size forced).  0 on a refused
    // header; records put before a failure stay.
    int Load(const BYTE* image, size_t size);

    static int InitHeader(BYTE* header, int count);
    int AppendRecords(BYTE* destination, size_t room, size_t* written, int idClass) const;

    const std::vector<Record>& List(int idClass) const { return lists_[idClass - 1]; }

private:
    std::vector<Record> lists_[3];
};

}  // namespace Stamp
