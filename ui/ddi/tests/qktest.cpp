// A stand-in of the bidirectional-communication library for the binding's
// tests: it records what it was called with.  Built twice, once without
// "QKReceive" (ZV_QK_NO_RECEIVE).
#include <cstring>
#include <stdexcept>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "ui/ddi/qkapi_exports.h"

namespace {
LONG g_first = 0;
int g_released = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) LONG QKGetDeviceID(LONG one, LPCSTR port, LPVOID, DWORD* size) {
    g_first = one;
    if (port != nullptr && port[0] == '!') throw std::runtime_error("library failure");
    return size != nullptr ? LONG(*size) : 0;
}

__attribute__((visibility("default"))) LONG QKGetAvailableChannel(LONG one, LPCSTR, LPVOID, DWORD*) {
    g_first = one;
    return 3;
}

__attribute__((visibility("default"))) LONG QKOpenChannel(LONG one, LPCSTR, LONG channel) {
    g_first = one;
    return channel * 10;
}

// Writes "STATUS<n>" and reports 7 bytes; a null buffer asks for the size.
__attribute__((visibility("default"))) LONG QKGetStatus(HANDLE channel, BYTE* buffer, DWORD* size) {
    if (size == nullptr) return -2;
    if (buffer == nullptr) {
        *size = 7;
        return 0;
    }
    if (*size < 7) return -3;
    std::memcpy(buffer, "STATUS", 6);
    buffer[6] = BYTE('0' + (reinterpret_cast<uintptr_t>(channel) % 10));
    *size = 7;
    return 0;
}

#ifndef ZV_QK_NO_RECEIVE
__attribute__((visibility("default"))) LONG QKReceive(HANDLE, BYTE*, DWORD* size, DWORD timeoutMs) {
    if (size != nullptr) *size = timeoutMs;
    return 0;
}
ZV_CHECK_PROC_TYPE(QKReceive, PFN_QKReceive);
#endif

__attribute__((visibility("default"))) LONG QKRelease() {
    ++g_released;
    return 0;
}
ZV_CHECK_PROC_TYPE(QKGetDeviceID, PFN_QKGetDeviceID);
ZV_CHECK_PROC_TYPE(QKGetAvailableChannel, PFN_QKGetAvailableChannel);
ZV_CHECK_PROC_TYPE(QKOpenChannel, PFN_QKOpenChannel);
ZV_CHECK_PROC_TYPE(QKGetStatus, PFN_QKGetStatus);
ZV_CHECK_PROC_TYPE(QKRelease, PFN_QKRelease);

// For the tests: the first argument of the last call, the release count.
__attribute__((visibility("default"))) LONG QKTestFirst() { return g_first; }
__attribute__((visibility("default"))) int QKTestReleased() { return g_released; }
}
