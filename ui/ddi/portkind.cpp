// The port kinds.
#include "ui/ddi/portkind.h"

#include <string_view>

namespace UIProc {

bool IsUsbMemoryPort(const WCHAR* port, UsbMemoryRule rule) {
    if (port == nullptr) return false;
    const std::u16string_view name(port), usb(kUsbMemoryPort);
    // substr stops at the end of the name, so a name shorter than the constant compares unequal
    // without reading out of range.
    return rule == UsbMemoryRule::Exact ? name == usb : name.substr(0, usb.size()) == usb;
}

bool IsFilePort(const WCHAR* port) { return port != nullptr && std::u16string_view(port) == u"FILE:"; }

bool IsNulPort(const WCHAR* port) {
    if (port == nullptr) return false;
    const std::u16string_view name(port);
    // With the length fixed first, the loop can index three characters; "nul" matches, "NUL:" does
    // not.
    if (name.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (c != u"NUL"[i]) return false;
    }
    return true;
}

}  // namespace UIProc
