// UIProc::CQkapiDll.
#include "ui/ddi/qkapidll.h"

#include <algorithm>

#include "platform/module/module.h"

namespace UIProc {

template <typename Fn>
Fn CQkapiDll::Export(const char* name) const {
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<Fn>(GetProcAddress(module_, name));
}

namespace {

// The call runs inside the try block, so callers get the same kMissing for an exception as for an
// absent export.
template <typename Call>
LONG Guarded(Call call) {
    try {
        return call();
    } catch (...) {
        return CQkapiDll::kMissing;
    }
}

}  // namespace

LONG CQkapiDll::GetDeviceID(LONG, LPCSTR a, LPVOID b, DWORD* c) {
    auto fn = Export<PFN_QKGetDeviceID>("QKGetDeviceID");
    return fn ? Guarded([&] { return fn(1, a, b, c); }) : kMissing;
}

LONG CQkapiDll::GetAvailableChannel(LONG, LPCSTR a, LPVOID b, DWORD* c) {
    auto fn = Export<PFN_QKGetAvailableChannel>("QKGetAvailableChannel");
    return fn ? Guarded([&] { return fn(1, a, b, c); }) : kMissing;
}

LONG CQkapiDll::OpenChannel(LONG, LPCSTR a, LONG n) {
    auto fn = Export<PFN_QKOpenChannel>("QKOpenChannel");
    return fn ? Guarded([&] { return fn(1, a, n); }) : kMissing;
}

LONG CQkapiDll::GetStatus(HANDLE handle, BYTE* buffer, DWORD* size) {
    auto fn = Export<PFN_QKGetStatus>("QKGetStatus");
    if (!fn) return kMissing;
    // The library replaces *size with the length of its reply, so the capacity of the buffer has
    // to be read before the call.
    const DWORD passed = size != nullptr ? *size : 0;
    const LONG result = Guarded([&] { return fn(handle, buffer, size); });
    if (result >= 0 && buffer != nullptr && passed > 0) {
        // With 16 passed in, a reported 7 keeps 7 bytes and a reported 40 keeps 16, so the copy
        // stays inside the buffer.
        const DWORD got = std::min(size != nullptr ? *size : 0, passed);
        lastStatus_.clear();
        try {
            lastStatus_.assign(buffer, buffer + got);
        } catch (const std::bad_alloc&) {
            // Running out of memory costs only the kept copy, which ends up empty; the caller
            // still gets the library's result.
            lastStatus_.clear();
        }
    }
    return result;
}

LONG CQkapiDll::Receive(HANDLE handle, BYTE* buffer, DWORD* size, DWORD timeoutMs) {
    auto fn = Export<PFN_QKReceive>("QKReceive");
    return fn ? Guarded([&] { return fn(handle, buffer, size, timeoutMs); }) : kMissing;
}

int CQkapiDll::Release() {
    auto fn = Export<PFN_QKRelease>("QKRelease");
    if (!fn) return 0;
    // A QKRelease that throws still counts as called; 0 means that the export was not found.
    try {
        fn();
    } catch (...) {
    }
    return 1;
}

}  // namespace UIProc
