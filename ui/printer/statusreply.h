// The printer's status replies: a status block (version 177, read with
// QKGetStatus) and a total status (version 129, asked on the job-language
// channel or over SNMP).  Both are hexadecimal text, two digits a byte, most
// significant digit first, behind a head of fixed size that is skipped.  The
// reply objects keep a private copy of the text and read each field from the
// characters it covers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "ui/ddi/bidiclient.h"

namespace DDI {

// Heads skipped before the reply text.
constexpr size_t kStatusBlockHead = 17;      // QKGetStatus
constexpr size_t kTotalStatusJobHead = 24;   // total status on the job-language channel
constexpr size_t kTotalStatusSnmpHead = 62;  // single SNMP reply (6-character community)
constexpr BYTE kVersionStatusBlock = 177;    // "B1"
constexpr BYTE kVersionTotalStatus = 129;    // "81"

// Field readers by kind (k = data byte index).
enum ReaderKind : int {
    kReadByte = 0,        // 2 characters at 2k, 0..255
    kReadSignedByte = 1,  // 2 characters, -128..127
    kReadSigned16 = 2,    // 4 characters
    kReadUnsigned24 = 3,  // 2 then 4 characters: byte k << 16 | bytes k+1..k+2
    kReadSigned32 = 4,    // 8 characters
    kReadUnsigned48 = 5,  // 4 then 8 characters: bytes k..k+1 << 32 | bytes k+2..k+5
    kReadHighNibble = 6,  // high nibble of byte k
    kReadLowNibble = 7,   // low nibble of byte k
};

// The reply data: the text behind the head, owned.
class CPrinterStatusBase {
public:
    virtual ~CPrinterStatusBase() = default;
    const std::vector<BYTE>& Data() const { return data_; }

private:
    friend int CopyReplyData(CPrinterStatusBase* object, const BYTE* buffer, size_t length, size_t head);
    std::vector<BYTE> data_;
};

// Reads `count` characters at text position `pos` as an unsigned base-16
// number; a character that is not a hexadecimal digit ends the number early.
// 0 when any of the characters lies past the data (or there are no data).
uint64_t ReadHexChars(const CPrinterStatusBase* object, size_t pos, size_t count);
inline uint64_t ReadHexByte(const CPrinterStatusBase* o, size_t pos) { return ReadHexChars(o, pos, 2); }
inline uint64_t ReadHexWord(const CPrinterStatusBase* o, size_t pos) { return ReadHexChars(o, pos, 4); }
inline uint64_t ReadHexDword(const CPrinterStatusBase* o, size_t pos) { return ReadHexChars(o, pos, 8); }

// A field of data byte `index` read with `kind`; 0 for an unknown kind and
// for a field any character of which lies past the data.
LONGLONG ReadField(const CPrinterStatusBase* object, size_t index, int kind);

// Replaces the object's data with the length - head bytes behind the head: 1,
// or 0 (nothing changed) when nothing follows the head.
int CopyReplyData(CPrinterStatusBase* object, const BYTE* buffer, size_t length, size_t head);

// Data byte 0 behind the head; 0 when nothing follows the head.
BYTE ReadReplyVersion(const BYTE* buffer, size_t length, size_t head);

class CRequestStatus : public CPrinterStatusBase {};

// The status block.  Paper sources and levels are numbered from 1; a number
// outside 1-6 (sources) or 1-8 (levels) reads 0.
class CRequestStatus_Ver177 : public CRequestStatus {
public:
    LONGLONG TraySizeCode(int source) const;
    LONGLONG TrayState(int source) const;  // installed when neither 0 nor -1
    bool TrayInstalled(int source) const;
    LONGLONG TrayMediaCode(int source) const;
    LONGLONG TrayFeedKnown(int source) const;  // the masked bit of byte 71
    LONGLONG TrayFeedValue(int source) const;  // bit source-1 of byte 72: 0 or 1
    LONGLONG ConfigurationCode() const;        // bytes 4-5, signed
    // Byte 55 and 56 options: the masked byte, nonzero when set.
    LONGLONG Option541() const;  // 55 & 0x20
    LONGLONG Option538() const;  // 55 & 0x20 (the same bit)
    LONGLONG Option534() const;  // 55 & 0x10
    LONGLONG Item377Present() const;  // 55 & 0x80 (item 377 of 906)
    LONGLONG State542() const;   // 56 & 0x03 (state 0-3 of 542 and 595)
    LONGLONG Option539() const;  // 56 & 0x40
    LONGLONG Option514() const;  // 56 & 0x80
    LONGLONG ConsumableLevel(int level) const;  // signed bytes 16-19, 23-26
    LONGLONG PrinterTypeCode() const;           // bytes 2-3, signed
    LONGLONG StatusBits48() const;              // bytes 10-15
    LONGLONG StatusKind() const;                // byte 6
    LONGLONG StatusBits24() const;              // bytes 7-9
    // The constant masks that go with the status bits, numbered 1-25 in their
    // order; 0 outside.
    static LONGLONG StatusMask(int number);
};

class CTotalStatus_Ver129 : public CPrinterStatusBase, public CTotalStatus {
public:
    LONGLONG Field(int number) const;  // 1-10, 0 outside
    LONGLONG TotalStatusField1() const override { return Field(1); }
    LONGLONG TotalStatusField2() const override { return Field(2); }
    LONGLONG TotalStatusField3() const override { return Field(3); }
    LONGLONG TotalStatusField4() const override { return Field(4); }
    LONGLONG TotalStatusField5() const override { return Field(5); }
    LONGLONG TotalStatusField6() const override { return Field(6); }
    LONGLONG TotalStatusField7() const override { return Field(7); }
    LONGLONG TotalStatusField8() const override { return Field(8); }
    LONGLONG TotalStatusField9() const override { return Field(9); }
    LONGLONG TotalStatusField10() const override { return Field(10); }
};

// The status block behind its 17-byte head, or null unless it is of version
// 177.
std::unique_ptr<CRequestStatus_Ver177> CreateRequestStatus(const BYTE* buffer, size_t length);
// The total status behind `head`, or null unless it is of version 129.
std::unique_ptr<CTotalStatus_Ver129> CreateTotalStatus(const BYTE* buffer, size_t length, size_t head);

}  // namespace DDI
