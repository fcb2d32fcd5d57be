// Status blocks and total-status replies from the printer.  The first byte
// chooses the path: even, the bytes are a reply (a status block behind its
// 17-byte head, and a total status behind the head of the second byte % 80)
// read through every accessor and every reader kind at every index; odd, the
// rest is split into up to nine datagrams (a length byte each) that answer
// the block requests in turn.  Each reply buffer is an exactly sized heap
// copy, so the sanitizer sees any read past it; the assembled buffer must be
// 2,259 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/printer/statusreply.h"
#include "ui/printer/totalstatus.h"

namespace {

void Replies(const uint8_t* data, size_t size) {
    const std::vector<BYTE> buffer(data, data + size);
    if (auto r = DDI::CreateRequestStatus(buffer.data(), buffer.size())) {
        volatile LONGLONG sink = 0;
        for (int s = 0; s <= 7; ++s)
            sink = sink + r->TraySizeCode(s) + r->TrayState(s) + r->TrayMediaCode(s) + r->TrayFeedKnown(s) +
                   r->TrayFeedValue(s) + r->TrayInstalled(s);
        for (int l = 0; l <= 9; ++l) sink = sink + r->ConsumableLevel(l);
        sink = sink + r->ConfigurationCode() + r->Option541() + r->Option538() + r->Option534() +
               r->Item377Present() + r->State542() + r->Option539() + r->Option514() + r->PrinterTypeCode() +
               r->StatusBits48() + r->StatusKind() + r->StatusBits24();
        const size_t bytes = r->Data().size() / 2 + 2;
        for (size_t k = 0; k < bytes; ++k)
            for (int kind = 0; kind <= 8; ++kind) sink = sink + DDI::ReadField(r.get(), k, kind);
        if (r->Data().size() + 17 != size) std::abort();
    }
    const size_t head = size ? data[0] % 80 : 0;
    if (auto t = DDI::CreateTotalStatus(buffer.data(), buffer.size(), head)) {
        volatile LONGLONG sink = 0;
        for (int f = 0; f <= 11; ++f) sink = sink + t->Field(f);
        if (t->Data().size() + head != size) std::abort();
    }
}

void Blocks(const uint8_t* data, size_t size) {
    std::vector<std::vector<BYTE>> datagrams;
    while (size && datagrams.size() < 9) {
        size_t n = data[0] * 3u;
        ++data;
        --size;
        if (n > size) n = size;
        datagrams.emplace_back(data, data + n);
        data += n;
        size -= n;
    }
    size_t next = 0;
    std::vector<BYTE> out;
    int32_t id = 0;
    const bool ok = DDI::AssembleTotalStatusBlocks(
        [&](const std::vector<BYTE>&, std::vector<BYTE>& reply) {
            if (next >= datagrams.size()) return 3;
            reply = datagrams[next++];
            return 1;
        },
        "kestrl", [&] { return ++id; }, out);
    if (out.size() != DDI::kTotalStatusBuffer) std::abort();
    if (ok) {
        auto t = DDI::CreateTotalStatus(out.data(), out.size(), 0);
        if (t) {
            volatile LONGLONG sink = 0;
            for (int f = 1; f <= 10; ++f) sink = sink + t->Field(f);
        }
    }
    for (const auto& d : datagrams) {
        volatile size_t h = DDI::CheckSingleTotalStatusReply(d, 1, 52);
        (void)h;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        Blocks(data + 1, size - 1);
    else
        Replies(data + 1, size - 1);
    return 0;
}
