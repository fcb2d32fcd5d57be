// The kinds of printer port the UI library tells apart.  The USB-memory port
// is compared by two rules: the UI process manager and the document start
// take it only as the whole port name, the status-utility export of the
// spooler hook also as the start of one; both rules are named here so that
// every caller says which one it uses.
#pragma once

#include "platform/base/types.h"

namespace UIProc {

inline constexpr WCHAR kUsbMemoryPort[] = u"ZAVRO\\USBMemory:";

enum class UsbMemoryRule {
    Exact,   // the whole name, letter case included
    Prefix,  // the name starts with it, letter case included
};

// Null names are no port of any kind.
bool IsUsbMemoryPort(const WCHAR* port, UsbMemoryRule rule);
// Exactly "FILE:" (letter case included).
bool IsFilePort(const WCHAR* port);
// "NUL" without regard to letter case.
bool IsNulPort(const WCHAR* port);

}  // namespace UIProc
