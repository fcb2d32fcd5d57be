// The entry points the spooler hook and the renderer call at print time.
// Each builds what it needs for the one call and frees it before it returns;
// none keeps state and none lets an exception out.
#pragma once

#include "platform/base/types.h"

// zvui's exports as the spooler hook and the renderer bind them by name;
// zvui and the test modules that stand in for it are defined with these.
using PFN_ExecuteOstrel = WORD (*)(HANDLE printer, DWORD jobId);
// The 76-byte block: char[8] password, char[16] user id, char[16] job name,
// 36 zero bytes. 1 = OK.
using PFN_DispPasswordDialog = int (*)(HANDLE printer, void* block, HWND parent);
using PFN_ZVGetDefaultProperty = BOOL (*)(HANDLE printer, BYTE* block);

namespace DDI {

// Tells the status utility of a job, as the document events do, except that
// every port whose name begins with the USB-memory port's name is skipped.
// Always 1.
WORD ExecuteOstrel(HANDLE printer, DWORD jobId);

// The model's default device properties (953 bytes) for the printer: 1 when
// written, 0 for a null argument (the printer is not opened then) or when
// the printer's model data do not open.
BOOL ZVGetDefaultProperty(HANDLE printer, BYTE* block);

}  // namespace DDI
