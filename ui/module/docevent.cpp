/*
 * Answers the document events of a print job. The two PRE events for a device context make a
 * complete driver DEVMODE through Rebuild, enter its address in a process-wide, mutex-guarded set
 * and hand it to the caller; the matching POST events take the address out of that set and free
 * the buffer. StartDocPre decides whether a document may start, and StartDocPost passes the job's
 * machine, user, document and time to the status utility. The remaining events only write a trace
 * line and report success.
 */
#include "ui/module/docevent.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/gdi/docevent.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "common/audf.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/datamgr.h"
#include "ui/ddi/ostrel.h"
#include "ui/ddi/portkind.h"
#include "ui/manager/uicoremgr.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {

// The printer's information (level 2), or empty.
std::vector<BYTE> PrinterInfo(HANDLE printer) {
    // The first call has no buffer and only fetches the size. A size of 0 or above 16 MiB (1 << 24
    // bytes) counts as no information. The strings and the DEVMODE of the record lie inside the
    // returned buffer, so callers must keep the vector alive while they use them.
    DWORD need = 0;
    GetPrinterW(printer, 2, nullptr, 0, &need);
    if (need == 0 || need > (1u << 24)) return {};
    std::vector<BYTE> buf(need);
    if (!GetPrinterW(printer, 2, buf.data(), need, &need)) return {};
    return buf;
}

// A name line of the trace: the label and the name in the ANSI code page, at
// most 263 characters.
void TraceName(const char* label, const WCHAR* name) {
    char text[264] = {};
    int n = std::snprintf(text, sizeof text, "%s", label);
    // The name gets the space after the label, less one byte: "PrinterName:" takes 12 of 264,
    // which leaves 251 including the terminator.
    if (name != nullptr && n > 0 && n < int(sizeof text) - 1)
        WideCharToMultiByte(CP_ACP, 0, name, -1, text + n, int(sizeof text) - n - 1, nullptr, nullptr);
    // A name too long for the space can leave the text without a terminator, so the last byte is
    // forced to zero before tracing.
    text[sizeof text - 1] = 0;
    WriteTraceLog(text, nullptr);
}

// The DEVMODEs this module handed out in CreateDCPre and ResetDCPre and has
// not freed yet: a POST frees only one of these.
std::mutex g_liveLock;
// The set is built on first use. Hold g_liveLock for every access, since the reference returned
// here carries no lock of its own.
std::set<BYTE*>& LiveDevmodes() {
    static std::set<BYTE*> live;
    return live;
}

// Takes a buffer out of the live set: true when it was there.
bool TakeLive(BYTE* buffer) {
    // Lookup and removal happen under one lock, so of two POST events with the same pointer just
    // one gets true and frees the buffer.
    std::lock_guard<std::mutex> lock(g_liveLock);
    return LiveDevmodes().erase(buffer) == 1;
}

// The job's record (level 2): a size query, then the read; a job that grew
// in between is asked once more. Empty without job data.
std::vector<BYTE> JobInfo(HANDLE printer, DWORD jobId) {
    DWORD need = 0;
    // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER; any other outcome means
    // there is no job data to read.
    if (GetJobW(printer, jobId, 2, nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (need == 0 || need > (1u << 24)) return {};
        std::vector<BYTE> buf(need);
        // A failed read updates need, which the second attempt uses as its new size. After two
        // failed reads the answer is empty.
        if (GetJobW(printer, jobId, 2, buf.data(), need, &need)) return buf;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    }
    return {};
}

std::u16string UserName() {
    WCHAR user[257] = {};
    DWORD size = 257;
    return GetUserNameW(user, &size) ? std::u16string(user) : std::u16string();
}

}  // namespace

size_t CZVPageDrvDocumentEventImp::LiveDevmodeCount() {
    std::lock_guard<std::mutex> lock(g_liveLock);
    return LiveDevmodes().size();
}

// Returns a new buffer of DriverDevmode::kSize bytes that is already in the live set, or null. The
// buffer belongs to the set until a POST event takes it out, so callers must not delete it
// themselves.
BYTE* CZVPageDrvDocumentEventImp::Rebuild(HANDLE printer, const DEVMODEW* devmode, bool traceNames) {
    BYTE* out = new (std::nothrow) BYTE[DriverDevmode::kSize];
    if (out == nullptr) return nullptr;
    std::memset(out, 0, DriverDevmode::kSize);
    {
        UIProc::CDataMgr data;
        if (data.Initialize(printer, devmode, 21, 0)) {
            if (traceNames) {
                std::vector<BYTE> info = PrinterInfo(printer);
                const auto* pi = info.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
                TraceName("PrinterName:", pi ? pi->pPrinterName : nullptr);
                TraceName("DriverName:", pi ? pi->pDriverName : nullptr);
            }
            if (data.Core() != nullptr && data.DevmodeConverter().GetDEVMODE(out, data.Core(), 0)) {
                // The result is not checked: without the two names the DEVMODE is still handed
                // out.
                WriteUserAndComputerName(out);
                try {
                    std::lock_guard<std::mutex> lock(g_liveLock);
                    LiveDevmodes().insert(out);
                } catch (...) {
                    // A buffer missing from the set could never be freed by a POST event, so it is
                    // released here and the event fails.
                    delete[] out;
                    return nullptr;
                }
                return out;
            }
        }
    }
    delete[] out;
    return nullptr;
}

