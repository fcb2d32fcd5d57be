/*
 * Sorts a port name into local, network or neither, and finds the printer's address where the name
 * or the registry holds one. ClassifyPortName runs its tests in a fixed order: device names first,
 * then the port monitors' registry keys, then the LPR and IPP name forms, and UNC names last. The
 * address parsers take a null buffer as a plain yes-or-no question. MakeBasicAuthorization stands
 * apart and shares no state with the rest.
 */
#include "ui/forms/portnames.h"

#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace Forms {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (!*s || Lower(*s) != Lower(*prefix)) return false;
    return true;
}

// prefix, a digit 1-9 and a colon, nothing more.
bool NumberedPort(const char* port, const char* prefix) {
    if (!port) return false;
    const size_t n = std::strlen(prefix);
    // The exact length keeps port[n] and port[n + 1] inside the string and limits the number to
    // one digit: COM1: has 3 + 2 characters and passes, COM10: has six and fails. Letter case
    // counts.
    return std::strlen(port) == n + 2 && std::strncmp(port, prefix, n) == 0 && port[n] >= '1' && port[n] <= '9' &&
           port[n + 1] == ':';
}

// Stores an address that passed its parser: a dotted IPv4 address as it
// stands, anything else as an empty address.
bool StoreAddress(const char* begin, size_t length, char* buffer, size_t capacity) {
    if (!buffer) return true;
    // One byte is kept for the terminator, so the longest dotted address, 15 characters, needs a
    // capacity of 16. A host name too long for the buffer is refused here, before it could be
    // stored as empty.
    if (length >= capacity) return false;
    if (!IsDottedIPv4(begin, length)) length = 0;
    std::memcpy(buffer, begin, length);
    buffer[length] = 0;
    return true;
}

struct MonitorRow {
    const char* key;
    const char* first;
    const char* second;
};
constexpr char kMonitors[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
constexpr MonitorRow kTableA[] = {
    {"LPR Port", "Server Name", ""},
    {"Digital Network Port", "TCP/IP Address", ""},
    {"ZavroNet Print Port", "IpAddress", "PrinterAddress"},
};
// The first monitor has two rows because a row's second value is read only when its first cannot
// be read. An IPAddress that reads but is no dotted address thus still leads on to HostName.
constexpr MonitorRow kTableB[] = {
    {"Standard TCP/IP Port", "IPAddress", ""},
    {"Standard TCP/IP Port", "HostName", ""},
    {"ZavroNet Print Port", "IpAddress", "PrinterAddress"},
};

bool ReadText(HKEY key, const char* name, char* text, DWORD room) {
    // One byte is held back because a registry string may be stored without its terminator: a room
    // of 80 reads at most 79 bytes. A longer value makes the query fail.
    DWORD type = 0, size = room - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    text[size < room ? size : room - 1] = 0;
    return true;
}

}  // namespace

bool IsDottedIPv4(const char* text, size_t length) {
    if (!text) return false;
    size_t i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group) {
            if (i >= length || text[i] != '.') return false;
            ++i;
        }
        // Up to four digits are taken so that a fourth one fails the group below, while value
        // cannot pass 9999 however long the input is.
        int value = 0, digits = 0;
        while (i < length && IsDigit(text[i]) && digits < 4) value = value * 10 + (text[i++] - '0'), ++digits;
        if (digits < 1 || digits > 3 || value > 255) return false;
    }
    return i == length;
}

bool IsLptPort(const char* port) { return NumberedPort(port, "LPT"); }
bool IsZvsLptPort(const char* port) { return NumberedPort(port, "ZVS_LPT"); }
bool IsComPort(const char* port) { return NumberedPort(port, "COM"); }
bool IsZvUsbPort(const char* port) { return NumberedPort(port, "ZVUSB"); }

bool IsUsbPort(const char* port) {
    return port && std::strlen(port) == 6 && std::strncmp(port, "USB", 3) == 0 && IsDigit(port[3]) &&
           IsDigit(port[4]) && port[5] >= '1' && port[5] <= '9';
}

