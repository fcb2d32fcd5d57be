// The SNMP client.
#include "ui/printer/snmpclient.h"

#include <cstring>
#include <memory>

#include "platform/registry/registry.h"

namespace Printer {

using namespace zv::snmp;

std::string ReadCommunityFor(const std::string& model) {
    std::string community = kDefaultReadCommunity;
    // A backslash would make the model reach into a deeper key, and an empty model would open the
    // parent key, so both keep the default.
    if (model.empty() || model.find('\\') != std::string::npos) return community;
    const std::string key = "SOFTWARE\\ZAVRO\\PRINTER\\" + model;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return community;
    DWORD type = 0, cb = 0;
    // The size normally includes the terminating zero, so a cb of 1 is an empty string; empty,
    // oversized or non-REG_SZ values keep the default.
    if (RegQueryValueExA(k, "ReadCommunity", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && type == REG_SZ &&
        cb > 1 && cb <= 4096) {
        std::string v(cb, '\0');
        if (RegQueryValueExA(k, "ReadCommunity", nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &cb) ==
            ERROR_SUCCESS) {
            // Registry strings need not end in a zero; the terminator std::string keeps behind its
            // data bounds strlen, and the text is cut at the first zero.
            v.resize(std::strlen(v.c_str()));
            if (!v.empty()) community = v.substr(0, kMaxReadCommunity);
        }
    }
    RegCloseKey(k);
    return community;
}

int SnmpClient::Request(const char* printer, QkapiBinding& binding, const RequestEntry* entries, size_t count) {
    if (entries == nullptr || count == 0) return kResultBindingCount;
    std::vector<Oid> names;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].name.empty()) return kResultBindingCount;
        names.push_back(entries[i].name);
    }
    const int32_t id = fixedRequestId != 0 ? fixedRequestId : NewRequestId();
    std::vector<uint8_t> request;
    if (!EncodeMessage(MakeRequest(kTagGetNextRequest, community, id, names), request, kMaxRequestSize))
        return kResultTooLarge;

    // One byte more than the capacity passed on, for the zero SnmpSendReceive writes after the
    // datagram.
    auto reply = std::make_unique<BYTE[]>(kMaxRequestSize + 1);
    Message message;
    int result = kResultExchangeFailed;
    // Judging a datagram also fills message and result, which the code after the exchange reads; a
    // refused one keeps SnmpSendReceive waiting for the next.
    ReplyFilter ours = [&](const BYTE* data, DWORD size) {
        return JudgeReply(data, size, id, count, message, result) == ReplyVerdict::Answer;
    };
    DWORD received = 0;
    if (!SnmpSendReceive(printer, binding, request.data(), LONG(request.size()), reply.get(), kMaxRequestSize,
                         &received, ours))
        return kResultExchangeFailed;
    // These results must leave before the loop, which indexes message.bindings up to count.
    if (result == kResultMalformed || result == kResultBindingCount) return result;
    for (size_t i = 0; i < count; ++i) {
        const int copied = CopyOut(message.bindings[i], entries[i]);
        if (copied != kResultOk) return copied;
    }
    return result;
}

int SnmpClient::GetNext(const char* printer, QkapiBinding& binding, const RequestEntry& entry) {
    return Request(printer, binding, &entry, 1);
}

int SnmpClient::Walk(const char* printer, QkapiBinding& binding, const Oid& column, size_t valueCapacity,
                     size_t nameWords, std::vector<Row>& rows) {
    rows.clear();
    // returned[0] holds the word count and the name starts at index 1: {3, 1, 3, 6} is the name
    // 1.3.6. Fewer than two words leave no room for a name.
    if (nameWords < 2) return kResultNameTooLong;
    std::vector<uint8_t> value(valueCapacity + 1);
    std::vector<uint32_t> names[2] = {std::vector<uint32_t>(nameWords), std::vector<uint32_t>(nameWords)};
    Oid asked = column;
    std::vector<Row> found;
    for (size_t n = 0;; ++n) {
        if (n == kMaxWalkRows) return kResultMalformed;
        std::vector<uint32_t>& returned = names[n % 2];
        uint32_t type = 0;
        size_t length = 0;
        RequestEntry e{asked, &type, value.data(), valueCapacity, &length, returned.data(), nameWords};
        const int r = GetNext(printer, binding, e);
        if (r != kResultOk) return r;
        Oid name(returned.begin() + 1, returned.begin() + 1 + returned[0]);
        // A result other than 1 against the column is the normal end: the walk succeeds with the
        // rows found so far.
        if (CompareOids(name, column) != 1) break;
        // The name must move on from the one asked for; a printer repeating a name would otherwise
        // keep the walk going up to the row limit.
        if (CompareOids(name, asked) != 2 && CompareOids(name, asked) != 1) return kResultMalformed;
        Row row;
        row.name = name;
        row.type = type;
        // For an integer, length counts 4-byte words: a length of 1 stores 4 bytes.
        row.value.assign(reinterpret_cast<const char*>(value.data()), type == kTagInteger ? 4 * length : length);
        found.push_back(std::move(row));
        asked = std::move(name);
    }
    // rows was cleared at the start and is filled here alone, so a walk that fails midway returns
    // no partial list.
    rows = std::move(found);
    return kResultOk;
}

}  // namespace Printer
