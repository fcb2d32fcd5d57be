/* The C interface of zvspool as its callers (the renderer, the job arranger)
   bind it at run time: ZvEnable fills a table of seven entry points by slot
   number; the entry points are also exported by name. */
#pragma once

#include "platform/base/types.h"

#define ZV_SPOOL_SLOTS 7
#define ZV_SLOT_ABORT 0
#define ZV_SLOT_CLOSE 1
#define ZV_SLOT_END_DOC 2
#define ZV_SLOT_END_PAGE 3
#define ZV_SLOT_START_DOC 4
#define ZV_SLOT_START_PAGE 5
#define ZV_SLOT_WRITE_PRINTER 6

/* One slot of the table ZvEnable fills: an entry point's address as the
   generic function-pointer type, called through its own PFN_ type below. */
typedef FARPROC ZV_SPOOL_ENTRY;
typedef BOOL (*PFN_ZvEnable)(ZV_SPOOL_ENTRY* table /* ZV_SPOOL_SLOTS entries */);
typedef void (*PFN_DrvSplAbort)(HANDLE job);
typedef void (*PFN_DrvSplClose)(HANDLE job);
typedef void (*PFN_DrvSplEndDoc)(HANDLE job);
typedef BOOL (*PFN_DrvSplEndPage)(HANDLE job);
typedef HANDLE (*PFN_DrvSplStartDoc)(HANDLE printer, DWORD jobId);
typedef BOOL (*PFN_DrvSplStartPage)(HANDLE job);
typedef BOOL (*PFN_DrvSplWritePrinter)(HANDLE job, LPVOID buffer, DWORD size, LPDWORD written);
/* Appends a 36-byte comment (18 int16 values) to the job's comment list. */
typedef BOOL (*PFN_ZVSetRKPComment)(HANDLE job, const void* comment);
/* The window that owns the job's messages (the job arranger's main window). */
typedef BOOL (*PFN_ZVSetOwnerWindow)(HANDLE job, HWND window);