bool IsUncPort(const char* port) {
    if (!port || port[0] != '\\' || port[1] != '\\') return false;
    const char* slash = std::strchr(port + 2, '\\');
    return slash && slash[1] != 0;
}

bool GetLprPortAddress(const char* port, char* buffer, size_t capacity) {
    if (!port || port[0] != '\\' || port[1] != '\\') return false;
    const char* slash = std::strchr(port + 2, '\\');
    if (!slash || !StartsNoCase(port + 2, "ZAVRO_LPR") || slash - (port + 2) < 9) return false;
    const char* paren = std::strchr(slash + 1, '(');
    if (!paren) return false;
    // The host is the text between the backslash and the bracket: with the backslash at offset 11
    // and the bracket at 20, its length is 8.
    return StoreAddress(slash + 1, static_cast<size_t>(paren - slash - 1), buffer, capacity);
}

bool GetIppPortAddress(const char* port, char* buffer, size_t capacity) {
    if (!port || !StartsNoCase(port, "http://")) return false;
    const char* host = port + 7;
    const char* slash = std::strchr(host, '/');
    if (!slash) return false;
    const char* lastColon = nullptr;
    for (const char* p = host; p < slash; ++p) {
        if (*p != ':') continue;
        // The colon must be followed by 631 and then at once by the slash: for :6310/ the slash
        // stands at p + 5, so the name is refused.
        if (std::strncmp(p + 1, "631", 3) != 0 || p + 4 != slash) return false;  // another port
        lastColon = p;
    }
    const size_t length = lastColon ? static_cast<size_t>(lastColon - host) : 0;
    return StoreAddress(host, length, buffer, capacity);
}

bool GetMonitorPortAddress(MonitorTable table, const char* port, char* buffer, size_t capacity) {
    if (!port) return false;
    const auto* rows = table == MonitorTable::A ? kTableA : kTableB;
    for (size_t i = 0; i < 3; ++i) {
        const std::string path = std::string(kMonitors) + rows[i].key + "\\Ports\\" + port;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        char text[81] = {};
        const bool read = ReadText(key, rows[i].first, text, 80) || ReadText(key, rows[i].second, text, 80);
        RegCloseKey(key);
        if (!read) continue;
        if (!buffer) return true;
        const size_t length = std::strlen(text);
        // With a buffer, a host name or an address that does not fit sends the search on to the
        // next row and leaves the buffer untouched.
        if (!IsDottedIPv4(text, length) || length >= capacity) continue;
        std::memcpy(buffer, text, length + 1);
        return true;
    }
    return false;
}

int ClassifyPortName(const char* port, int platformKind, char* address, size_t capacity) {
    if (address && capacity) address[0] = 0;
    if (!port) return kPortNone;
    const bool old = platformKind == 1, nt4 = platformKind == 2;
    if (!old && !nt4 && std::strcmp(port, "NULL") == 0) return -1;
    if (IsLptPort(port) || IsZvsLptPort(port) || IsComPort(port)) return kPortLocal;
    if (old && IsZvUsbPort(port)) return kPortLocal;
    if (!old && !nt4 && IsUsbPort(port)) return kPortLocal;
    if (!old && GetMonitorPortAddress(nt4 ? MonitorTable::A : MonitorTable::B, port, address, capacity))
        return kPortNetwork;
    if (GetLprPortAddress(port, address, capacity) || GetIppPortAddress(port, address, capacity)) return kPortNetwork;
    // Has to follow the LPR test: those names also begin with two backslashes and can have text
    // after the next one, so testing here first would call them local.
    if (IsUncPort(port)) return kPortLocal;
    return kPortNone;
}

std::string MakeBasicAuthorization(const char* password) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string in = std::string(":") + (password ? password : "");
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t n = in.size() - i < 3 ? in.size() - i : 3;
        // The bytes are widened as unsigned, since a negative char would set the bits above its
        // own and spoil its neighbours. The password "a" gives the bytes 3A 61, the six-bit groups
        // 14, 38 and 4, and so OmE=; a null password gives Og==.
        uint32_t v = static_cast<uint8_t>(in[i]) << 16;
        if (n > 1) v |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (n > 2) v |= static_cast<uint8_t>(in[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

}  // namespace Forms
