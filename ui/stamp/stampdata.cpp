// The attribute interface of the stamp record.
#include "ui/stamp/stampdata.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/endian.h"

namespace Stamp {

namespace le = zv::le;
using namespace StampRecord;

// ---- CStampDataValue ------------------------------------------------------------

CStampDataValue::CStampDataValue(int32_t value) : kind_(kInteger) { payload_[0] = value; }

// A null pointer gives an empty string of kind string, not the empty value, so SetValue accepts it
// and clears a text field instead of returning 0.
CStampDataValue::CStampDataValue(const WCHAR* text) : kind_(kString) {
    if (text != nullptr) string_ = text;
}

CStampDataValue::CStampDataValue(const std::u16string& text) : kind_(kString), string_(text) {}

// The third and fourth payload words stay 0; operator== compares the whole payload, so equal pairs
// must not differ there.
CStampDataValue CStampDataValue::Pair(int32_t x, int32_t y) {
    CStampDataValue v;
    v.kind_ = kPair;
    v.payload_[0] = x;
    v.payload_[1] = y;
    return v;
}

CStampDataValue CStampDataValue::Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CStampDataValue v;
    v.kind_ = kRect;
    v.payload_[0] = left;
    v.payload_[1] = top;
    v.payload_[2] = right;
    v.payload_[3] = bottom;
    return v;
}

// Loaded little-endian, so blue lies in the low byte: the bytes 10 20 30 00 (hex) become
// 0x00302010. This is the reverse of the order IntValue returns.
CStampDataValue CStampDataValue::ColourBytes(const BYTE bytes[4]) {
    CStampDataValue v;
    v.kind_ = kColour;
    v.payload_[0] = int32_t(le::get32(bytes, 0));
    return v;
}

// For a colour, red and blue change places and the fourth byte is dropped: payload 0x00302010
// gives 0x00102030.
int32_t CStampDataValue::IntValue() const {
    if (kind_ == kInteger) return payload_[0];
    if (kind_ == kColour) {
        const uint32_t b = uint32_t(payload_[0]);
        const uint32_t blue = b & 0xFF, green = (b >> 8) & 0xFF, red = (b >> 16) & 0xFF;
        return int32_t(red | (green << 8) | (blue << 16));
    }
    // An empty value ends here too, so the queries at the end see 0 for an attribute that could
    // not be read.
    return 0;
}

// A stored colour gives back its four bytes unchanged, the fourth included; a colour made from an
// integer has 0 as its fourth byte.
std::array<BYTE, 4> CStampDataValue::ColourValue() const {
    std::array<BYTE, 4> out{};
    if (kind_ == kColour) {
        le::put32(out.data(), 0, uint32_t(payload_[0]));
    } else if (kind_ == kInteger) {
        const uint32_t c = uint32_t(payload_[0]);
        out[0] = BYTE((c >> 16) & 0xFF);  // blue
        out[1] = BYTE((c >> 8) & 0xFF);   // green
        out[2] = BYTE(c & 0xFF);          // red
    }
    return out;
}

std::u16string CStampDataValue::StringValue() const { return kind_ == kString ? string_ : std::u16string(); }

int32_t CStampDataValue::At(int index) const {
    if (index < 0 || index > 3) return 0;
    if (kind_ == kPair && index < 2) return payload_[index];
    if (kind_ == kRect) return payload_[index];
    return 0;
}

// The kinds must match first: an integer and a colour that yield the same IntValue are still
// unequal. Comparing raw payload words works because the constructors leave the words they do not
// use at 0.
bool CStampDataValue::operator==(const CStampDataValue& other) const {
    return kind_ == other.kind_ && std::memcmp(payload_, other.payload_, sizeof payload_) == 0 &&
           string_ == other.string_;
}

// ---- The attribute table ----------------------------------------------------------

