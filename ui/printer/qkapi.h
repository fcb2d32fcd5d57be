// The bidirectional-communication library as the printer communication
// calls it.  The library lies outside the package; every export is looked up
// by name at the call, through its type in ui/ddi/qkapi_exports.h.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "ui/ddi/qkapi_exports.h"

namespace Printer {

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
