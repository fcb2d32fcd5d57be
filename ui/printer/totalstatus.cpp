/*
 * Reads a printer's total status over SNMP in numbered blocks and joins their data into one
 * buffer. AssembleTotalStatusBlocks drives the work: it builds a GetRequest per block, hands it to
 * the caller's exchange function, has the answer checked and copies the data behind the SNMP head.
 * That head is skipped by position, not by parsing, so the size passed on must be that of the very
 * request the reply answers.
 */
#include "ui/printer/totalstatus.h"

#include <algorithm>

#include "common/snmp/client.h"
#include "common/snmp/message.h"
#include "ui/printer/statusreply.h"

namespace DDI {

namespace {

zv::snmp::Oid BlockName(int block) {
    return {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 40, 1, 1, 2, 4, 8, 0, 1, static_cast<uint32_t>(block)};
}

// Moves a printer's offset by the difference of the request's length from the
// 52-byte request (a longer community or request id moves everything behind
// it).
size_t Moved(size_t offset, size_t requestSize) {
    // A 55-byte request moves offset 65 to 68, a 50-byte one to 63; an offset that would fall
    // below zero becomes 0.
    if (requestSize >= kReferenceRequestSize) return offset + (requestSize - kReferenceRequestSize);
    size_t less = kReferenceRequestSize - requestSize;
    return offset > less ? offset - less : 0;
}

}  // namespace

std::vector<BYTE> TotalStatusInquiry() {
    static constexpr char kInquiry[] = "\x1b\x01@RKP INQUIRE TOTALSTATUS\n";
    // The -1 drops the literal's terminating NUL, which is not part of the inquiry.
    return std::vector<BYTE>(kInquiry, kInquiry + sizeof kInquiry - 1);
}

std::vector<BYTE> TotalStatusBlockRequest(const std::string& community, int32_t requestId, int block) {
    if (block < 1 || block > kTotalStatusBlocks) return {};
    auto message = zv::snmp::MakeRequest(zv::snmp::kTagGetRequest, community, requestId, {BlockName(block)});
    std::vector<uint8_t> out;
    if (!zv::snmp::EncodeMessage(message, out)) return {};
    return {out.begin(), out.end()};
}

bool IsBlockReply(const std::vector<BYTE>& reply, int32_t requestId, int block) {
    zv::snmp::Message message;
    int result = 0;
    if (zv::snmp::JudgeReply(reply.data(), reply.size(), requestId, 1, message, result) !=
        zv::snmp::ReplyVerdict::Answer)
        return false;
    if (result != 0 || message.pduType != zv::snmp::kTagGetResponse) return false;
    const auto& binding = message.bindings.front();
    return binding.name == BlockName(block) && binding.type == zv::snmp::kTagOctetString;
}

size_t BlockDataOffset(int block, size_t requestSize) {
    return Moved(block == 1 ? kFirstBlockDataOffset : kNextBlockDataOffset, requestSize);
}

bool AssembleTotalStatusBlocks(const BlockExchange& exchange, const std::string& community,
                               const std::function<int32_t()>& nextId, std::vector<BYTE>& out,
                               std::vector<int>* asked) {
    // Sized for all nine blocks up front, so filled + count can't pass the end: each block adds at
    // most 251 bytes.
    out.assign(kTotalStatusBuffer, 0);
    size_t filled = 0;
    for (int block = 1; block <= kTotalStatusBlocks; ++block) {
        const int32_t id = nextId();
        auto request = TotalStatusBlockRequest(community, id, block);
        if (request.empty()) return false;
        // Noted before the exchange, so a block whose exchange fails is listed too.
        if (asked) asked->push_back(block);
        std::vector<BYTE> reply;
        if (exchange(request, reply) != 1) return false;
        if (!IsBlockReply(reply, id, block)) return false;
        const size_t offset = BlockDataOffset(block, request.size());
        if (reply.size() < offset) return false;
        const size_t count = std::min(reply.size() - offset, kTotalStatusBlockData);
        std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += count;
        // A short block is the last: 251, 251 and 100 bytes end after three requests with 602
        // bytes filled. A reply that ends right at its offset counts as 0 bytes and also ends the
        // loop with success.
        if (count < kTotalStatusBlockData) break;
    }
    return true;
}

size_t CheckSingleTotalStatusReply(const std::vector<BYTE>& reply, int32_t requestId, size_t requestSize) {
    if (!IsBlockReply(reply, requestId, 1)) return 0;
    const size_t head = Moved(kTotalStatusSnmpHead, requestSize);
    // A reply with nothing behind the head gives 0, the same answer as a refused one.
    return reply.size() > head ? head : 0;
}

}  // namespace DDI
