// The total status as the printer answers it: its text and the scripted SNMP
// agent's block replies laid out as the printer's encoding puts them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/snmp/testsupport/fake_agent.h"

namespace printertest {

// A total-status text: "81", bytes 29 (0x11), 73-74 (0x0102) and 78 (1)
// set, `chars` characters in all.
std::string TotalText(size_t chars);

// The scripted SNMP agent as a printer answers total-status block requests:
// each GetResponse exactly as long as the block's data offset and its bytes
// (the printer's layout), block 1 carrying `text` at its offset and every
// other byte of the value '0'.  Scripted faults: the sizes of the blocks (0 past
// the list), a block answered with another request id, or one answer as the
// single reply (62-byte head, moved like the offsets).
struct BlockPrinter {
    std::vector<size_t> sizes;
    int foreignIdAt = 0;
    bool single = false;
    std::string text = TotalText(300);
    std::vector<snmptest::AgentReply> operator()(const zv::snmp::Message& request) const;
};

}  // namespace printertest
