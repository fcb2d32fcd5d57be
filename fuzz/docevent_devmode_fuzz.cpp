// Fuzz target for the DEVMODEs applications hand the document events of the
// sample printer: the input is a DEVMODE of any declared size and version,
// given to CreateDCPre and ResetDCPre (or none). Invariants: nothing crashes
// or reads past what the DEVMODE declares (the sanitizers see it); every
// DEVMODE handed out is the driver's 7,000 bytes, passes IsValidDEVMODE and
// holds terminated user and computer names at 5320 and 5368; its POST frees
// it exactly once (a second POST frees nothing and nothing stays live).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_devmode.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/base/endian.h"
#include "platform/gdi/docevent.h"
#include "ui/module/docevent.h"
#include "ui/settings/driver_devmode.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

using fuzz_check::Require;

bool Terminated(const BYTE* dm, size_t at, size_t chars) {
    for (size_t i = 0; i < chars; ++i)
        if (zv::le::get16(dm, at + 2 * i) == 0) return true;
    return false;
}

void CheckHanded(PDEVMODEW handed) {
    Require(handed != nullptr, "success without a DEVMODE");
    const auto* b = reinterpret_cast<const BYTE*>(handed);
    Require(size_t(handed->dmSize) + handed->dmDriverExtra == DriverDevmode::kSize, "not the driver's size");
    Require(IsValidDEVMODE(handed), "not a valid driver DEVMODE");
    Require(Terminated(b, DriverDevmode::kJobUserName, 24), "user name without terminator");
    Require(Terminated(b, DriverDevmode::kJobComputerName, 16), "computer name without terminator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HANDLE printer = InstallSamplePrinter();
    fuzz_input::Reader in{data, size};
    const uint8_t mode = in.get<uint8_t>();
    const WORD dmSize = in.get<uint16_t>();
    const WORD dmExtra = in.get<uint16_t>();
    std::unique_ptr<BYTE[]> devmode = fuzz_input::ReadDevmode(in, (mode & 1) != 0, dmSize, dmExtra);
    auto* dm = reinterpret_cast<PDEVMODEW>(devmode.get());
    const size_t live = DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount();
    DDI::CZVPageDrvDocumentEventImp events;
    PDEVMODEW handed = nullptr;
    INT r = 0;
    if (mode & 2) {
        PDEVMODEW given = dm;
        r = events.ResetDCPre(printer, sizeof given, &given, &handed);
    } else {
        WCHAR device[] = u"ZV-P4500";
        DOCEVENT_CREATEDCPRE pre{nullptr, device, dm, FALSE};
        r = events.CreateDCPre(printer, sizeof pre, &pre, &handed);
    }
    if (r != 1) {
        Require(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount() == live, "a refusal keeps a DEVMODE");
        return 0;
    }
    CheckHanded(handed);
    Require(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount() == live + 1, "the handed DEVMODE is not kept");
    PDEVMODEW copy = handed;
    if (mode & 2) events.ResetDCPost(printer, sizeof handed, &handed);
    else events.CreateDCPost(printer, sizeof handed, &handed);
    Require(handed == nullptr, "POST did not free the DEVMODE");
    events.CreateDCPost(printer, sizeof copy, &copy);  // the same pointer again: nothing to free
    Require(DDI::CZVPageDrvDocumentEventImp::LiveDevmodeCount() == live, "a DEVMODE stays live");
    return 0;
}
