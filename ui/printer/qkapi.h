// The exports of the bidirectional-communication library as the printer
// communication calls them.  The library lies outside the package; every
// export is looked up by name at the call.  The printer name is ANSI; the
// first argument of the printer calls is always 1; a channel handle is the
// small number QKOpenChannel answered.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace Printer {

using QKInitializeFn = LONG (*)();
using QKReleaseFn = LONG (*)();
using QKGetDeviceIDFn = LONG (*)(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size);
using QKGetAvailableChannelFn = LONG (*)(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size);
using QKOpenChannelFn = LONG (*)(LONG one, LPCSTR printer, LONG type);
using QKCloseChannelFn = LONG (*)(HANDLE channel);
using QKGetStatusFn = LONG (*)(HANDLE channel, BYTE* buffer, DWORD* size);
using QKSendFn = LONG (*)(HANDLE channel, const BYTE* data, DWORD length);
using QKReceiveFn = LONG (*)(HANDLE channel, BYTE* buffer, DWORD* size, DWORD timeoutMs);

// Answers of the size probes: the buffer is too small (or null).
constexpr LONG kQkMoreData = -4;
constexpr LONG kQkMoreDataAlt = -15;
// A missing export counts as this result.
constexpr LONG kQkMissing = -100;

// The most bytes the printer communication takes from one library answer
// (device ID, channel list, status block, reply); a larger announcement
// fails that call.
constexpr DWORD kMaxLibraryAnswer = 64 * 1024;

inline HANDLE ChannelHandle(LONG h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

// The library's time-outs.  Production values; tests shorten them through
// SetTimeoutsForTests (never a user setting).
struct Timeouts {
    DWORD bidiReceiveMs = 3000;     // each receive of the channel client
    DWORD formReceiveMs = 10000;    // each receive of the form back end
    DWORD totalStatusMs = 30000;    // the single total-status reply
};
const Timeouts& CurrentTimeouts();
void SetTimeoutsForTests(const Timeouts& t);

}  // namespace Printer
