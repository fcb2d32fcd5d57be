// The exports of the bidirectional-communication library (outside the
// package), one pointer type each: the library's callers call them through
// these types and its stand-ins are defined with them.  The first argument
// of the printer calls is always 1; the printer name is ANSI; a channel
// handle is the small number QKOpenChannel answered.
#pragma once

#include "platform/base/types.h"

using PFN_QKInitialize = LONG (*)();
using PFN_QKRelease = LONG (*)();
using PFN_QKGetDeviceID = LONG (*)(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size);
using PFN_QKGetAvailableChannel = LONG (*)(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size);
using PFN_QKOpenChannel = LONG (*)(LONG one, LPCSTR printer, LONG type);
using PFN_QKCloseChannel = LONG (*)(HANDLE channel);
using PFN_QKGetStatus = LONG (*)(HANDLE channel, BYTE* buffer, DWORD* size);
using PFN_QKSend = LONG (*)(HANDLE channel, const BYTE* data, DWORD length);
using PFN_QKReceive = LONG (*)(HANDLE channel, BYTE* buffer, DWORD* size, DWORD timeoutMs);
