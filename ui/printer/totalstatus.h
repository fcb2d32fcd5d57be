// The total-status requests and the assembly of the total status from the
// printer's SNMP block replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace DDI {

// The job-language inquiry: ESC, 0x01, "@RKP INQUIRE TOTALSTATUS", LF.
std::vector<BYTE> TotalStatusInquiry();

constexpr int kTotalStatusBlocks = 9;
constexpr size_t kTotalStatusBlockData = 251;
constexpr size_t kTotalStatusBuffer = kTotalStatusBlocks * kTotalStatusBlockData;  // 2,259
// Where the printer puts a block's data in its reply, for a 6-character
// community and a request id of one content byte (the 52-byte request).
constexpr size_t kFirstBlockDataOffset = 65;
constexpr size_t kNextBlockDataOffset = 56;
constexpr size_t kReferenceRequestSize = 52;

// The GetRequest of block `block` (1-9) with the read community and request
// id; empty when it cannot be encoded.
std::vector<BYTE> TotalStatusBlockRequest(const std::string& community, int32_t requestId, int block);

// A datagram answering a block request: a GetResponse with the request's id,
// error status 0, one binding for the name asked and an OCTET STRING value.
bool IsBlockReply(const std::vector<BYTE>& reply, int32_t requestId, int block);

// The data offset of a block reply: the printer's offset moved by the
// difference between this request's length and the 52-byte one.
size_t BlockDataOffset(int block, size_t requestSize);

// Exchanges one request: 1 with the reply (SendReceive's result).
using BlockExchange = std::function<int(const std::vector<BYTE>& request, std::vector<BYTE>& reply)>;

// Asks blocks 1 to 9 until a block brings fewer than 251 data bytes, each with
// a new request id from `nextId`, and fills the 2,259-byte buffer (the unfilled
// rest zero).  False when an exchange fails or a reply is refused: another
// request id or name, not an OCTET STRING, shorter than its data offset.  At
// most 251 bytes of a block are taken.  `asked` (optional) gets the block
// numbers asked for.
bool AssembleTotalStatusBlocks(const BlockExchange& exchange, const std::string& community,
                               const std::function<int32_t()>& nextId, std::vector<BYTE>& out,
                               std::vector<int>* asked = nullptr);

// A single SNMP total-status reply checked as a block reply of block 1; the
// head to skip before its text (62 moved like the block offsets), or 0 when
// it is refused.
size_t CheckSingleTotalStatusReply(const std::vector<BYTE>& reply, int32_t requestId, size_t requestSize);

}  // namespace DDI
