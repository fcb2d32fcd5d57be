// The debugger output (OutputDebugStringA). Nothing listens by default: the
// text is dropped after one test. With ZV_DEBUG_OUTPUT=stderr in the
// environment it goes to standard error; a process (a test) may install its
// own sink instead.
#pragma once

#include "platform/base/types.h"

using DebugOutputSink = void (*)(const char* text, void* user);

void OutputDebugStringA(LPCSTR text);
// Installs a sink (nullptr: back to the environment's choice).
void SetDebugOutputSink(DebugOutputSink sink, void* user);
// True when text written now would reach a sink.
bool DebugOutputEnabled();
