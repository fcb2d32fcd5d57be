// The IPv4 address table of this computer (GetIpAddrTable), read from the
// interfaces that are up.  The loopback interface's addresses come last, so
// that the first entry is the address people know the machine by.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

constexpr unsigned short MIB_IPADDR_PRIMARY = 0x0001;

struct MIB_IPADDRROW {
    DWORD dwAddr;       // network byte order
    DWORD dwIndex;      // interface index
    DWORD dwMask;       // network byte order
    DWORD dwBCastAddr;  // 1: the broadcast address has all host bits set
    DWORD dwReasmSize;
    unsigned short unused1;
    unsigned short wType;
};
using PMIB_IPADDRROW = MIB_IPADDRROW*;

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};
using PMIB_IPADDRTABLE = MIB_IPADDRTABLE*;
using PULONG = ULONG*;

// *size bytes at table (null: none).  NO_ERROR with the rows; a table that
// is null or smaller than needed: ERROR_INSUFFICIENT_BUFFER and the size
// needed in *size; no size: ERROR_INVALID_PARAMETER.  order TRUE sorts the
// rows by address.
DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order);

namespace zv {

// The bytes a table of rows entries takes.
constexpr size_t IpAddrTableSize(size_t rows) {
    return offsetof(MIB_IPADDRTABLE, table) + (rows ? rows : 1) * sizeof(MIB_IPADDRROW);
}

// An address in network byte order in dotted decimal form.
void DottedAddress(DWORD address, char out[16]);

}  // namespace zv
