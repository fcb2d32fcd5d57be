// The sample driver and printer installed into the machine root for the
// PrintTicket fuzz targets (ZV_SAMPLE_DIR names the samples folder,
// ZV_UI_RESOURCES the built UI resource module).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kDriver[] = u"ZAVRO ZV-P4500 VKX";
constexpr char16_t kPrinter[] = u"ZV-P4500";

using fuzz_check::Require;

void Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    Require(!ec, "cannot copy a sample file");
}

// The sample driver and printer in the machine root (by default under the
// sample's own names), once.
HANDLE InstallSamplePrinter(const char16_t* driver = kDriver, const char16_t* printer = kPrinter) {
    const fs::path samples = ZV_SAMPLE_DIR;
    const fs::path folder = zv::spool::DriverFolder(driver);
    Require(zv::CreateDirectories(folder), "no driver folder");
    Copy(samples / "driver" / "ZVP4500.INI", folder / "ZVP4500.INI");
    Copy(samples / "model" / "ZVP4500C.XML", folder / "ZVP4500C.XML");
    Copy(samples / "model" / "ZVP4500S.XML", folder / "ZVP4500S.XML");
    Copy(ZV_UI_RESOURCES, folder / "zvbmp.so");
    for (const char* f : {"zvrender.dll", "zvui.dll"}) zv::ReplaceFileAtomic(folder / f, std::string_view(f));
    zv::spool::DriverSpec d;
    d.name = driver;
    d.driverFile = u"zvrender.dll";
    d.dataFile = u"ZVP4500.INI";
    d.configFile = u"zvui.dll";
    zv::spool::InstallDriver(d);
    zv::spool::AddPort({u"NulPort", zv::spool::PortKind::Nul, u"", 0});
    zv::spool::PrinterSpec p;
    p.name = printer;
    p.driver = driver;
    p.port = u"NulPort";
    zv::spool::AddPrinter(p);
    DDI::CIFAUDF().ProbeStore();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    std::u16string name = printer;
    Require(OpenPrinterW(name.data(), &h, &defaults) && h != nullptr, "the sample printer cannot be opened");
    return h;
}

// The DEVMODE stored with the printer (its level-2 record), empty when it
// has none.
inline std::vector<BYTE> StoredDevmode(HANDLE printer) {
    DWORD need = 0;
    GetPrinterW(printer, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    if (need == 0 || !GetPrinterW(printer, 2, buf.data(), need, &need)) return {};
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    if (!p->pDevMode) return {};
    const auto* b = reinterpret_cast<const BYTE*>(p->pDevMode);
    return {b, b + p->pDevMode->dmSize + p->pDevMode->dmDriverExtra};
}

}  // namespace
