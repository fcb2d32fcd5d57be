// DDI::CZVPageDrvDocumentEventImp: DrvDocumentEvent of the printer interface.
// Every DEVMODE with which a printer DC is created or reset is replaced by a
// complete driver DEVMODE rebuilt from the printer's UI core and stamped with
// the user and computer names; a document start needs the printer's model
// data and remembers the user's temporary folder; once the job exists the
// status utility is told of it (not for a job the arranger takes, nor on the
// USB-memory port); the other events write their trace line.
//
// A POST frees only a DEVMODE that this module handed out in CreateDCPre or
// ResetDCPre and has not freed yet: any other pointer is ignored (with a
// trace line), so a POST without its PRE, or a second one, frees nothing.
#pragma once

#include <string>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/ddi/portkind.h"
#include "ui/framework/installservices.h"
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

    // The DEVMODEs handed out by CreateDCPre and ResetDCPre and not yet freed
    // by their POST (in the whole process).
    static size_t LiveDevmodeCount();

private:
    // The DEVMODE rebuilt for the printer from a caller's DEVMODE (or none):
    // a new 7,000-byte buffer, kept among the live ones, or null.
    BYTE* Rebuild(HANDLE printer, const DEVMODEW* devmode, bool traceNames);
};

// Writes the user name (24 characters with the terminator, byte 5320) and the
// computer name (16 characters, byte 5368) into a driver DEVMODE. FALSE, and
// nothing written, when the DEVMODE is null or either name cannot be read.
BOOL WriteUserAndComputerName(BYTE* devmode);

// Tells the status utility of a job (request 3: machine, user, document, job
// id and, when the model's dwCapabilities4 bit 0 asks for it, the job time
// text).  Nothing is started when the printer's model data do not open, on a
// USB-memory port by the given rule, or (with skipArrangerJobs) for a job the
// job arranger takes.  The document events use the exact port rule, the
// spooler hook's ExecuteOstrel the prefix rule.
void NotifyJobToStatusUtility(HANDLE printer, DWORD jobId, UIProc::UsbMemoryRule usbRule, bool skipArrangerJobs);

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