INT CZVPageDrvDocumentEventImp::CreateDCPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PVOID pvOut) {
    WriteTraceLog("DrvDocumentEvent::CreateDCPre", nullptr);
    if (pvOut == nullptr) return DOCUMENTEVENT_FAILURE;
    const DEVMODEW* devmode = nullptr;
    // Declared at this level because devmode may point into it; the buffer has to outlive the
    // Rebuild call below.
    std::vector<BYTE> info;
    // The size is checked before the structure is read; a shorter input is treated like a missing
    // DEVMODE and leads to the printer's default.
    if (pvIn != nullptr && cbIn >= sizeof(DOCEVENT_CREATEDCPRE))
        devmode = static_cast<const DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
    if (devmode == nullptr) {
        // The printer's default DEVMODE, when it is the driver's own.
        info = PrinterInfo(printer);
        const auto* pi = info.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        if (pi != nullptr && pi->pDevMode != nullptr && IsValidDEVMODE(pi->pDevMode)) {
            WriteTraceLog("CreateDCPre::Use Spooler Devmode", nullptr);
            devmode = pi->pDevMode;
        }
    }
    BYTE* out = Rebuild(printer, devmode, true);
    if (out == nullptr) return DOCUMENTEVENT_FAILURE;
    *static_cast<PDEVMODEW*>(pvOut) = reinterpret_cast<PDEVMODEW>(out);
    return DOCUMENTEVENT_SUCCESS;
}

// pvIn is the address of the DEVMODE pointer, not the DEVMODE. The caller's pointer is cleared
// after the free, so a repeated event with the same slot finds null and does nothing. The answer
// is success in every case.
INT CZVPageDrvDocumentEventImp::CreateDCPost(HANDLE /*printer*/, ULONG /*cbIn*/, PVOID pvIn) {
    WriteTraceLog("DrvDocumentEvent::CreateDCPost", nullptr);
    if (pvIn != nullptr) {
        auto** handed = static_cast<PDEVMODEW*>(pvIn);
        BYTE* buffer = reinterpret_cast<BYTE*>(*handed);
        // Only a DEVMODE this module handed out and has not freed yet; any
        // other pointer is left alone.
        if (buffer != nullptr && TakeLive(buffer)) {
            delete[] buffer;
            *handed = nullptr;
        } else if (buffer != nullptr) {
            WriteTraceLog("CreateDCPost::Unknown DEVMODE ignored", nullptr);
        }
    }
    return DOCUMENTEVENT_SUCCESS;
}

INT CZVPageDrvDocumentEventImp::ResetDCPre(HANDLE printer, ULONG /*cbIn*/, PVOID pvIn, PVOID pvOut) {
    WriteTraceLog("DrvDocumentEvent::ResetDCPre", nullptr);
    if (pvOut == nullptr) return DOCUMENTEVENT_FAILURE;
    // pvIn holds the address of a DEVMODE pointer. Unlike CreateDCPre, a missing DEVMODE is not
    // replaced by the printer's default here but goes to Rebuild as null.
    const DEVMODEW* devmode = pvIn != nullptr ? *static_cast<PDEVMODEW*>(pvIn) : nullptr;
    BYTE* out = Rebuild(printer, devmode, false);
    if (out == nullptr) return DOCUMENTEVENT_FAILURE;
    *static_cast<PDEVMODEW*>(pvOut) = reinterpret_cast<PDEVMODEW>(out);
    return DOCUMENTEVENT_SUCCESS;
}

INT CZVPageDrvDocumentEventImp::ResetDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) {
    WriteTraceLog("DrvDocumentEvent::ResetDCPost", nullptr);
    // Both PRE events register in the same live set, so one release routine serves both; the trace
    // shows this line followed by CreateDCPost's.
    return CreateDCPost(printer, cbIn, pvIn);
}

