// The attribute interface of the 904-byte stamp record (common/stamp_record.h):
// attribute values (CStampDataValue), the interface every stamp object reads
// and writes a record through (IStampData), its implementation over a record
// buffer (CStampWrapper) and the small queries asked of any stamp.
//
// Attribute ids 0-45 name the record's fields; see the table in
// stampdata.cpp.  Strings are cut to their field's capacity less one and
// always NUL-terminated; integer fields of 16 bits keep the low 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/stamp_record.h"
#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace Stamp {

inline constexpr int kMostAttribute = 45;

// Stamp ids: 1-767 built in, 0 and 768 the empty and the custom entry,
// 769 and above user stamps (a negated user id holds a saved copy).
inline constexpr int kNoStamp = 0;
inline constexpr int kCustomStamp = 768;
inline constexpr int kFirstUserStamp = 769;

// Record classes (attribute 37).
inline constexpr int kWatermark = 1;
inline constexpr int kSecurityText = 2;

class CStampDataValue : public CErrorTrap {
public:
    enum Kind : uint32_t { kEmpty = 0, kInteger = 1, kPair = 2, kRect = 3, kColour = 4, kString = 5 };

    CStampDataValue() = default;
    explicit CStampDataValue(int32_t value);
    explicit CStampDataValue(const WCHAR* text);
    explicit CStampDataValue(const std::u16string& text);
    static CStampDataValue Pair(int32_t x, int32_t y);
    static CStampDataValue Rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The four colour bytes as the record stores them: blue, green, red, 0.
    static CStampDataValue ColourBytes(const BYTE bytes[4]);

    Kind GetKind() const { return kind_; }
    bool IsEmpty() const { return kind_ == kEmpty; }
    // Integer: the integer; colour: the GDI colour (red + green * 256 + blue
    // * 65536); else 0.
    int32_t IntValue() const;
    // Colour: the stored bytes; integer: the GDI colour in stored order; else
    // 0 (black).  Bytes blue, green, red, 0.
    std::array<BYTE, 4> ColourValue() const;
    // String: the text; else empty.
    std::u16string StringValue() const;
    // Pair and rectangle members (0 for other kinds).
    int32_t At(int index) const;

    bool operator==(const CStampDataValue& other) const;

private:
    Kind kind_ = kEmpty;
    int32_t payload_[4] = {};
    std::u16string string_;
    std::vector<uint32_t> list_;
};

class IStampData {
public:
    virtual ~IStampData() = default;
    // The attribute's value; empty for an id outside 0-45 or no record.
    virtual CStampDataValue GetValue(int attribute) = 0;
    // 1, or 0 for an empty value, attribute 8, an id outside 0-45 or no
    // record.
    virtual int SetValue(const CStampDataValue& value, int attribute) = 0;
};

// Attribute access over a record buffer the wrapper does not own (or its own
// copy, for the classes derived from it).
class CStampWrapper : public IStampData, public CErrorTrap {
public:
    CStampWrapper() = default;
    CStampWrapper(BYTE* record, size_t length) : record_(record), length_(length) {}
    void Attach(BYTE* record, size_t length) {
        record_ = record;
        length_ = length;
    }
    BYTE* Record() const { return record_; }

    CStampDataValue GetValue(int attribute) override;
    int SetValue(const CStampDataValue& value, int attribute) override;

    // Imports a record: min(length, 904) bytes of source into a zeroed
    // 904-byte destination, then version 0x20000 and size 904.  A null
    // source gives the empty record.
    static void CopyRecord(BYTE* destination, const BYTE* source, size_t length);

private:
    BYTE* record_ = nullptr;
    size_t length_ = 0;
};

// A record of its own (904 bytes, empty at first) with the wrapper over it.
class COwnedStamp : public CStampWrapper {
public:
    COwnedStamp();
    explicit COwnedStamp(const BYTE* source, size_t length = StampRecord::kSize);
    COwnedStamp(const COwnedStamp& other);
    COwnedStamp& operator=(const COwnedStamp& other);
    BYTE* data() { return bytes_.data(); }
    const BYTE* data() const { return bytes_.data(); }

private:
    std::array<BYTE, StampRecord::kSize> bytes_{};
};

// Queries over any stamp.
int ListClassOfId(int id);
int StampListClass(IStampData& stamp);
bool IsTextStamp(IStampData& stamp);
bool IsPictureStamp(IStampData& stamp);
bool IsPatternLayout(IStampData& stamp);
bool IsInvisible(IStampData& stamp);
int FoldAngle(int angle);
int TextAngle(IStampData& stamp);

}  // namespace Stamp
