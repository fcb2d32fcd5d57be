// CConvData: the value-moving operations of the settings converters.
#include "ui/settings/convdata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"

namespace le = zv::le;

namespace {

// Functions of these two kinds carry a number, which SetValue and GetValue move directly; for
// other kinds the value moved is an item id.
bool IsNumberKind(int kind) { return kind == 2 || kind == 3; }

// Keeps the low 16 bits and extends their sign: 0xFFFF becomes -1 and 40000 becomes -25536.
LONG Low16Signed(LONG v) { return static_cast<LONG>(static_cast<SHORT>(v & 0xFFFF)); }

}  // namespace

CConvData::~CConvData() = default;

void CConvData::SetUICore(UICore::IUICore* core) {
    core_ = core;
    if (listed_ || core == nullptr) return;
    // A list that cannot be made leaves every function unlisted.
    try {
        std::vector<DWORD> ids;
        core->GetFunctionIds(ids);
        // IsListed searches with binary_search, which needs ascending order.
        std::sort(ids.begin(), ids.end());
        functions_ = std::move(ids);
        listed_ = true;
    } catch (const std::bad_alloc&) {
        functions_.clear();
        listed_ = false;
    }
}

// A result of 1 also proves that core_ is not null, so methods that start with this test use core_
// without a check of their own.
int CConvData::IsListed(DWORD fid) const {
    return listed_ && core_ != nullptr && std::binary_search(functions_.begin(), functions_.end(), fid) ? 1 : 0;
}

int CConvData::SelectItem(DWORD fid, DWORD iid) {
    if (core_ == nullptr) return 0;
    int relations = core_->GetItemRelations(fid, iid);
    return core_->SelectItemById(fid, iid, relations, 0);
}

int CConvData::SetText(DWORD fid, std::u16string text) {
    if (core_ == nullptr) return 0;
    return core_->SetCurrentItemText(fid, text.c_str());
}

// Every bit of the mask must be set: word 0x2 with mask 0x6 changes nothing and gives 0. The
// qualified call runs this class's SetValue even when a derived class overrides it. A result of 0
// can mean missing bits or a failed set.
int CConvData::SetValueIfBits16(DWORD fid, WORD word, WORD mask, LONG value) {
    if ((word & mask) != mask) return 0;
    return CConvData::SetValue(fid, value);
}

int CConvData::SetValueIfBits32(DWORD fid, DWORD word, DWORD mask, LONG value) {
    if ((word & mask) != mask) return 0;
    return CConvData::SetValue(fid, value);
}

// The result tells only whether the function is listed; the outcome of the selections is not
// reported.
int CConvData::SelectAndReapply(DWORD fid, DWORD iid) {
    if (!IsListed(fid)) return 0;
    SelectItem(fid, iid);
    DWORD current = 0;
    // With no current item after the first selection there is nothing whose
    // relations could be applied again.
    if (core_->GetCurrentItemId(fid, &current)) SelectItem(fid, current);
    return 1;
}

// Takes the first match in the order the core lists the items. An item that lacks a compared
// attribute is passed over, and 1 means a match was found, whatever the selection itself answered.
int CConvData::SelectItemByAttributes(DWORD fid, const WCHAR* attribute1, LONG value1, const WCHAR* attribute2,
                                      LONG value2) {
    if (!IsListed(fid) || attribute1 == nullptr) return 0;
    std::vector<DWORD> ids;
    core_->GetItemIds(fid, ids);
    for (DWORD iid : ids) {
        LONG v = 0;
        if (!core_->GetItemAttributeInt(fid, iid, attribute1, &v) || v != value1) continue;
        if (attribute2 != nullptr) {
            LONG w = 0;
            if (!core_->GetItemAttributeInt(fid, iid, attribute2, &w) || w != value2) continue;
        }
        SelectItem(fid, iid);
        return 1;
    }
    return 0;
}

int CConvData::SetNibbleItem(DWORD fid, DWORD word, int index) {
    // Nibble 0 is the lowest. The remainder keeps the shift below 32, so index 8 addresses nibble
    // 0 again. Nibbles count from 0 and items from 1: word 0x320 with index 1 holds 2 and selects
    // item 3.
    unsigned shift = (4u * static_cast<unsigned>(index)) % 32u;
    return SelectItem(fid, ((word >> shift) & 0xF) + 1);
}