INT CZVPageDrvDocumentEventImp::StartDocPre(HANDLE printer, ULONG /*cbIn*/, PVOID /*pvIn*/) {
    WriteTraceLog("DrvDocumentEvent::StartDocPre", nullptr);
    // The printer's model data must open, with the printer's and the driver's
    // information, and take its UI resources (the manager attaches them) for a
    // document to start.
    UserIF::CUICoreManager manager;
    const std::vector<DWORD> functions{200};
    if (!manager.Open(printer, &functions, 29, 0) || manager.Core() == nullptr) return DOCUMENTEVENT_FAILURE;
    const PRINTER_INFO_2W* pi = manager.Creator().PrinterInfo();
    const DRIVER_INFO_2W* di = manager.Creator().DriverInfo();
    if (pi == nullptr || di == nullptr) return DOCUMENTEVENT_FAILURE;
    // The spooler hook may put the job's work files in the user's temporary
    // folder: it finds it under the model's key.
    RememberUserTempPath(pi->pPrinterName, di->pDataFile);
    return DOCUMENTEVENT_SUCCESS;
}

INT CZVPageDrvDocumentEventImp::StartDocPost(HANDLE printer, ULONG /*cbIn*/, DWORD jobId) {
    WriteTraceLog("DrvDocumentEvent::StartDocPost", nullptr);
    // Every missing piece only skips what depends on it: the document goes on.
    NotifyJobToStatusUtility(printer, jobId, UIProc::UsbMemoryRule::Exact, true);
    return DOCUMENTEVENT_SUCCESS;
}

// Gathers the job's data and starts the status utility for it. It returns nothing: without model
// data, printer or driver information, or on a USB-memory port, it simply stops. The caller picks
// the port rule and whether arranger jobs are left out.
void NotifyJobToStatusUtility(HANDLE printer, DWORD jobId, UIProc::UsbMemoryRule usbRule, bool skipArrangerJobs) {
    UserIF::CUICoreManager manager;
    const std::vector<DWORD> functions{200};
    if (!manager.Open(printer, &functions, 29, 0) || manager.Core() == nullptr) return;
    const PRINTER_INFO_2W* pi = manager.Creator().PrinterInfo();
    const DRIVER_INFO_2W* di = manager.Creator().DriverInfo();
    if (pi == nullptr || di == nullptr) return;
    DriverNameForInstall(pi->pPrinterName, di->pDataFile);
    // Not on a USB-memory port (which rule: the caller's).
    if (UIProc::IsUsbMemoryPort(pi->pPortName, usbRule)) return;

    // The job's machine, user and document.
    const std::vector<BYTE> job = JobInfo(printer, jobId);
    // ji points into job, which therefore has to stay alive to the end of the function; it is null
    // when the job could not be read, and each later use tests for that.
    const auto* ji = job.empty() ? nullptr : reinterpret_cast<const JOB_INFO_2W*>(job.data());
    std::u16string machine, user, document;
    if (ji != nullptr) {
        if (ji->pMachineName != nullptr) machine = ji->pMachineName;
        // Only a null user name falls back to the current user; an empty one is kept as it is.
        user = ji->pUserName != nullptr ? std::u16string(ji->pUserName) : UserName();
        if (ji->pDocument != nullptr) document = ji->pDocument;
    } else {
        user = UserName();
    }
    // Covers an unreadable job as well as a null or empty machine name. The replacement is two
    // backslashes and the local computer name, the form of a network machine name; if that lookup
    // fails, just the backslashes remain.
    if (machine.empty()) {
        WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        machine = u"\\\\";
        if (GetComputerNameW(computer, &size)) machine += computer;
    }

    // The job time text, when the model hands it to the utility.
    std::u16string time;
    bool withTime = false;
    UIProc::CLogPrinter& model = manager.Resources().logPrinter;
    // Load has to succeed before the capability bit is read. If either test fails, withTime stays
    // false and the utility gets a null time.
    if (model.Load(manager.Core()) && (model.dwCapabilities4 & 1) != 0) {
        SYSTEMTIME t{};
        if (ji != nullptr) t = ji->Submitted;
        else GetSystemTime(&t);
        LONG bias = 0;
        TIME_ZONE_INFORMATION zone{};
        if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) ToLocalTime(&t, &bias, zone);
        char* text = CJobmib().FormatJobTimeText(t, bias);
        withTime = text != nullptr && AnsiToWide(text, time) && !time.empty();
        // FormatJobTimeText allocates with new[] and leaves the buffer to this caller; deleting a
        // null result is harmless.
        delete[] text;
    }

    // Not for a job the arranger takes, when the caller says so.
    bool launch = true;
    // IsValidDEVMODE must come before the flag read, because the flags lie at an offset that only
    // the driver's own DEVMODE has. A job without data or with a foreign DEVMODE is launched.
    if (skipArrangerJobs && ji != nullptr && ji->pDevMode != nullptr && IsValidDEVMODE(ji->pDevMode) &&
        (zv::le::get32(reinterpret_cast<const BYTE*>(ji->pDevMode), DriverDevmode::kJobFlags) &
         DriverDevmode::kJobArranger) != 0)
        launch = false;
    if (launch) {
        UIProc::COstrel utility;
        if (utility.Initialize(pi->pPrinterName, di->pName, pi->pPortName, di->pDataFile)) {
            char id[16];
            std::snprintf(id, sizeof id, "%ld", long(jobId));
            const std::u16string jobText = zv::ToU16(id);
            utility.Execute(3, machine.c_str(), user.c_str(), document.c_str(), jobText.c_str(),
                            withTime ? time.c_str() : nullptr);
        }
    }
}

