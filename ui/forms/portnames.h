// How a printer is attached, told by its port name: the port-name rules of
// each platform kind, the addresses named by LPR and IPP port names and by
// the registry keys of the network port monitors, and the Basic
// authorization value of the printer's web server.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"

namespace Forms {

// Port kinds.
constexpr int kPortNone = 0, kPortLocal = 1, kPortNetwork = 3;

// Four groups of one to three decimal digits, each below 256, joined by ".".
bool IsDottedIPv4(const char* text, size_t length);

bool IsLptPort(const char* port);     // LPT1: .. LPT9:
bool IsZvsLptPort(const char* port);  // ZVS_LPT1: .. ZVS_LPT9:
bool IsComPort(const char* port);     // COM1: .. COM9:
bool IsZvUsbPort(const char* port);   // ZVUSB1: .. ZVUSB9:
bool IsUsbPort(const char* port);     // USB and three digits, the last 1-9
bool IsUncPort(const char* port);     // \\server\x...

// The address parsers: true when the name is of the kind.  With a buffer the
// address is stored in it (always terminated, never more than capacity - 1
// characters); an address that is not a dotted IPv4 address is stored empty.
// A name whose address would not fit the buffer is not of the kind.
bool GetLprPortAddress(const char* port, char* buffer, size_t capacity);
bool GetIppPortAddress(const char* port, char* buffer, size_t capacity);

// The network port monitors' registry tables: A for platform kind 2, B for
// the others.  True when a row's key and value are found (with a buffer:
// only a dotted IPv4 address counts, and it is copied).
enum class MonitorTable { A, B };
bool GetMonitorPortAddress(MonitorTable table, const char* port, char* buffer, size_t capacity);

// The port kind by name for a platform kind (before any probe of the
// printer): kPortNone, kPortLocal, kPortNetwork, or -1 for "NULL", which is
// neither local nor network.  With a buffer, a network port's address.
int ClassifyPortName(const char* port, int platformKind, char* address, size_t capacity);

// The Base64 form of ":" followed by the password (an empty user name).
std::string MakeBasicAuthorization(const char* password);

}  // namespace Forms
