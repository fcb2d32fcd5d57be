/*
 * Drains the recorded window events and prints them to standard output in the order received,
 * choosing the wording by kind. The event fields are shared between kinds: style holds a box's
 * style, a beep's value, a help command or a dialog's flags, and result holds an answer, a success
 * mark or a script line number.
 */
#include "tools/zvhost/window_events.h"

#include <cstdio>

#include "platform/base/strings.h"
#include "platform/window/window.h"

namespace zvhost {

std::string HexWord(DWORD v) {
  char b[16];
  // The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator, so 16 is enough.
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

void PrintWindowEvents(const WindowEventLines& lines) {
  using zv::ToUtf8;
  for (const zv::WindowEvent& e : zv::TakeWindowEvents()) {
    switch (e.kind) {
      case zv::WindowEvent::MessageBox:
        std::printf("Message box \"%s\": \"%s\" (style %s) answered %d\n", ToUtf8(e.caption).c_str(),
                    ToUtf8(e.text).c_str(), HexWord(e.style).c_str(), int(e.result));
        break;
      case zv::WindowEvent::Menu: {
        std::string items;
        // The separator goes in front of an item once the list has text, giving "A, B" with no
        // trailing comma.
        for (const auto& i : e.items) items += (items.empty() ? "" : ", ") + ToUtf8(i);
        std::printf("Menu [%s] answered %d\n", items.c_str(), int(e.result));
        break;
      }
      case zv::WindowEvent::Beep: std::printf("Beep %s\n", HexWord(e.style).c_str()); break;
      case zv::WindowEvent::Help:
        if (lines.helpWindowType)
          std::printf("Help %s \"%s\" window type \"%s\" (command %u)\n", ToUtf8(e.text).c_str(),
                      ToUtf8(e.caption).c_str(), e.items.empty() ? "" : ToUtf8(e.items[0]).c_str(),
                      unsigned(e.style));
        else
          std::printf("Help %s \"%s\"\n", ToUtf8(e.text).c_str(), ToUtf8(e.caption).c_str());
        break;
      case zv::WindowEvent::OpenFile:
      case zv::WindowEvent::SaveFile:
      case zv::WindowEvent::Folder: {
        const char* what = e.kind == zv::WindowEvent::OpenFile   ? "Open dialog"
                           : e.kind == zv::WindowEvent::SaveFile ? "Save dialog"
                                                                  : "Folder browser";
        // The quoted path is a temporary string; it lives until the printf call ends, so its
        // c_str() must stay inside this expression.
        std::printf("%s \"%s\" (flags %s) answered %s\n", what, ToUtf8(e.caption).c_str(), HexWord(e.style).c_str(),
                    e.result ? ("\"" + ToUtf8(e.text) + "\"").c_str() : "cancel");
        break;
      }
      case zv::WindowEvent::Step:
        if (lines.steps) std::printf("Step of line %d\n", int(e.result));
        break;
    }
  }
}

}  // namespace zvhost
