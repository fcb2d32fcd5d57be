// The DEVMODE a printer DC works with now: the one it was made with, or the
// last one ResetDCW gave it (as the configuration module may have replaced
// it). For programs that change a few fields between pages and hand the
// result to ResetDCW, as an application does with the DEVMODE it keeps.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

namespace zv {

// False (ERROR_INVALID_HANDLE) for anything but a printer DC; an empty
// *out when the DC was made without a DEVMODE.
bool PrinterDcDevmode(HDC hdc, std::vector<BYTE>* out);

}  // namespace zv
