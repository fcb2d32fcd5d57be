// The IPv4 address table: the size protocol, the loopback interface last and
// the dotted form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sync/iptable.h"

namespace {

DWORD Address(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {(unsigned char)a, (unsigned char)b, (unsigned char)c, (unsigned char)d};
    DWORD v;
    std::memcpy(&v, bytes, 4);
    return v;
}

TEST(IpAddrTable, SizeQueryThenRows) {
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetIpAddrTable(nullptr, nullptr, FALSE));
    ULONG size = 0;
    ASSERT_EQ(ERROR_INSUFFICIENT_BUFFER, GetIpAddrTable(nullptr, &size, FALSE));
    ASSERT_GE(size, zv::IpAddrTableSize(0));
    // One byte short is refused with the same size.
    std::vector<unsigned char> bytes(size + 4 * sizeof(MIB_IPADDRROW));
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data());
    ULONG shortSize = size - 1;
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetIpAddrTable(table, &shortSize, FALSE));
    EXPECT_EQ(size, shortSize);

    ULONG full = ULONG(bytes.size());
    ASSERT_EQ(NO_ERROR, GetIpAddrTable(table, &full, FALSE));
    // Every machine here has the loopback interface up; it comes after every
    // other address.
    bool seenLoopback = false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const bool loopback = reinterpret_cast<const unsigned char*>(&table->table[i].dwAddr)[0] == 127;
        EXPECT_FALSE(seenLoopback && !loopback) << "row " << i << " after the loopback interface";
        seenLoopback = seenLoopback || loopback;
        EXPECT_EQ(MIB_IPADDR_PRIMARY, table->table[i].wType);
    }
    EXPECT_TRUE(seenLoopback);
}

TEST(IpAddrTable, DottedForm) {
    char text[16];
    zv::DottedAddress(Address(192, 168, 0, 17), text);
    EXPECT_STREQ("192.168.0.17", text);
    zv::DottedAddress(Address(255, 255, 255, 255), text);
    EXPECT_STREQ("255.255.255.255", text);
    zv::DottedAddress(0, text);
    EXPECT_STREQ("0.0.0.0", text);
}

}  // namespace
