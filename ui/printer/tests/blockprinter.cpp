/*
 * Plays the printer's side of a total-status exchange: it makes the text and wraps it in SNMP
 * replies of a prescribed size. The last number of the requested name selects the block, and the
 * length of the encoded request fixes where its data begin. Value lengths are then tried until the
 * encoded reply has exactly the wanted size.
 */
#include "ui/printer/tests/blockprinter.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/base/types.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/totalstatus.h"

namespace printertest {

// Needs at least 156 characters, since byte 78 is set without a check.
std::string TotalText(size_t chars) {
    std::vector<BYTE> data(chars / 2 + 1, 0);
    data[0] = 0x81;
    data[29] = 0x11;
    data[73] = 0x01;
    data[74] = 0x02;
    data[78] = 1;
    std::string text;
    for (BYTE b : data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    text.resize(chars);
    return text;
}

std::vector<snmptest::AgentReply> BlockPrinter::operator()(const zv::snmp::Message& request) const {
    std::vector<uint8_t> encoded;
    EXPECT_TRUE(zv::snmp::EncodeMessage(request, encoded));
    const int block = int(request.bindings.at(0).name.back());
    // The 62-byte head belongs to a 52-byte request; a request of 54 bytes moves it to 64.
    const size_t offset =
        single ? DDI::kTotalStatusSnmpHead + encoded.size() - 52 : DDI::BlockDataOffset(block, encoded.size());
    const size_t size = single ? 300 : (block <= int(sizes.size()) ? sizes[block - 1] : 0);
    // The length fields of the encoding grow with the value, so the fitting length is searched for
    // rather than computed.
    for (size_t length = 0; length < offset + size; ++length) {
        snmptest::Bytes value(length, '0');
        auto reply = block == foreignIdAt
                         ? snmptest::ResponseWithId(request, request.requestId + 1, zv::snmp::kTagOctetString, value)
                         : snmptest::Response(request, zv::snmp::kTagOctetString, value);
        if (reply.size() != offset + size) continue;
        if (block == 1) {
            EXPECT_GE(offset, reply.size() - length) << "the text would overwrite the reply's encoding";
            for (size_t i = 0; i < size && i < text.size(); ++i) reply[offset + i] = uint8_t(text[i]);
        }
        return {{reply}};
    }
    ADD_FAILURE() << "no reply of " << offset + size << " bytes";
    return {};
}

}  // namespace printertest
