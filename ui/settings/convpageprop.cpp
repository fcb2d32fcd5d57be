// CConvPageProp: the device-property record and the UI core.
#include "ui/settings/convpageprop.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/base/endian.h"

namespace le = zv::le;
using namespace DeviceProperty;

// Moves settings between a fixed-size, little-endian device record and the UI core, in either
// direction. SetDevicePropertyToUICore and GetDeviceProperty walk the core's function ids and pass
// each to ConvertProperty, which picks a special converter or the item table; direction 1 loads
// the core from the record, 0 writes the record from the core. Both work on the member buffer
// image_ and must call SetUICore first, because ConvertProperty fails while core_ is null.
// LoadDevicePropertyToCore reads the record from a printer and runs the load.
CConvPageProp::CConvPageProp() : items_(&KeptConvItemMap(DevicePropertyItems)) {}

// Eight 4-bit fields share one 32-bit word, and the caller picks the word through offset. Only the
// shift wraps: index 9 gives 36 % 32 = 4, the second nibble. An offset of 0 or one past the record
// counts as nothing to do, not as failure.
int CConvPageProp::ConvertNibbleField(DWORD fid, BYTE* record, int direction, DWORD index, DWORD offset, int mode) {
    if (record == nullptr || offset == 0 || offset + 4 > RecordSize()) return 1;
    const unsigned shift = (4u * index) % 32u;
    if (direction == 1) {
        SetNibbleItem(fid, le::get32(record, offset), static_cast<int>(index));
    } else if (direction == 0) {
        LONG id = 0;
        if (!CConvData::GetValue(fid, &id, mode)) return 1;
        // Clear just this nibble so the seven neighbours already written to the word survive.
        DWORD word = le::get32(record, offset) & ~(0xFu << shift);
        // Item ids are stored less one, so ids 1 to 16 fit as 0 to 15.
        word |= ((static_cast<DWORD>(id) - 1u) & 0xFu) << shift;
        le::put32(record, offset, word);
    }
    return 1;
}

// The record must hold at least kDevicePropertySize bytes. A null record leaves the core untouched
// and still returns 1.
int CConvPageProp::SetDevicePropertyToUICore(const BYTE* record, UICore::IUICore* core) {
    if (core == nullptr) return 0;
    if (record == nullptr) return 1;
    try {
        std::memcpy(image_.data(), record, kDevicePropertySize);
        std::vector<DWORD> ids, priority;
        core->GetFunctionIds(ids);
        SetUICore(core);
        core->GetPriorityFunctionIds(priority);
        int result = 1;
        std::set<DWORD> done;
        // Priority functions load first, in the core's order. One failure makes the result 0 but
        // does not stop the rest.
        for (DWORD fid : priority) {
            if (!ConvertProperty(fid, image_.data(), 1, 0)) result = 0;
            done.insert(fid);
        }
        // The set drops duplicate ids and fixes an ascending order.
        std::set<DWORD> sorted(ids.begin(), ids.end());
        for (DWORD fid : sorted)
            if (!done.count(fid) && !ConvertProperty(fid, image_.data(), 1, 0)) result = 0;
        return result;
    } catch (...) {
        return 0;
    }
}

int CConvPageProp::GetDeviceProperty(BYTE* out, UICore::IUICore* core, int mode) {
    if (core == nullptr || out == nullptr) return 0;
    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    SetUICore(core);
    // Start from zeros, since converters skip fields they cannot fill and the nibble writer merges
    // into what is there.
    image_.fill(0);
    std::set<DWORD> sorted(ids.begin(), ids.end());
    for (DWORD fid : sorted) ConvertProperty(fid, image_.data(), 0, mode);
    std::memcpy(out, image_.data(), kDevicePropertySize);
    return 1;
}

int CConvPageProp::ConvertProperty(DWORD fid, BYTE* record, int direction, int mode) {
    if (record == nullptr || core_ == nullptr) return 0;
    switch (fid) {
    case 201: return ConvertSources(record, direction);
    case 221: case 307: return ConvertCapacity(fid, record, direction, mode);
    case 900: case 906: return ConvertLists(fid, record, direction);
    default:
        // An id without a table entry has nothing in the record, so it counts as success.
        if (items_->find(fid) == items_->end()) return 1;
        return ConvertByTable(fid, record, direction, mode, *items_);
    }
}

