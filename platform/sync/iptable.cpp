// The IPv4 address table over getifaddrs.
#include "platform/sync/iptable.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Gathers one row per IPv4 address, so an interface with two addresses gives two rows. When
// getifaddrs fails the result is empty, which GetIpAddrTable returns as a table of zero entries
// with NO_ERROR.
std::vector<MIB_IPADDRROW> ReadRows() {
    std::vector<MIB_IPADDRROW> rows, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return rows;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        MIB_IPADDRROW row{};
        row.dwAddr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_netmask) row.dwMask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        row.dwIndex = if_nametoindex(a->ifa_name);
        row.dwBCastAddr = 1;
        row.dwReasmSize = 65535;
        row.wType = MIB_IPADDR_PRIMARY;
        ((a->ifa_flags & IFF_LOOPBACK) ? loopback : rows).push_back(row);
    }
    freeifaddrs(list);
    rows.insert(rows.end(), loopback.begin(), loopback.end());
    return rows;
}

DWORD HostOrder(DWORD networkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    return DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
}

}  // namespace

DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order) {
    if (!size) return ERROR_INVALID_PARAMETER;
    std::vector<MIB_IPADDRROW> rows = ReadRows();
    const size_t needed = zv::IpAddrTableSize(rows.size());
    // Each call reads the interfaces afresh, so a size learned from an earlier call can be too
    // small by now; callers should be ready to repeat.
    if (!table || *size < needed) {
        *size = ULONG(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (order) {
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
            return HostOrder(a.dwAddr) < HostOrder(b.dwAddr);
        });
    }
    table->dwNumEntries = DWORD(rows.size());
    if (!rows.empty()) std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    return NO_ERROR;
}

namespace zv {

void DottedAddress(DWORD address, char out[16]) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace zv
