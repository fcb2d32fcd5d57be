// The program's own icons (the views' status line, page marks and preview
// buttons), loaded from the program's resources once per process and shared
// by every view made after: a view is made anew at each switch between the
// job list and the layout, and each used to read and convert the same
// icons again. The icons stay for the life of the process; a view never
// destroys one.
#pragma once

#include "platform/gdi/icon.h"

namespace zv::arr {

// The program's icon of the resource id, null when it has none.
HICON ProgramIcon(UINT id);

}  // namespace zv::arr
