// Small services of the UI library: the trace log writer, spooler queries for
// the printer and driver information, a few string and file helpers and the
// locale's default paper. Free functions without state of their own.
#pragma once

#include <cstddef>
#include <string>

#include "common/trace_log.h"
#include "platform/base/types.h"
#include "platform/spool/spool.h"

// ---- Trace log ------------------------------------------------------------------
// trace.log lies in the common application data folder under
// "\ZAVRO\PRINTER\trace.log". A line is
//   "%-40s ,%02d::%02d::%02d.%03d,%04d,%04d\r\n"
// (message padded to 40 characters, UTC time with milliseconds, process id,
// thread id), at most 255 characters. Nothing is written unless bit 0 of the
// settings value "TraceMode" is set; the value is read anew for every call.
//
// message and raw are ANSI and may be null; raw is appended as it is, after
// the line. The last two arguments are accepted and ignored.
//
// The log never grows without bound: when it has reached kTraceLogLimit bytes
// it is renamed to "trace.log.old" (replacing an older one) and a new log
// begins.
// The line format and the appending writer are the common library's
// (common/trace_log.h), shared with the graphics module's trace.
void WriteTraceLog(const char* message, const char* raw, int reserved1 = 1, int reserved2 = 0);

// Writers of DEVMODE dumps into the trace log blank the secret texts of the
// driver DEVMODE first (the confidential-job password at 2212, 8 bytes; the
// user id at 2220, 16 bytes; the job name at 2236, 16 bytes): zeroes those
// bytes of an image of the given size (a shorter image is blanked as far as
// it reaches).
void BlankDevmodeSecrets(BYTE* devmode, size_t size);

// ---- Spooler information ----------------------------------------------------------
// The printer's PRINTER_INFO_2W (GetPrinterW level 2) or its driver's
// DRIVER_INFO_2W (GetPrinterDriverW level 2) in a new block from GlobalAlloc
// that the caller frees with GlobalFree; null on any failure.
PRINTER_INFO_2W* AllocPrinterInfo2(HANDLE printer);
DRIVER_INFO_2W* AllocDriverInfo2(HANDLE printer);

// ---- Strings, files and the user ---------------------------------------------------
// The Windows user name (GetUserNameW, 257 characters); 1, or 0 with *name
// untouched.
int GetCurrentUserName(std::u16string* name);
// Cuts at the first comma, then keeps what follows the last backslash.
void StripPrinterName(std::u16string* name);
// 1 when both are given and text ends with suffix, ignoring letter case.
int EndsWithIgnoreCase(const WCHAR* text, const WCHAR* suffix);
// 1 when the path names an existing file (not a folder).
int FileExists(const WCHAR* path);
// Appends a backslash when missing and the name to *folder, then creates that
// folder: 1 when it was made or already existed, 0 otherwise (0 without
// change for an empty path).
int CreateSubFolder(std::u16string* folder, const WCHAR* name);
// The user's locale paper as a DMPAPER id: 1 (Letter) where the locale's paper
// is Letter, else 9 (A4).
DWORD GetLocaleDefaultPaperId();
