// The program's own icons (the views' status line, page marks and preview
// buttons) and bitmaps (the images of the views' trees and lists), loaded
// from the program's resources once per process and shared by every view
// made after: a view is made anew at each switch between the job list and
// the layout, and each used to read and convert the same resources again.
// They stay for the life of the process; a view never destroys or changes
// one (an image list's masked add only reads its bitmap).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"

namespace zv::arr {

// The program's icon of the resource id, null when it has none.
HICON ProgramIcon(UINT id);
// The program's bitmap of the resource id, null when it has none.
HBITMAP ProgramBitmap(UINT id);

}  // namespace zv::arr
