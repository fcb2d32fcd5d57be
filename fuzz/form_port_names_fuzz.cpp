// Arbitrary text as a port name: each platform kind's rules run with
// buffers of several sizes, and an address stored is a terminated dotted
// IPv4 address within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/forms/portnames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const std::string port(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    for (int kind : {1, 2, 4}) {
        Forms::ClassifyPortName(port.c_str(), kind, nullptr, 0);
        for (size_t capacity : {1, 8, 16, 80}) {
            char buffer[96];
            std::memset(buffer, 0x55, sizeof buffer);
            const int r = Forms::ClassifyPortName(port.c_str(), kind, buffer, capacity);
            const size_t n = strnlen(buffer, capacity);
            if (n >= capacity) __builtin_trap();  // not terminated within its buffer
            if (static_cast<uint8_t>(buffer[capacity]) != 0x55) __builtin_trap();
            if (n && (r != Forms::kPortNetwork || !Forms::IsDottedIPv4(buffer, n))) __builtin_trap();
        }
    }
    Forms::MakeBasicAuthorization(port.c_str());
    return 0;
}
