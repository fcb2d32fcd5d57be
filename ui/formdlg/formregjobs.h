// The two jobs that change the forms a printer holds: the registration job
// (one empty page printed through the driver with a DEVMODE that names the
// form file, which the print path turns into the printer's registration
// data) and the deletion job (a short raw job of job-language lines and one
// page-language delete command).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace UIProc {

class CComCtrl;

// The document names of the two jobs.
inline constexpr DWORD kFormRegisterDocumentString = 50952;
inline constexpr DWORD kFormDeleteDocumentString = 50953;
// The colour values of the deletion job (the printer's own encoding):
// 1 chooses the colour page language, 2 the monochrome one.
inline constexpr BYTE kDeleteJobColour = 1, kDeleteJobMonochrome = 2;
// The flags word of the driver's DEVMODE whose bits 0x180 a registration
// job clears.
inline constexpr size_t kDevmodeFlagsOffset = 2348;
inline constexpr DWORD kRegisterClearedFlags = 0x180;

// The deletion job's colour value for a DEVMODE's dmColor: 2 (colour) gives
// 1, 1 (monochrome) gives 2, anything else 0 (which sends no job).  Every
// caller that holds a dmColor converts through this.
BYTE DeleteJobColourOf(short dmColor);

// The bytes of the deletion job of one form (name) or of every form (name
// null).  False (and the job untouched) for a colour other than 1 or 2, or
// for a name outside the form-name rule: no byte of a caller's name but
// those the rule allows reaches the page-language command.
bool BuildFormDeleteJob(const char* name, BYTE colour, std::string* job);

// Sends the deletion job as one raw document to the printer of the control's
// dialog, named by string 50953.  True when the job was handed to the
// spooler.  No message is shown.
bool SendFormDeleteJob(CComCtrl* control, const char* name, BYTE colour);

// True when the 7,000-byte DEVMODE names a form file for the print path: not
// a Japanese-language model (the word at 292 is 0), the paper-source detail
// switch on (bit 0 of 3112), the file-name kind 3 at 3116 and a file name at
// 3700.
bool DevmodeNamesFormFile(const BYTE* devmode);

// Prints the registration job of form `index` of the control's registration
// dialog: the UI core's current items are saved, the restorable functions
// reset, the form's settings put in, the DEVMODE made (bits 0x180 of the
// flags word cleared), the UI core restored, and one empty page printed with
// that DEVMODE on the dialog's printer, named by string 50952; the print path
// sends the form file the DEVMODE names in place of that page.  A DEVMODE that
// names no form file (a Japanese-language model converts no paper-source
// detail) prints nothing and answers false.  The UI core is the same
// afterwards on every path.  True when the page was printed.
bool PrintFormRegistrationJob(CComCtrl* control, DWORD index);

}  // namespace UIProc
