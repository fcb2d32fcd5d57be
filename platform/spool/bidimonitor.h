// The C entry of a port monitor's bidirectional channel.
//
// The spooler finds a port's monitor by EnumPorts' monitor name, its module
// by the value "Driver" of HKLM
// "SYSTEM\CurrentControlSet\Control\Print\Monitors\<monitor>", loads it and
// calls its export ZV_BIDI_MONITOR_ENTRY ("ZvBidiMonitorSendRecv") once per
// MultiSendRecv, on a thread of its own. A monitor without that export
// answers ERROR_NOT_SUPPORTED.
//
// The monitor reads each item's schema and input and fills in its result,
// answer count and first answer; answer and schema are CoTaskMemAlloc blocks
// that the spooler takes over. The call's own result (a Win32 code) fails the
// whole exchange when not 0 (server or device offline, not supported, ...).
#pragma once

#include "platform/base/types.h"

extern "C" {

struct ZvBidiMonitorItem {
  // In.
  const WCHAR* schema;
  DWORD inputType;     // BIDI_NULL or BIDI_BLOB ...
  const BYTE* input;
  DWORD inputSize;
  // Out (zeroed on entry).
  DWORD result;        // Win32 code of this request (0, 13005 ...)
  DWORD answerCount;
  WCHAR* answerSchema; // CoTaskMemAlloc, may stay null
  DWORD answerType;
  BYTE* answer;        // CoTaskMemAlloc, may stay null
  DWORD answerSize;
};

struct ZvBidiMonitorCall {
  const WCHAR* port;
  const WCHAR* printer;
  DWORD access;        // BIDI_ACCESS_ADMINISTRATOR or BIDI_ACCESS_USER
  const WCHAR* action; // "Get"
  ZvBidiMonitorItem* items;
  DWORD count;
};

typedef DWORD (*ZvBidiMonitorEntry)(ZvBidiMonitorCall* call);
}

inline constexpr char ZV_BIDI_MONITOR_ENTRY[] = "ZvBidiMonitorSendRecv";