int CConvData::SetValue(DWORD fid, LONG value) {
    if (!IsListed(fid)) return 0;
    if (IsNumberKind(core_->GetFunctionKind(fid))) {
        // Attribute "ak" is the upper bound and "s" the lower one, and without both nothing is
        // set. With ak 100 and s 10, a value of 150 becomes 100 and 5 becomes 10.
        LONG ak = 0, s = 0;
        if (!core_->GetCurrentItemAttributeInt(fid, u"ak", &ak, 0)) return 0;
        if (!core_->GetCurrentItemAttributeInt(fid, u"s", &s, 0)) return 0;
        if (value > ak) value = ak;
        if (value < s) value = s;
        return core_->SetCurrentItemXValue(fid, value);
    }
    return SelectItem(fid, static_cast<DWORD>(value));
}

int CConvData::GetText(DWORD fid, std::u16string* text, int mode) {
    if (core_ == nullptr || text == nullptr) return 0;
    return core_->GetCurrentItemYString(fid, text, mode);
}

// Bits are only ever added here. On a result of 0 the word is untouched, and clearing the bits is
// left to the caller, as ConvertTableRow does.
int CConvData::GetBitsIfValue16(DWORD fid, WORD* word, WORD bits, LONG value, int mode) {
    LONG v = 0;
    if (word == nullptr || !CConvData::GetValue(fid, &v, mode)) return 0;
    if (v != static_cast<LONG>(static_cast<WORD>(value))) return 0;
    *word |= bits;
    return 1;
}

int CConvData::GetBitsIfValue32(DWORD fid, DWORD* word, DWORD bits, LONG value, int mode) {
    LONG v = 0;
    if (word == nullptr || !CConvData::GetValue(fid, &v, mode)) return 0;
    if (v != value) return 0;
    *word |= bits;
    return 1;
}

// Success needs both attributes, so a null attribute or output pointer gives 0 even though the
// other number may have been stored. A failed read of the item id leaves *iid alone and does not
// change the result.
int CConvData::GetItemAndAttributes(DWORD fid, DWORD* iid, const WCHAR* attribute1, LONG* number1,
                                    const WCHAR* attribute2, LONG* number2, int mode) {
    if (!IsListed(fid)) return 0;
    DWORD id = 0;
    if (iid != nullptr && (mode == 1 ? core_->GetSelectedItemId(fid, &id) : core_->GetCurrentItemId(fid, &id)))
        *iid = id;
    int ok = 1;
    LONG v = 0;
    if (attribute1 != nullptr && number1 != nullptr && core_->GetCurrentItemAttributeInt(fid, attribute1, &v, mode))
        *number1 = Low16Signed(v);
    else
        ok = 0;
    if (attribute2 != nullptr && number2 != nullptr && core_->GetCurrentItemAttributeInt(fid, attribute2, &v, mode))
        *number2 = Low16Signed(v);
    else
        ok = 0;
    return ok;
}

int CConvData::GetAttributes(DWORD fid, const WCHAR* attribute1, LONG* number1, const WCHAR* attribute2,
                             LONG* number2, int mode) {
    if (!IsListed(fid)) return 0;
    int ok = 1;
    LONG v = 0;
    if (attribute1 != nullptr && number1 != nullptr && core_->GetCurrentItemAttributeInt(fid, attribute1, &v, mode))
        *number1 = Low16Signed(v);
    else
        ok = 0;
    // Unlike in GetItemAndAttributes, a null second attribute means it was not asked for and is no
    // failure.
    if (attribute2 != nullptr) {
        if (number2 != nullptr && core_->GetCurrentItemAttributeInt(fid, attribute2, &v, mode))
            *number2 = Low16Signed(v);
        else
            ok = 0;
    }
    return ok;
}

int CConvData::GetNibbleItem(DWORD fid, DWORD* word, int index, int mode) {
    if (word == nullptr) return 0;
    DWORD id = 0;
    if (core_ == nullptr || !(mode == 1 ? core_->GetSelectedItemId(fid, &id) : core_->GetCurrentItemId(fid, &id)))
        id = 0;
    // The inverse of SetNibbleItem: item 3 at index 1 is stored as 2 << 4, or 0x20. The assignment
    // replaces the whole word, so a caller gathering several nibbles has to combine the results
    // itself.
    unsigned shift = (4u * static_cast<unsigned>(index)) % 32u;
    *word = (id - 1u) << shift;
    return 1;
}

