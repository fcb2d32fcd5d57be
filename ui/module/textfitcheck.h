// The text-fit check (AutoCheckString): for every language of a set of UI
// resource files (or only the one given), each dialog of the dialog-template
// file is made in that language and each button and static text measured
// with its control's font; a text wider than its control (mapped from dialog
// units to pixels) gives a report line in the check list, written at the end
// to "AutoCheck.txt" beside the templates (asking for a name when no dialog
// check began). The measurements are those of this system's fonts, or of
// the fixed test metrics when those are chosen.
#pragma once

#include "platform/base/types.h"

namespace UIProc {
class CAutoCheckString;
class CConvDlgTmpl;
class CUIPageResource;
}  // namespace UIProc

namespace DDI {

// Checks one dialog of the converter (its collected texts in the language)
// into the holder; false when the dialog could not be made.
bool CheckDialogTexts(UIProc::CAutoCheckString& holder, UIProc::CConvDlgTmpl& converter,
                      UIProc::CUIPageResource& resource, DWORD dialogId, LANGID language);

int AutoCheckString(const char* templatePath, int showPreviews, LANGID language);

}  // namespace DDI
