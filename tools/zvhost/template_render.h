// A dialog template drawn by the host tool: made on the headless window
// system with the default dialog procedure, played by an optional script of
// steps, and rendered as a PNG.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"

namespace zvhost {

// `block` holds `size` bytes of the template of dialog `id`; messages start
// with `cmd`. 0, or a failure of the command (exit 3 when the dialog cannot
// be made or written, 1 for a script that does not read).
int RenderTemplate(const std::string& cmd, const BYTE* block, size_t size, DWORD id, const std::string& png,
                   const std::string& scriptFile);

}  // namespace zvhost