// For a listed function *out becomes 0 before the read, so a failed read leaves 0 there; for an
// unlisted one *out is not touched.
int CConvData::GetValue(DWORD fid, LONG* out, int mode) {
    if (!IsListed(fid) || out == nullptr) return 0;
    *out = 0;
    int result = 0;
    if (IsNumberKind(core_->GetFunctionKind(fid))) {
        LONG v = 0;
        result = core_->GetCurrentItemXValue(fid, &v, mode);
        if (result) *out = v;
    } else {
        DWORD id = 0;
        result = mode == 1 ? core_->GetSelectedItemId(fid, &id) : core_->GetCurrentItemId(fid, &id);
        if (result) *out = static_cast<LONG>(id);
    }
    return result;
}

// Each item of a kind-1 function names, in its attribute "g", another function that acts as its
// check box: item 1 of that function is checked, item 2 unchecked. All boxes are cleared first, so
// that afterwards the given ids are the ones asked to be checked. Null ids just clear.
int CConvData::SetCheckedItems(DWORD fid, WORD count, const WORD* ids, int capacity) {
    if (!IsListed(fid) || core_->GetFunctionKind(fid) != 1) return 0;
    std::vector<DWORD> items;
    core_->GetItemIds(fid, items);
    for (DWORD iid : items) {
        LONG g = 0;
        if (core_->GetItemAttributeInt(fid, iid, u"g", &g) && g > 0) SelectItem(static_cast<DWORD>(g), 2);
    }
    // The count may come from a record and exceed the array, so capacity bounds the loop as well.
    for (int k = 0; ids != nullptr && k < count && k < capacity; ++k) {
        LONG g = 0;
        if (core_->GetItemAttributeInt(fid, ids[k], u"g", &g) && g > 0) SelectItem(static_cast<DWORD>(g), 1);
    }
    return 1;
}

// With raw set, the ids of the checked items themselves are stored. Otherwise each checked item of
// function 900 or 906 is translated into an item of function 201 or 226 that refers to it.
int CConvData::GetCheckedItems(DWORD fid, WORD* count, WORD* ids, int capacity, int raw) {
    if (count == nullptr) return 0;
    *count = 0;
    if (!IsListed(fid)) return 0;
    if (!raw && ((fid == 900 && !IsListed(201)) || (fid == 906 && !IsListed(226)))) return 0;
    if (core_->GetFunctionKind(fid) != 1) return 0;
    std::vector<DWORD> items;
    core_->GetItemIds(fid, items);
    int stored = 0;
    // Records that a checked item was seen, even if no target item refers to it, so the result can
    // be 1 with a count of 0.
    bool met = false;
    for (DWORD iid : items) {
        if (stored >= capacity) break;
        LONG g = 0;
        DWORD current = 0;
        if (!core_->GetItemAttributeInt(fid, iid, u"g", &g) || g <= 0) continue;
        if (!core_->GetCurrentItemId(static_cast<DWORD>(g), &current) || current != 1) continue;
        met = true;
        if (raw) {
            if (ids != nullptr) ids[stored] = static_cast<WORD>(iid);
            ++stored;
            continue;
        }
        if (fid != 900 && fid != 906) return 0;
        DWORD target = fid == 900 ? 201 : 226;
        std::vector<DWORD> targets;
        core_->GetItemIds(target, targets);
        bool found = false;
        for (DWORD t : targets) {
            // A target item lists the ids it stands for in "ay1", "ay2" and so on, and the first
            // missing number ends the list. With ay1 = 4 and ay2 = 7, checked item 7 is found at n
            // = 2.
            for (int n = 1; !found; ++n) {
                WCHAR name[16];
                std::u16string s = u"ay" + zv::ToU16(std::to_string(n));
                zv::StrCopy(name, 16, s);
                LONG v = 0;
                if (!core_->GetItemAttributeInt(target, t, name, &v)) break;
                if (v == static_cast<LONG>(iid)) found = true;
            }
            // The first referring target wins. Two checked items that lead to the same target
            // store it twice.
            if (found) {
                if (ids != nullptr) ids[stored] = static_cast<WORD>(t);
                ++stored;
                break;
            }
        }
    }
    *count = static_cast<WORD>(stored);
    return met ? 1 : 0;
}

