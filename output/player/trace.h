// The players' trace switch and writer: a line with the entry point's name
// when TraceMode has bit 0x1 set and bit 0x4 clear. Lines go to the bounded
// trace file of the UI library; a message is cut so that the time stamp and
// line end always fit the 255-character line.
#pragma once

#include <cstdint>

namespace zvout {

constexpr uint32_t kTraceOn = 0x1;
constexpr uint32_t kTraceOffForPlayers = 0x4;
// Longest message kept whole in a line.
constexpr unsigned kTraceMessageMax = 200;
// Longest wait for the settings store's mutex when TraceMode is read.
constexpr unsigned kTraceStoreWaitMs = 1000;

// TraceMode of the settings store; 0 when the store cannot be read.
uint32_t ReadTraceMode();
bool PlayerTraceEnabled(uint32_t mode);
// Reads TraceMode and writes the line when enabled.
void PlayerTrace(const char* message);

}  // namespace zvout
