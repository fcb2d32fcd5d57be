// DDI::CZVPageDrvDocumentEventImp: DrvDocumentEvent of the printer interface.
// Every DEVMODE with which a printer DC is created or reset is replaced by a
// complete driver DEVMODE rebuilt from the printer's UI core and stamped with
// the user and computer names; a document start needs the printer's model
// data and remembers the user's temporary folder; the other events write
// their trace line.
#pragma once

#include <string>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/module/ddiimps.h"

namespace DDI {

// Family 11; the entry object dispatches the events.
class CZVPageDrvDocumentEventImp : public IDrvDocumentEventImp {
public:
    INT CreateDCPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PVOID pvOut) override;
    INT CreateDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) override;
    INT ResetDCPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PVOID pvOut) override;
    INT ResetDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) override;
    INT StartDocPre(HANDLE printer, ULONG cbIn, PVOID pvIn) override;
    INT StartDocPost(HANDLE printer, ULONG cbIn, DWORD jobId) override;
    INT StartPage(HANDLE printer) override;
    INT EndPage(HANDLE printer) override;
    INT EndDocPre(HANDLE printer) override;
    INT EndDocPost(HANDLE printer) override;
    INT AbortDoc(HANDLE printer) override;
    INT DeleteDC(HANDLE printer) override;
    INT Escape(HANDLE printer, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) override;
    INT QueryFilter(HANDLE printer, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) override;

private:
    // The DEVMODE rebuilt for the printer from a caller's DEVMODE (or none):
    // a new 7,000-byte buffer, or null.
    BYTE* Rebuild(HANDLE printer, const DEVMODEW* devmode, bool traceNames);
};

// The driver's install name (driver INI key DriverNameForInstall, read
// through the printer's file paths when a printer name is given); empty when
// the key is missing.
std::u16string DriverNameForInstall(const WCHAR* printerName, const WCHAR* dataFile);

// Keeps the user's temporary folder as "TempFilePathUser" under the model's
// key of the settings store ("SOFTWARE\ZAVRO\PRINTER\" + install name, made
// when missing), written only when it differs from what is stored. FALSE
// without an install name or when the key cannot be had; TRUE otherwise (a
// temporary folder that cannot be read leaves the value as it is).
BOOL RememberUserTempPath(const WCHAR* printerName, const WCHAR* dataFile);

// Writes the user name (24 characters with the terminator, byte 5320) and the
// computer name (16 characters, byte 5368) into a driver DEVMODE. FALSE, and
// nothing written, when the DEVMODE is null or either name cannot be read.
BOOL WriteUserAndComputerName(BYTE* devmode);

// The job time text maker: "%04d%02d%02d%02d%02d%02d%03d+%02d%02d" of a local
// time with the zone's bias (minutes, UTC = local + bias; "+" when the bias is
// negative, so UTC itself is written "-0000").
class CJobmib {
public:
    // A new 260-byte buffer with the text (the caller frees it with delete[]),
    // or null when memory runs out.
    char* FormatJobTimeText(const SYSTEMTIME& time, LONG bias) const;
};

// A UTC time to the zone's local time; when the conversion fails the time
// becomes the current UTC time. *bias is the zone's bias. Always TRUE.
BOOL ToLocalTime(SYSTEMTIME* time, LONG* bias, const TIME_ZONE_INFORMATION& zone);

// ANSI (CP_ACP) text to UTF-16; false, out unchanged, when the conversion
// reports a length of 0.
bool AnsiToWide(const char* text, std::u16string& out);

}  // namespace DDI
