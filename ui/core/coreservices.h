// Services of the UI library that the UI core asks for but does not own.  The
// owner of each service installs it once; until then the UI core uses the
// fallback named below.
#pragma once

#include "platform/base/types.h"

namespace UICore {

// The paper of the user's locale as a DMPAPER id: 1 (Letter) or 9 (A4).
// Installed by the UI library's small services; without it the answer is 9,
// which leaves an A4 default unchanged.
using LocalePaperQuery = DWORD (*)();
void SetLocalePaperQuery(LocalePaperQuery query);
DWORD QueryLocaleDefaultPaper();

}  // namespace UICore
