/*
 * Answers the upgrade call for a printer by opening it by name with full access and having its
 * device properties refreshed; a printer that cannot be opened still counts as success.
 */
#include "ui/module/upgradeprinter.h"

#include <cstring>
#include <string>

#include "platform/spool/spool.h"
#include "ui/core/traceservices.h"
#include "ui/framework/installservices.h"

namespace DDI {

namespace {

HANDLE OpenForUpgrade(const std::u16string& name) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string n = name;
    HANDLE h = nullptr;
    return OpenPrinterW(n.data(), &h, &defaults) ? h : nullptr;
}

}  // namespace

BOOL CZVPageDrvUpgradePrinterImp::DrvUpgradePrinter(DWORD level, LPBYTE info) {
    WriteTraceLog("DrvUpgradePrinter", nullptr);
    if (level != 1 || info == nullptr) return FALSE;
    LPWSTR name = nullptr;
    // Copied bytewise, so info need not be aligned for a pointer.
    std::memcpy(&name, info, sizeof name);
    if (name == nullptr) return TRUE;
    const std::u16string full = name;
    HANDLE printer = OpenForUpgrade(full);
    if (printer == nullptr) {
        // The whole name is tried first; only then does "Name,rest" become "Name".
        const size_t comma = full.find(u',');
        if (comma == std::u16string::npos) return TRUE;
        printer = OpenForUpgrade(full.substr(0, comma));
        if (printer == nullptr) return TRUE;
    }
    RefreshDeviceProperties(printer);
    ClosePrinter(printer);
    return TRUE;
}

}  // namespace DDI