// Visibility is asked only for kind 0, where the value is an item id. The final call is virtual,
// so an override of SetValue takes effect here.
int CConvData::SetVisibleValue(DWORD fid, LONG value) {
    if (core_ == nullptr) return 0;
    if (core_->GetFunctionKind(fid) == 0 && !core_->IsItemVisible(fid, static_cast<DWORD>(value), 0, 0)) return 0;
    return SetValue(fid, value);
}

// A function that the core lacks or the table does not describe counts as success, so a caller can
// run through a list of ids without sorting them out first.
int CConvData::ConvertByTable(DWORD fid, BYTE* record, int direction, int mode, const ConvItemMap& lookup) {
    if (!IsListed(fid)) return 1;
    auto it = lookup.find(fid);
    if (it == lookup.end()) return 1;
    return ConvertTableRow(fid, record, direction, mode, it->second);
}

// Rows that are unusable or do not fit the record are skipped with a result of 1, so 1 does not
// prove that a value was moved.
int CConvData::ConvertTableRow(DWORD fid, BYTE* record, int direction, int mode, const ConvItem* row) {
    if (record == nullptr || row == nullptr) return 1;
    if (direction != 0 && direction != 1) return 1;
    const size_t size = RecordSize();
    DWORD offsets[3];
    int count = 0;
    // Offset 0 means unused. The others are packed to the front: 0, 40, 60 becomes 40, 60 with
    // count 2. Unmasked numbers are read from the first and written to all of them.
    for (DWORD o : {row->offset1, row->offset2, row->offset3})
        if (o > 0) offsets[count++] = o;
    // A field of `bytes` at every offset must lie inside the record.
    auto inside = [&](size_t bytes, int n) {
        for (int i = 0; i < n; ++i)
            if (static_cast<size_t>(offsets[i]) + bytes > size) return false;
        return true;
    };

    // The same row member is a bit mask for number rows and a nibble index for nibble rows, so it
    // counts as a mask only for the former.
    DWORD mask = row->kind == kConvKindNumber ? row->maskOrIndex : 0;
    ConvRowText t = ParseConvRowText(row->text, row->kind, mask);

    if (row->kind == kConvKindStandard) {
        if (!t.valid || !inside(2, count)) return 1;
        return ConvertStandardField(fid, record, direction, t.number, offsets, count, mode);
    }
    if (row->kind == kConvKindNibble) {
        // The nibble conversion is given offset1 itself. Requiring it to be nonzero makes it
        // offsets[0], the one that inside() checks.
        if (count == 0 || row->offset1 == 0 || !inside(4, 1)) return 1;
        return ConvertNibbleField(fid, record, direction, row->maskOrIndex, row->offset1, mode);
    }
    if (row->kind == kConvKindText) {
        // The width is in bits and a character takes 16, so a width of 512 gives 32 characters.
        size_t chars = row->width / 16;
        if (count == 0 || chars == 0 || !inside(chars * 2, 1)) return 1;
        BYTE* field = record + offsets[0];
        if (direction == 1) {
            std::u16string text;
            // Stops at a zero or at the end of the field, so a field filled to its last character
            // needs no terminator.
            for (size_t i = 0; i < chars; ++i) {
                WCHAR c = le::get16(field, 2 * i);
                if (c == 0) break;
                text.push_back(c);
            }
            CConvData::SetText(fid, text);
        } else {
            // Emptied first, so that a text that cannot be read leaves an empty string instead of
            // the old one.
            le::put16(field, 0, 0);
            std::u16string text;
            if (CConvData::GetText(fid, &text, mode)) {
                // One place is kept for the zero: a field of 32 characters takes at most 31 of the
                // text.
                size_t n = text.size() < chars - 1 ? text.size() : chars - 1;
                for (size_t i = 0; i < n; ++i) le::put16(field, 2 * i, text[i]);
                le::put16(field, 2 * n, 0);
            }
        }
        return 1;
    }
    if (row->kind != kConvKindNumber) return 1;
    if (row->width != 16 && row->width != 32) return 1;
    if (count == 0 || !t.valid) return 1;
    const bool wide = row->width == 32;
    if (!inside(wide ? 4 : 2, count)) return 1;

    // Without a mask the whole field is one signed number, scaled by the row's factors.
    if (mask == 0) {
        if (direction == 1) {
            if (t.readFactor == 0 && t.readOp == '/') return 1;
            LONG v = wide ? le::geti32(record, offsets[0]) : le::geti16(record, offsets[0]);
            // With '/' and factor 10, a field of 2540 sets 254. The product is formed in 64 bits
            // because a signed 32-bit overflow would be undefined, and is then cut to a LONG.
            v = t.readOp == '/' ? v / t.readFactor : static_cast<LONG>(static_cast<int64_t>(v) * t.readFactor);
            CConvData::SetValue(fid, v);
        } else {
            if (t.writeFactor == 0 && t.writeOp == '/') return 1;
            LONG v = 0;
            // A function that cannot be read leaves the record's fields as they were.
            if (CConvData::GetValue(fid, &v, mode)) {
                v = t.writeOp == '/' ? v / t.writeFactor
                                     : static_cast<LONG>(static_cast<int64_t>(v) * t.writeFactor);
                for (int i = 0; i < count; ++i) {
                    if (wide) le::put32(record, offsets[i], static_cast<DWORD>(v));
                    else le::put16(record, offsets[i], static_cast<WORD>(v));
                }
            }
        }
        return 1;
    }

    if (direction == 1) {
        // A result of 0 covers both missing bits and a failed set, so the off value is tried in
        // either case; -1 means the row has none.
        int set = wide ? SetValueIfBits32(fid, le::get32(record, offsets[0]), mask, t.onValue)
                       : SetValueIfBits16(fid, le::get16(record, offsets[0]), static_cast<WORD>(mask), t.onValue);
        if (!set && t.offValue != -1) CConvData::SetValue(fid, t.offValue);
    } else if (wide) {
        DWORD word = le::get32(record, offsets[0]);
        // Only the mask's bits change. With mask 0x4 and word 0x5, a matching value leaves 0x5 and
        // any other value, or a failed read, gives 0x1.
        if (!GetBitsIfValue32(fid, &word, mask, t.onValue, mode)) word &= ~mask;
        le::put32(record, offsets[0], word);
    } else {
        WORD word = le::get16(record, offsets[0]);
        if (!GetBitsIfValue16(fid, &word, static_cast<WORD>(mask), t.onValue, mode))
            word = static_cast<WORD>(word & ~mask);
        le::put16(record, offsets[0], word);
    }
    return 1;
}

