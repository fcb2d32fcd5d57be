#include "ui/module/docevent.h"

#include <cstdio>
#include <cstring>
#include <new>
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
#include "ui/manager/uicoremgr.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {

// The printer's information (level 2), or empty.
std::vector<BYTE> PrinterInfo(HANDLE printer) {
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
    if (name != nullptr && n > 0 && n < int(sizeof text) - 1)
        WideCharToMultiByte(CP_ACP, 0, name, -1, text + n, int(sizeof text) - n - 1, nullptr, nullptr);
    text[sizeof text - 1] = 0;
    WriteTraceLog(text, nullptr);
}

}  // namespace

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
                WriteUserAndComputerName(out);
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
    std::vector<BYTE> info;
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

INT CZVPageDrvDocumentEventImp::CreateDCPost(HANDLE /*printer*/, ULONG /*cbIn*/, PVOID pvIn) {
    WriteTraceLog("DrvDocumentEvent::CreateDCPost", nullptr);
    if (pvIn != nullptr) {
        auto** handed = static_cast<PDEVMODEW*>(pvIn);
        delete[] reinterpret_cast<BYTE*>(*handed);
        *handed = nullptr;
    }
    return DOCUMENTEVENT_SUCCESS;
}

INT CZVPageDrvDocumentEventImp::ResetDCPre(HANDLE printer, ULONG /*cbIn*/, PVOID pvIn, PVOID pvOut) {
    WriteTraceLog("DrvDocumentEvent::ResetDCPre", nullptr);
    if (pvOut == nullptr) return DOCUMENTEVENT_FAILURE;
    const DEVMODEW* devmode = pvIn != nullptr ? *static_cast<PDEVMODEW*>(pvIn) : nullptr;
    BYTE* out = Rebuild(printer, devmode, false);
    if (out == nullptr) return DOCUMENTEVENT_FAILURE;
    *static_cast<PDEVMODEW*>(pvOut) = reinterpret_cast<PDEVMODEW>(out);
    return DOCUMENTEVENT_SUCCESS;
}

INT CZVPageDrvDocumentEventImp::ResetDCPost(HANDLE printer, ULONG cbIn, PVOID pvIn) {
    WriteTraceLog("DrvDocumentEvent::ResetDCPost", nullptr);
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

INT CZVPageDrvDocumentEventImp::StartDocPost(HANDLE /*printer*/, ULONG /*cbIn*/, DWORD /*jobId*/) {
    WriteTraceLog("DrvDocumentEvent::StartDocPost", nullptr);
    return DOCUMENTEVENT_SUCCESS;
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
INT CZVPageDrvDocumentEventImp::Escape(HANDLE, ULONG, PVOID, ULONG, PVOID) {
    WriteTraceLog("DrvDocumentEvent::Escape", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}
INT CZVPageDrvDocumentEventImp::QueryFilter(HANDLE, ULONG, PVOID, ULONG, PVOID) {
    // The filter is left as it is: every event stays delivered.
    WriteTraceLog("DrvDocumentEvent::QueryFilter", nullptr);
    return DOCUMENTEVENT_SUCCESS;
}

std::u16string DriverNameForInstall(const WCHAR* printerName, const WCHAR* dataFile) {
    if (dataFile == nullptr) return {};
    CFilePagePath paths;
    if (printerName != nullptr)
        paths.BindPrinter(printerName, dataFile);
    else
        paths.SetIniFile(dataFile);
    CNamePageAnswer ini(&paths);
    WCHAR name[MAX_PATH] = {};
    if (!ini.GetAnswer(kIniDriverNameForInstall, name, MAX_PATH)) return {};
    return name;
}

BOOL RememberUserTempPath(const WCHAR* printerName, const WCHAR* dataFile) {
    // Without an install name there is no model key: the value would land in
    // the key shared by every model.
    const std::u16string name = DriverNameForInstall(printerName, dataFile);
    if (name.empty()) return FALSE;
    const std::u16string path = DDI::kSettingsBase + name;
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != 0 &&
        ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != 0)
        return FALSE;
    WCHAR temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n != 0 && n < MAX_PATH) {
        WCHAR stored[260] = {};
        DWORD size = sizeof stored, type = 0;
        const DWORD bytes = (n + 1) * sizeof(WCHAR);
        const bool same = ZVAUDFQueryValueEx(key, u"TempFilePathUser", nullptr, &type, reinterpret_cast<BYTE*>(stored),
                                             &size) == 0 &&
                          type == REG_SZ && size == bytes && std::memcmp(stored, temp, bytes) == 0;
        if (!same)
            ZVAUDFSetValueEx(key, u"TempFilePathUser", 0, REG_SZ, reinterpret_cast<const BYTE*>(temp), bytes);
    }
    ZVAUDFCloseKey(key);
    return TRUE;
}

BOOL WriteUserAndComputerName(BYTE* devmode) {
    if (devmode == nullptr) return FALSE;
    WCHAR user[257] = {};
    WCHAR computer[17] = {};
    DWORD userSize = 257, computerSize = 16;
    if (!GetUserNameW(user, &userSize) || !GetComputerNameW(computer, &computerSize)) return FALSE;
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

char* CJobmib::FormatJobTimeText(const SYSTEMTIME& t, LONG bias) const {
    char* text = new (std::nothrow) char[260];
    if (text == nullptr) return nullptr;
    const long magnitude = bias < 0 ? -long(bias) : long(bias);
    std::snprintf(text, 260, "%04d%02d%02d%02d%02d%02d%03d%c%02ld%02ld", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, bias < 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return text;
}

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
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n) <= 0) return false;
    wide.resize(static_cast<size_t>(n - 1));
    out = std::move(wide);
    return true;
}

}  // namespace DDI
