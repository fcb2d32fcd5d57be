// UIProc::CQkapiDll: the binding of the bidirectional-communication library
// (outside the package).  Every operation looks its export up by name at the
// call and returns kMissing (-100) when the library is not loaded or lacks
// the export; otherwise the library's own result (negative values are
// errors).  The first argument of GetDeviceID, GetAvailableChannel and
// OpenChannel is not passed on: the library always gets 1 there.  The
// exports are called through their types in ui/ddi/qkapi_exports.h.
//
// A library is trusted code: a C++ exception it throws is caught at the call
// and gives kMissing, but a library that crashes brings down its caller; no
// signal handler turns a crash into a value.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/qkapi_exports.h"

namespace UIProc {

class CQkapiDll : public CDllModule {
public:
    static constexpr LONG kMissing = -100;

    CQkapiDll() = default;
    ~CQkapiDll() override = default;

    LONG GetDeviceID(LONG x, LPCSTR a, LPVOID b, DWORD* c);          // "QKGetDeviceID"
    LONG GetAvailableChannel(LONG x, LPCSTR a, LPVOID b, DWORD* c);  // "QKGetAvailableChannel"
    LONG OpenChannel(LONG x, LPCSTR a, LONG n);                      // "QKOpenChannel"
    // "QKGetStatus".  A reply (result 0 or more, a buffer, a size above 0
    // passed in) replaces the kept copy: the bytes the library says it wrote,
    // at most as many as the buffer holds.
    LONG GetStatus(HANDLE handle, BYTE* buffer, DWORD* size);
    // "QKReceive": the in/out size, then the time-out in ms.
    LONG Receive(HANDLE handle, BYTE* buffer, DWORD* size, DWORD timeoutMs);
    // Calls "QKRelease" when the library has it (its result is not used); 1
    // when it was called.
    int Release();

    // The copy of the last status reply (empty when none).
    const std::vector<BYTE>& LastStatus() const { return lastStatus_; }

private:
    template <typename Fn>
    Fn Export(const char* name) const;

    std::vector<BYTE> lastStatus_;
};

}  // namespace UIProc