DWORD CConvData::FindItemByDevmodeValue(DWORD fid, LONG value, bool useCurrent) {
    if (core_ == nullptr) return 0;
    std::vector<DWORD> ids;
    core_->GetItemIds(fid, ids);
    for (DWORD iid : ids) {
        LONG h = 0;
        // An item without "H" is skipped, so a search for 0 does not match it by way of the
        // initial value of h.
        if (core_->GetItemAttributeInt(fid, iid, u"H", &h) && h == value) return iid;
    }
    DWORD id = 0;
    if (!(useCurrent ? core_->GetCurrentItemId(fid, &id) : core_->GetSelectedItemId(fid, &id))) return 0;
    return id;
}

int ToWide(const char* ansi, WCHAR* wide) {
    if (wide == nullptr) return 1;
    wide[0] = 0;
    if (ansi == nullptr) return 1;
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 127);
    // A failed conversion may have written part of the text, so the buffer is emptied again.
    if (n <= 0) wide[0] = 0;
    return 1;
}

int ToNarrow(char* buffer, int size, const WCHAR* wide, int wideCapacity) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    if (wide == nullptr || wideCapacity < 0) return 0;
    int length = 0;
    while (length < wideCapacity && wide[length] != 0) ++length;
    // The source may fill its whole capacity without a zero, while the length -1 below needs one,
    // so a terminated copy is converted.
    std::vector<WCHAR> text(wide, wide + length);
    text.push_back(0);
    // With no output buffer this call only measures; the result is in bytes and includes the zero.
    int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || needed >= size) return 0;
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), -1, buffer, size, nullptr, nullptr) <= 0) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}
