// The list of the form files of a forms folder that the driver offers: the
// entries of the folder filtered by the colour a colour selector asks for and
// by the largest resolution of the model.  The paper-source items of the
// forms and the form dialogs read the same list.
#pragma once

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/forms/formfile.h"

namespace Forms {

// The colour filter of a colour selector: 1 (monochrome) lists the
// monochrome forms (colour byte 2), 2 (colour) the colour forms (colour byte
// 1), any other selector every form.
int ColourFilterOfSelector(LONG selector);

// folder: a buffer of 260 characters; an empty text is replaced by the forms
// data folder.  With a UI core the resolution limit is the largest "H" of the
// visible items of function 400, and a selector of 0 without the name rule
// becomes the current item of function 801.  *entries is a GlobalAlloc block
// of *count entries (freed by the caller with GlobalFree), null with a count
// of 0 when no form is listed.  1, or 0 when the block cannot be allocated.
int BuildResidentFormList(LPWSTR folder, FormFileEntry** entries, DWORD* count, UICore::IUICore* core,
                          LONG selector, bool nameRequired);

}  // namespace Forms
