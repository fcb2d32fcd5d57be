// The host tool's lines for what the window system recorded while a dialog
// ran (message boxes, menus, beeps, help requests, script steps).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zvhost {

// A word as 0x followed by its hexadecimal digits.
std::string HexWord(DWORD v);

// Which lines a command shows beside the boxes, menus and beeps.
struct WindowEventLines {
  bool steps = false;           // "Step of line N" for each script step
  bool helpWindowType = false;  // a help request's window type and command
};

// Prints the events recorded since the last call, and forgets them.
void PrintWindowEvents(const WindowEventLines& lines);

}  // namespace zvhost