namespace {

// Selects the conversion in both GetValue and SetValue, so a new kind needs a case in each. None
// is the zero value: a table entry left out at the end would read as empty and refuse writes.
enum class Field { None, Text, Int32, Int16, IdClass, Pair, Colour, StyleBit, Rect, OptionBit, Option39, ExtraBit };

// For the numeric, pair, colour and rectangle kinds the last member is 0 and is not read.
struct Attribute {
    Field field;
    size_t offset;
    size_t chars;  // text capacity, or the bit number
};

// The index is the attribute id, so the order of the rows is part of the interface. Some ids share
// storage: 11 and 12, 18 and 19, 1 and 8, and 13 with 14 and 15. Writing one of them changes what
// its partner reads.
constexpr Attribute kAttributes[kMostAttribute + 1] = {
    {Field::Text, kName, kNameChars},                // 0
    {Field::Int16, kId, 0},                          // 1
    {Field::Int32, kVersionOff, 0},                  // 2
    {Field::Int32, kRecordSizeOff, 0},               // 3
    {Field::Int32, kNameStringId, 0},                // 4
    {Field::Text, kText, kTextChars},                // 5
    {Field::Text, kPicturePath, kPicturePathChars},  // 6
    {Field::Int32, kBitmapNumber, 0},                // 7
    {Field::IdClass, kId, 0},                        // 8
    {Field::Int16, kContentKind, 0},                 // 9
    {Field::Int16, kLayout, 0},                      // 10
    {Field::Int16, kPreset, 0},                      // 11
    {Field::Int16, kPreset, 0},                      // 12
    {Field::Pair, kPosX, 0},                         // 13
    {Field::Int32, kPosX, 0},                        // 14
    {Field::Int32, kPosY, 0},                        // 15
    {Field::Int16, kSizeReference, 0},               // 16
    {Field::Int16, kSizePercent, 0},                 // 17
    {Field::Int16, kDensity, 0},                     // 18
    {Field::Int16, kDensity, 0},                     // 19
    {Field::Int16, kAngle, 0},                       // 20
    {Field::Text, kFaceName, kFaceNameChars},        // 21
    {Field::Colour, kColour, 0},                     // 22
    {Field::StyleBit, kStyleFlags, 0},               // 23 bold
    {Field::StyleBit, kStyleFlags, 1},               // 24 italic
    {Field::StyleBit, kStyleFlags, 2},               // 25 underline
    {Field::StyleBit, kStyleFlags, 3},               // 26 circle frame
    {Field::StyleBit, kStyleFlags, 4},               // 27 box frame
    {Field::Int16, kLineSpacing, 0},                 // 28
    {Field::Int16, kParam29, 0},                     // 29
    {Field::Int16, kParam30, 0},                     // 30
    {Field::Int16, kParam31, 0},                     // 31
    {Field::Int16, kParam32, 0},                     // 32
    {Field::Int16, kRowStep, 0},                     // 33
    {Field::Int16, kParam34, 0},                     // 34
    {Field::Int16, kTintPattern, 0},                 // 35
    {Field::Rect, kArea, 0},                         // 36
    {Field::Int16, kRecordClass, 0},                 // 37
    {Field::OptionBit, kOptionFlags, 0},             // 38
    {Field::Option39, kOptionFlags, 0},              // 39
    {Field::OptionBit, kOptionFlags, 2},             // 40
    {Field::OptionBit, kOptionFlags, 3},             // 41 negative image
    {Field::OptionBit, kOptionFlags, 4},             // 42
    {Field::Int16, kTileSizeClass, 0},               // 43
    {Field::ExtraBit, kExtraFlags, 0},               // 44
    {Field::ExtraBit, kExtraFlags, 1},               // 45 the colour keyword
};

// Attribute 39's bits: 0x02 for a watermark, 0x40 and 0x20 for a security
// text.
constexpr uint32_t kOption39Watermark = 0x02, kOption39On = 0x40, kOption39Third = 0x20;

// The capacity bounds the loop because an imported record may hold a field filled to the end
// without a terminator.
std::u16string ReadText(const BYTE* record, size_t offset, size_t chars) {
    std::u16string out;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = char16_t(le::get16(record, offset + 2 * i));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

// The last unit is kept for the terminator, so a field of 8 units takes 7. The loop runs over the
// whole field and zeroes the rest, so no tail of a longer earlier text stays in the record.
void WriteText(BYTE* record, size_t offset, size_t chars, const std::u16string& text) {
    const size_t n = text.size() < chars - 1 ? text.size() : chars - 1;
    for (size_t i = 0; i < chars; ++i) le::put16(record, offset + 2 * i, i < n ? uint16_t(text[i]) : 0);
}

// The whole 32-bit word is read and written back so that the neighbouring flags, which belong to
// other attributes, keep their state.
void SetBit(BYTE* record, size_t offset, uint32_t bit, bool on) {
    uint32_t v = le::get32(record, offset);
    v = on ? (v | bit) : (v & ~bit);
    le::put32(record, offset, v);
}

}  // namespace

// ---- CStampWrapper ------------------------------------------------------------------

CStampDataValue CStampWrapper::GetValue(int attribute) {
    // A buffer shorter than a full record is refused here, which is why the table's offsets are
    // used below without a check of their own.
    if (record_ == nullptr || length_ < kSize || attribute < 0 || attribute > kMostAttribute) return {};
    const Attribute& a = kAttributes[attribute];
    const BYTE* r = record_;
    switch (a.field) {
        case Field::Text: return CStampDataValue(ReadText(r, a.offset, a.chars));
        case Field::Int32: return CStampDataValue(le::geti32(r, a.offset));
        case Field::Int16: return CStampDataValue(int32_t(le::geti16(r, a.offset)));
        // Computed from the id on every read: id 5 gives 2, id 768 gives 1, and ids 769 and -769
        // give 3.
        case Field::IdClass: return CStampDataValue(ListClassOfId(le::geti16(r, a.offset)));
        case Field::Pair: return CStampDataValue::Pair(le::geti32(r, kPosX), le::geti32(r, kPosY));
        case Field::Colour: return CStampDataValue::ColourBytes(r + a.offset);
        case Field::Rect:
            return CStampDataValue::Rect(le::geti32(r, a.offset), le::geti32(r, a.offset + 4),
                                         le::geti32(r, a.offset + 8), le::geti32(r, a.offset + 12));
        case Field::StyleBit:
        case Field::OptionBit:
        // The chars member is the bit number here: attribute 26 shifts the style word right by 3
        // and keeps the lowest bit.
        case Field::ExtraBit: return CStampDataValue(int32_t((le::get32(r, a.offset) >> a.chars) & 1));
        case Field::Option39: {
            const uint32_t flags = le::get32(r, a.offset);
            // The meaning of these bits depends on the record class, so attribute 37 must be right
            // before 39 is read or written. With neither class the answer is the empty value,
            // whose IntValue is 0.
            const int cls = le::geti16(r, kRecordClass);
            if (cls == kWatermark) return CStampDataValue((flags & kOption39Watermark) ? 2 : 1);
            // A security text: the third choice has 0x20 (the print settings
            // write it without 0x40), the second neither bit, the first 0x40.
            if (cls == kSecurityText)
                return CStampDataValue((flags & kOption39Third) ? 3 : (flags & kOption39On) ? 1 : 2);
            return {};
        }
        case Field::None: break;
    }
    return {};
}

int CStampWrapper::SetValue(const CStampDataValue& value, int attribute) {
    if (record_ == nullptr || length_ < kSize || attribute < 0 || attribute > kMostAttribute) return 0;
    // A value read from an absent record is empty and so cannot wipe a field when passed on; to
    // zero a field, pass the integer 0.
    if (value.IsEmpty()) return 0;
    const Attribute& a = kAttributes[attribute];
    BYTE* r = record_;
    switch (a.field) {
        // A value of another kind is converted, not refused: an integer empties a text field, a
        // string puts 0 in a number field, and the call still returns 1.
        case Field::Text: WriteText(r, a.offset, a.chars, value.StringValue()); return 1;
        case Field::Int32: le::put32(r, a.offset, uint32_t(value.IntValue())); return 1;
        // Reading sign-extends the 16 bits, so 40000 is stored as 0x9C40 and comes back as -25536.
        case Field::Int16: le::put16(r, a.offset, uint16_t(value.IntValue())); return 1;
        // The class is derived from the id; it changes when attribute 1 is written.
        case Field::IdClass: return 0;
        case Field::Pair: {
            // Any other kind stores 0, 0, which is the page centre.
            const bool pair = value.GetKind() == CStampDataValue::kPair;
            le::put32(r, kPosX, uint32_t(pair ? value.At(0) : 0));
            le::put32(r, kPosY, uint32_t(pair ? value.At(1) : 0));
            return 1;
        }
        case Field::Colour: {
            // An integer is accepted as a GDI colour: 255, pure red, is stored as the bytes 0, 0,
            // 255, 0.
            const auto c = value.ColourValue();
            std::memcpy(r + a.offset, c.data(), 4);
            return 1;
        }
        case Field::Rect: {
            const bool rect = value.GetKind() == CStampDataValue::kRect;
            for (int i = 0; i < 4; ++i) le::put32(r, a.offset + 4 * size_t(i), uint32_t(rect ? value.At(i) : 0));
            return 1;
        }
        case Field::StyleBit:
        case Field::OptionBit:
        // Any non-zero integer sets the bit, not just 1.
        case Field::ExtraBit: SetBit(r, a.offset, 1u << a.chars, value.IntValue() != 0); return 1;
        case Field::Option39: {
            // The three bits are cleared first so that choices cannot mix. A number outside the
            // choices therefore leaves them clear, which reads back as 1 for a watermark and 2 for
            // a security text.
            uint32_t flags = le::get32(r, a.offset) & ~(kOption39Watermark | kOption39On | kOption39Third);
            const int cls = le::geti16(r, kRecordClass);
            const int v = value.IntValue();
            if (cls == kWatermark && v == 2) flags |= kOption39Watermark;
            if (cls == kSecurityText && v == 1) flags |= kOption39On;
            // Both bits are set for the third choice, so GetValue has to test 0x20 before 0x40;
            // the other way round this would read back as 1.
            if (cls == kSecurityText && v == 3) flags |= kOption39On | kOption39Third;
            le::put32(r, a.offset, flags);
            return 1;
        }
        case Field::None: break;
    }
    return 0;
}

// The destination must hold a full record and must not overlap the source, because it is cleared
// before the copy. The clearing gives a short source a zero tail; a longer source is cut.
void CStampWrapper::CopyRecord(BYTE* destination, const BYTE* source, size_t length) {
    if (destination == nullptr) return;
    std::memset(destination, 0, kSize);
    if (source != nullptr) std::memcpy(destination, source, length < kSize ? length : kSize);
    // These two follow the copy because it would overwrite them; whatever version and size the
    // source claimed is replaced.
    le::put32(destination, kVersionOff, kVersion);
    le::put32(destination, kRecordSizeOff, uint32_t(kSize));
}

COwnedStamp::COwnedStamp() {
    CopyRecord(bytes_.data(), nullptr, 0);
    // The base class works through a pointer, which has to lead to this object's own bytes.
    Attach(bytes_.data(), bytes_.size());
}

COwnedStamp::COwnedStamp(const BYTE* source, size_t length) {
    CopyRecord(bytes_.data(), source, length);
    Attach(bytes_.data(), bytes_.size());
}

// The base is default-constructed, not copied: a copied pointer would lead into the other object's
// bytes, and writes would land there or outlive it.
COwnedStamp::COwnedStamp(const COwnedStamp& other) : CStampWrapper(), bytes_(other.bytes_) {
    Attach(bytes_.data(), bytes_.size());
}

// The base assignment is left out for the same reason. Attaching again also brings the wrapper
// back to its own bytes if it had been attached elsewhere.
COwnedStamp& COwnedStamp::operator=(const COwnedStamp& other) {
    bytes_ = other.bytes_;
    Attach(bytes_.data(), bytes_.size());
    return *this;
}

// ---- Queries ----------------------------------------------------------------------

int ListClassOfId(int id) {
    // Built-in ids count only when positive: -5 falls through to 1, as do 0 and 768. User ids
    // count with either sign.
    if (id >= 1 && id <= 767) return 2;
    if (std::abs(id) >= kFirstUserStamp) return 3;
    return 1;
}

int StampListClass(IStampData& stamp) { return ListClassOfId(stamp.GetValue(1).IntValue()); }

// Without a readable record the kind is 0, so this and IsPictureStamp both answer false.
bool IsTextStamp(IStampData& stamp) {
    const int kind = stamp.GetValue(9).IntValue();
    return kind == 2 || kind == 3;
}

bool IsPictureStamp(IStampData& stamp) { return stamp.GetValue(9).IntValue() == 4; }

bool IsPatternLayout(IStampData& stamp) {
    // The layout counts for text alone; a picture whose layout field holds 2 or 3 is no pattern.
    if (!IsTextStamp(stamp)) return false;
    const int layout = stamp.GetValue(10).IntValue();
    return layout == 2 || layout == 3;
}

bool IsInvisible(IStampData& stamp) {
    // Size and density are not consulted for a security text, so a 0 in either does not hide it.
    // For other classes one zero is enough, and an unreadable record counts as invisible.
    if (stamp.GetValue(37).IntValue() == kSecurityText) return false;
    return stamp.GetValue(17).IntValue() == 0 || stamp.GetValue(18).IntValue() == 0;
}

int FoldAngle(int angle) {
    // In 64 bits: the absolute value of the most negative int.
    int64_t b = (angle < 0 ? -int64_t(angle) : int64_t(angle)) % 3600;
    // The magnitude is folded first and the sign put back after, so the result lies in -1800 to
    // 1800 and both ends can occur: 2700 becomes -900, -2700 becomes 900, and -1800 stays as it
    // is.
    if (b > 1800) b -= 3600;
    return int(angle < 0 ? -b : b);
}

// Other stamps get 0 even when their angle field holds something else.
int TextAngle(IStampData& stamp) { return IsTextStamp(stamp) ? FoldAngle(stamp.GetValue(20).IntValue()) : 0; }

}  // namespace Stamp