INT CZVPageDrvDocumentEventImp::StartPage(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::StartPage", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::EndPage(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::EndPage", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::EndDocPre(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::EndDocPre", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::EndDocPost(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::EndDocPost", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::AbortDoc(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::AbortDoc", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::DeleteDC(HANDLE) {
    WriteTraceLog("DrvDocumentEvent::DeleteDC", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
// Nothing is written to the output buffer, although the answer is success.
INT CZVPageDrvDocumentEventImp::Escape(HANDLE, ULONG, PVOID, ULONG, PVOID) {
    WriteTraceLog("DrvDocumentEvent::Escape", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::QueryFilter(HANDLE, ULONG, PVOID, ULONG, PVOID) {
    // The filter is left as it is: every event stays delivered.
    WriteTraceLog("DrvDocumentEvent::QueryFilter", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}

BOOL WriteUserAndComputerName(BYTE* devmode) {
    if (devmode == nullptr) return FALSE;
    WCHAR user[257] = {};
    WCHAR computer[17] = {};
    DWORD userSize = 257, computerSize = 16;
    // Both names are fetched before anything is written, so a failure of either leaves the DEVMODE
    // untouched. The buffers take a user name of 256 characters and a computer name of 15, each
    // with its terminator.
    if (!GetUserNameW(user, &userSize) || !GetComputerNameW(computer, &computerSize)) return FALSE;
    // offset is in bytes, field in 16-bit units including the terminator. At most field - 1
    // characters are copied and the rest is zeroed, so no part of an earlier name survives. With a
    // field of 24, a 30-character user name is cut to 23 and a 4-character one is followed by 20
    // zero units.
    auto put = [&](size_t offset, const WCHAR* text, size_t field) {
        size_t n = 0;
        while (n + 1 < field && text[n] != 0) {
            zv::le::put16(devmode, offset + 2 * n, static_cast<uint16_t>(text[n]));
            ++n;
        }
        for (; n < field; ++n) zv::le::put16(devmode, offset + 2 * n, 0);
    };
    put(DriverDevmode::kJobUserName, user, 24);
    put(DriverDevmode::kJobComputerName, computer, 16);
    return TRUE;
}

// The caller owns the result and frees it with delete[]; null means that the allocation failed.
char* CJobmib::FormatJobTimeText(const SYSTEMTIME& t, LONG bias) const {
    char* text = new (std::nothrow) char[260];
    if (text == nullptr) return nullptr;
    const long magnitude = bias < 0 ? -long(bias) : long(bias);
    // The bias is in minutes and counts from local time to UTC, so its sign is reversed in the
    // text: -540 gives +0900 and 300 gives -0500. The date and time take 17 digits and the offset
    // 5 characters, 22 in all, well within 260.
    std::snprintf(text, 260, "%04d%02d%02d%02d%02d%02d%03d%c%02ld%02ld", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, bias < 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return text;
}

// time is both input and output, so the conversion goes through a separate local copy. The result
// is TRUE on every path.
BOOL ToLocalTime(SYSTEMTIME* time, LONG* bias, const TIME_ZONE_INFORMATION& zone) {
    SYSTEMTIME local{};
    if (SystemTimeToTzSpecificLocalTime(&zone, time, &local))
        *time = local;
    else
        GetSystemTime(time);
    *bias = zone.Bias;
    return TRUE;
}

bool AnsiToWide(const char* text, std::u16string& out) {
    if (text == nullptr) return false;
    // With length -1 the count includes the terminator: "abc" gives 4, and the resize below cuts
    // the string back to 3. Empty text gives 1 and so succeeds with an empty string, which is why
    // the caller also tests for empty.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n) <= 0) return false;
    wide.resize(static_cast<size_t>(n - 1));
    // out is assigned only here, so it keeps its old value on every failure.
    out = std::move(wide);
    return true;
}

}  // namespace DDI
