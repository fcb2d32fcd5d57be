// The two raw jobs of the form dialogs: the sample pages of a form stored in
// the printer (one page per resolution of the model, monochrome and/or
// colour) and the printer's own list of its form overlays.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace UIProc {

class CPsDlgObj;

// The document name of the form jobs.
inline constexpr DWORD kFormJobDocumentString = 50950;
// The question before the overlay list is printed, and its caption.
inline constexpr DWORD kOverlayListQuestion = 5014;
inline constexpr DWORD kOverlayListCaption = 2002;

// The job text of the sample pages: mode 0 a monochrome then a colour pass,
// 1 a colour pass, 2 a monochrome pass; one page per item of function 400
// whose resolution (the largest "H" of the items shifted right by the item's
// id) is at least 300 dots per inch.  False (and no text) for another mode,
// a name outside the form-name rule, or a UI core without items of 400.
bool BuildFormSampleJob(UICore::IUICore* core, const WCHAR* formName, int mode, std::string* job);
// The overlay-list job.
std::string FormOverlayListJob();

// Sends bytes as one raw document: 1 when the document was started and
// written, else 0.
int PrintRawData(const WCHAR* printer, const WCHAR* document, const BYTE* bytes, DWORD length);

// The sample pages to the dialog's printer: 1 when sent, 0 on failure.
int PrintFormSamplePages(CPsDlgObj* dialog, const WCHAR* formName, int mode);
// Asks first (Yes and No); 1 unless the dialog has no printer or the
// document name cannot be had, whatever the answer or the send.
int PrintFormOverlayList(CPsDlgObj* dialog);

}  // namespace UIProc