int CConvPageProp::ConvertCapacity(DWORD fid, BYTE* record, int direction, int mode) {
    // 221 takes precedence; 307 counts only on a model without 221.
    if (fid == 307 && IsListed(221)) return 1;
    if (!IsListed(fid)) return 1;
    LONG an = 0;
    if (direction == 1) {
        if (!core_->GetCurrentItemAttributeInt(fid, u"an", &an, 0) || an == 0) return 1;  // never divide by 0
        // The record holds a total, the core a count of units of size an: 1000 with an = 250
        // selects 4. Division truncates, so 1000 with an = 300 gives 3 and would be written back
        // as 900.
        const LONG s = static_cast<LONG>(le::get32(record, kCapacity));
        if (fid == 221) SelectItemByAttributes(221, u"af", s / an, nullptr, 0);
        else SetValue(307, s / an);
    } else if (direction == 0) {
        LONG v = 0;
        if (fid == 221) {
            if (!core_->GetCurrentItemAttributeInt(221, u"af", &v, mode) ||
                !core_->GetCurrentItemAttributeInt(221, u"an", &an, mode))
                return 1;
        } else if (!CConvData::GetValue(307, &v, mode) || !core_->GetCurrentItemAttributeInt(307, u"an", &an, 0)) {
            return 1;
        }
        le::put32(record, kCapacity, static_cast<DWORD>(v * an));
    }
    return 1;
}

// Each list is a count word followed by the ids, so entry 3 sits at a + 8. Saving writes both
// lists, loading reads only the first.
int CConvPageProp::ConvertLists(DWORD fid, BYTE* record, int direction) {
    const size_t a = fid == 900 ? kList900A : kList906A;
    const size_t b = fid == 900 ? kList900B : kList906B;
    WORD ids[kListEntries] = {};
    if (direction == 1) {
        // The stored count may say anything; the list holds at most 10.
        const WORD count = static_cast<WORD>(std::min<size_t>(le::get16(record, a), kListEntries));
        for (size_t k = 0; k < count; ++k) ids[k] = le::get16(record, a + 2 + 2 * k);
        SetCheckedItems(fid, count, ids, kListEntries);
    } else if (direction == 0) {
        for (size_t at : {a, b}) {
            WORD count = 0;
            std::fill(std::begin(ids), std::end(ids), 0);
            GetCheckedItems(fid, &count, ids, kListEntries, at == a ? 1 : 0);
            // Clamp again before storing, so the loop stays inside ids and the list's own space.
            count = static_cast<WORD>(std::min<size_t>(count, kListEntries));
            le::put16(record, at, count);
            for (size_t k = 0; k < count; ++k) le::put16(record, at + 2 + 2 * k, ids[k]);
        }
    }
    return 1;
}

int CConvPageProp::ConvertSources(BYTE* record, int direction) {
    if (!IsListed(201)) return 1;
    if (direction == 1) {
        for (size_t e = 0; e < kSourceEntries; ++e) {
            const size_t at = kSourceTable + 8 * e;
            const WORD id = le::get16(record, at);
            // Id 0 marks an empty slot; later slots may still be used, so go on.
            if (id == 0) continue;
            // The three words are text ids, unsigned (a feed text id is 60086 or 60087).
            core_->SetItemAttributeInt(201, id, u"bl", le::get16(record, at + 2));
            core_->SetItemAttributeInt(201, id, u"bm", le::get16(record, at + 4));
            core_->SetItemAttributeInt(201, id, u"bn", le::get16(record, at + 6));
        }
    } else if (direction == 0) {
        std::vector<DWORD> items;
        core_->GetItemIds(201, items);
        size_t stored = 0;
        WORD visible = 0;
        for (DWORD iid : items) {
            if (stored >= kSourceEntries) break;
            // Counted before the attribute reads, so a visible item without bl or bn counts
            // although it gets no entry.
            if (core_->IsItemVisible(201, iid, 0, 0)) ++visible;
            LONG bl = 0, bm = 0, bn = 0;
            if (!core_->GetItemAttributeInt(201, iid, u"bl", &bl) || !core_->GetItemAttributeInt(201, iid, u"bn", &bn))
                continue;
            if (!core_->GetItemAttributeInt(201, iid, u"bm", &bm)) bm = 0;
            const size_t at = kSourceTable + 8 * stored;
            le::put16(record, at, static_cast<WORD>(iid));
            le::put16(record, at + 2, static_cast<WORD>(bl));
            le::put16(record, at + 4, static_cast<WORD>(bm));
            le::put16(record, at + 6, static_cast<WORD>(bn));
            // Advances only after a full entry, which keeps the table free of gaps.
            ++stored;
        }
        le::put16(record, kVisibleSources, visible);
    }
    return 1;
}

int LoadDevicePropertyToCore(UICore::IUICore* core, HANDLE printer) {
    if (core == nullptr) return 0;
    try {
        CConvPageProp conv;
        std::array<BYTE, kDevicePropertySize> block{};
        DWORD size = kDevicePropertySize;
        // A failed read or an unexpected size leaves the core as it was and still returns 1; 0 is
        // kept for a null core, a failed conversion or an exception.
        if (GetDeviceProperty(printer, block.data(), &size) != ERROR_SUCCESS || size != kDevicePropertySize) return 1;
        return conv.SetDevicePropertyToUICore(block.data(), core) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
