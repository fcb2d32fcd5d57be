// A topic of the UI library's help file, shown over the main window:
// "<help path>::/html/<topic>#<anchor>".
#pragma once

#include "arrange/engine/context.h"

namespace zv::arr {

// Nothing without the UI library.
void ShowHelpPage(const ArrangerContext& app, const char16_t* topic, const char16_t* anchor);

}  // namespace zv::arr
