// The entry points the spooler hook and the renderer call at print time.
// Each builds what it needs for the one call and frees it before it returns;
// none keeps state and none lets an exception out.
#pragma once

#include "common/job_password_block.h"
#include "platform/base/types.h"

// zvui's exports as the spooler hook and the renderer bind them by name;
// zvui and the test modules that stand in for it are defined with these.
using PFN_ExecuteOstrel = WORD (*)(HANDLE printer, DWORD jobId);
// The block of common/job_password_block.h. 1 = OK.
using PFN_DispPasswordDialog = zv::jpb::DispPasswordDialogFn;
using PFN_ZVGetDefaultProperty = BOOL (*)(HANDLE printer, BYTE* block);

namespace DDI {

// Tells the status utility of a job, as the document events do, except that
// every port whose name begins with the USB-memory port's name is skipped.
// Always 1.
WORD ExecuteOstrel(HANDLE printer, DWORD jobId);

// The confidential job's password dialog over the block of
// common/job_password_block.h (texts read within their fields):
//  1  the block holds the texts to use (the dialog's OK; or, when no dialog
//     can be shown, the caller's texts completed with the calling user's
//     name and the installation's default password);
//  2  cancelled, the manager could not be made, a text's function is
//     missing, or no dialog can be shown and no default password is set;
//  0  the dialog's template or the UI core's snapshot is not there.
// The block is left as it was for every answer but 1.  The texts are never
// traced; the copies made here are wiped.
int DispPasswordDialog(HANDLE printer, void* block, HWND parent);

// The model's default device properties (953 bytes) for the printer: 1 when
// written, 0 for a null argument (the printer is not opened then) or when
// the printer's model data do not open.
BOOL ZVGetDefaultProperty(HANDLE printer, BYTE* block);

}  // namespace DDI
