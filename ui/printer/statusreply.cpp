/*
 * Decodes printer replies kept as hexadecimal text into numbers. The two Create functions read the
 * version behind the head first and build an object with its own copy of the text only when that
 * version matches. From then on the accessors turn a number into a byte index and a reader kind
 * and pass both to ReadField, which doubles the index into a text position and calls ReadHexChars.
 * A truncated reply of the right version therefore still yields an object, and a field past its
 * end reads 0, just like a field that holds 0.
 */
#include "ui/printer/statusreply.h"

namespace DDI {

namespace {

int HexDigit(BYTE c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ValidNumber(int n, int last) { return n >= 1 && n <= last; }

}  // namespace

uint64_t ReadHexChars(const CPrinterStatusBase* object, size_t pos, size_t count) {
    if (!object) return 0;
    const auto& d = object->Data();
    // pos is compared first so that the subtraction cannot wrap below zero.
    if (d.empty() || pos > d.size() || count > d.size() - pos) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        int digit = HexDigit(d[pos + i]);
        // Keeps the digits read so far: "4G" gives 4, not 0x40 and not 0.
        if (digit < 0) break;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

LONGLONG ReadField(const CPrinterStatusBase* object, size_t index, int kind) {
    // Leaves room for 2 * index plus the 12 characters of the widest field, so that neither this
    // product nor p + 12 below can wrap.
    if (index > (SIZE_MAX - 12) / 2) return 0;
    const size_t p = 2 * index;
    switch (kind) {
    case kReadByte: return static_cast<LONGLONG>(ReadHexByte(object, p));
    // The narrowing cast supplies the sign: "FE" is read as 254 and becomes -2.
    case kReadSignedByte: return static_cast<int8_t>(ReadHexByte(object, p));
    case kReadSigned16: return static_cast<int16_t>(ReadHexWord(object, p));
    case kReadUnsigned24:
        // Both parts must lie within the data, or the field reads 0.
        if (!object || p + 6 > object->Data().size()) return 0;
        return static_cast<LONGLONG>(ReadHexByte(object, p) << 16 | ReadHexWord(object, p + 2));
    case kReadSigned32: return static_cast<int32_t>(ReadHexDword(object, p));
    case kReadUnsigned48:
        // Without this test a text ending after the first four characters would yield the high
        // part alone, shifted by 32 bits.
        if (!object || p + 12 > object->Data().size()) return 0;
        return static_cast<LONGLONG>(ReadHexWord(object, p) << 32 | ReadHexDword(object, p + 4));
    case kReadHighNibble: return static_cast<LONGLONG>(ReadHexByte(object, p) >> 4 & 0xF);
    case kReadLowNibble: return static_cast<LONGLONG>(ReadHexByte(object, p) & 0xF);
    default: return 0;
    }
}

int CopyReplyData(CPrinterStatusBase* object, const BYTE* buffer, size_t length, size_t head) {
    if (!object || !buffer || length <= head) return 0;
    object->data_.assign(buffer + head, buffer + length);
    return 1;
}

// Uses a temporary object so that the version is decoded like a field: "B1" gives 177. A single
// character behind the head also reads 0, which matches neither accepted version.
BYTE ReadReplyVersion(const BYTE* buffer, size_t length, size_t head) {
    CPrinterStatusBase probe;
    if (!CopyReplyData(&probe, buffer, length, head)) return 0;
    return static_cast<BYTE>(ReadField(&probe, 0, kReadByte));
}

// ---- status block ----

namespace {
// Data byte indexes, entry 0 for source 1. Sources 1 to 5 take four bytes apiece from byte 28, the
// state first, then size and media: source 2 has 32, 33 and 34. Source 6 stands apart at 68 to 70,
// hence tables and not a formula.
constexpr size_t kTraySize[6] = {29, 33, 37, 41, 45, 69};
constexpr size_t kTrayState[6] = {28, 32, 36, 40, 44, 68};
constexpr size_t kTrayMedia[6] = {30, 34, 38, 42, 46, 70};
constexpr size_t kLevel[8] = {16, 17, 18, 19, 23, 24, 25, 26};
// Numbers are positions in this list, not bit positions: number 9 is 3, the union of numbers 1 and
// 2, and numbers 14 to 17 repeat the values of 5 to 8.
constexpr LONGLONG kMasks[25] = {1,     2,     4,     8,       0x10,    0x20,     0x40,     0x80,  3,
                                 0x100, 0x200, 0x400, 0x800,   0x10,    0x20,     0x40,     0x80,  0x40000,
                                 0x80000, 0x100000, 0x200000, 0x4000, 0x8000, 0x10000, 0x20000};
}  // namespace

LONGLONG CRequestStatus_Ver177::TraySizeCode(int s) const {
    return ValidNumber(s, 6) ? ReadField(this, kTraySize[s - 1], kReadByte) : 0;
}
LONGLONG CRequestStatus_Ver177::TrayState(int s) const {
    return ValidNumber(s, 6) ? ReadField(this, kTrayState[s - 1], kReadSignedByte) : 0;
}
// Relies on the signed read: a state byte of 0xFF arrives as -1, where an unsigned 255 would count
// as installed.
bool CRequestStatus_Ver177::TrayInstalled(int s) const {
    LONGLONG v = TrayState(s);
    return v != 0 && v != -1;
}
LONGLONG CRequestStatus_Ver177::TrayMediaCode(int s) const {
    return ValidNumber(s, 6) ? ReadField(this, kTrayMedia[s - 1], kReadByte) : 0;
}
// Returns the bit in place, so source 3 gives 4 or 0; compare with zero, not with 1.
LONGLONG CRequestStatus_Ver177::TrayFeedKnown(int s) const {
    return ValidNumber(s, 6) ? ReadField(this, 71, kReadByte) & (1LL << (s - 1)) : 0;
}
LONGLONG CRequestStatus_Ver177::TrayFeedValue(int s) const {
    return ValidNumber(s, 6) ? ReadField(this, 72, kReadByte) >> (s - 1) & 1 : 0;
}
LONGLONG CRequestStatus_Ver177::ConfigurationCode() const { return ReadField(this, 4, kReadSigned16); }
LONGLONG CRequestStatus_Ver177::Option541() const { return ReadField(this, 55, kReadByte) & 0x20; }
LONGLONG CRequestStatus_Ver177::Option538() const { return ReadField(this, 55, kReadByte) & 0x20; }
LONGLONG CRequestStatus_Ver177::Option534() const { return ReadField(this, 55, kReadByte) & 0x10; }
LONGLONG CRequestStatus_Ver177::Item377Present() const { return ReadField(this, 55, kReadByte) & 0x80; }
LONGLONG CRequestStatus_Ver177::State542() const { return ReadField(this, 56, kReadByte) & 0x03; }
LONGLONG CRequestStatus_Ver177::Option539() const { return ReadField(this, 56, kReadByte) & 0x40; }
LONGLONG CRequestStatus_Ver177::Option514() const { return ReadField(this, 56, kReadByte) & 0x80; }
LONGLONG CRequestStatus_Ver177::ConsumableLevel(int n) const {
    return ValidNumber(n, 8) ? ReadField(this, kLevel[n - 1], kReadSignedByte) : 0;
}
LONGLONG CRequestStatus_Ver177::PrinterTypeCode() const { return ReadField(this, 2, kReadSigned16); }
// Byte 15 holds the lowest eight bits and byte 14 the next, so mask 0x4000 tests byte 14.
LONGLONG CRequestStatus_Ver177::StatusBits48() const { return ReadField(this, 10, kReadUnsigned48); }
LONGLONG CRequestStatus_Ver177::StatusKind() const { return ReadField(this, 6, kReadByte); }
LONGLONG CRequestStatus_Ver177::StatusBits24() const { return ReadField(this, 7, kReadUnsigned24); }
LONGLONG CRequestStatus_Ver177::StatusMask(int n) { return ValidNumber(n, 25) ? kMasks[n - 1] : 0; }

// ---- total status ----

LONGLONG CTotalStatus_Ver129::Field(int n) const {
    // The numbers do not follow the byte order: field 7 lies at byte 84, field 8 at 75.
    switch (n) {
    case 1: return ReadField(this, 29, kReadByte);
    case 2: return ReadField(this, 30, kReadByte);
    case 3: return ReadField(this, 34, kReadByte);
    case 4: return ReadField(this, 38, kReadByte);
    case 5: return ReadField(this, 42, kReadByte);
    case 6: return ReadField(this, 73, kReadSigned16);
    case 7: return ReadField(this, 84, kReadByte);
    case 8: return ReadField(this, 75, kReadByte);
    case 9: return ReadField(this, 76, kReadByte);
    case 10: return ReadField(this, 78, kReadByte);
    default: return 0;
    }
}

// ---- dispatch ----

std::unique_ptr<CRequestStatus_Ver177> CreateRequestStatus(const BYTE* buffer, size_t length) {
    if (ReadReplyVersion(buffer, length, kStatusBlockHead) != kVersionStatusBlock) return nullptr;
    auto reply = std::make_unique<CRequestStatus_Ver177>();
    if (!CopyReplyData(reply.get(), buffer, length, kStatusBlockHead)) return nullptr;
    return reply;
}

std::unique_ptr<CTotalStatus_Ver129> CreateTotalStatus(const BYTE* buffer, size_t length, size_t head) {
    if (ReadReplyVersion(buffer, length, head) != kVersionTotalStatus) return nullptr;
    auto reply = std::make_unique<CTotalStatus_Ver129>();
    if (!CopyReplyData(reply.get(), buffer, length, head)) return nullptr;
    return reply;
}

}  // namespace DDI
