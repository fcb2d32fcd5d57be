// The peers' inputs to zvui as arbitrary bytes (the form-overlay product's,
// the spooler hook's and the job arranger's): the first
// byte selects the entry. 0: fit records of any values through the fit
// magnification (every answer 0xFFFF or between 1 and 65,534; mode 0 between
// 50 and 200); 1: resource bytes through the face-name reader of type-517
// font metrics (any name lies inside the resource, at most 100 bytes); 2:
// a confidential job's password block of any bytes (texts without
// terminators) through the password dialog on the sample printer, with no
// dialog possible or a scripted OK, with or without the installation's
// default password (answers 0, 1 or 2; the block unchanged unless 1; the
// reserved bytes never touched; every field written back ends in zeros);
// 3: the job arranger's DEVMODE of any bytes, in a buffer of exactly the size
// it declares (dmSize + dmDriverExtra), through the external dialog's
// initialisation and its DEVMODE, or through the print validation with a
// call type of the input (every DEVMODE handed out is 7,000 bytes, passes
// IsValidDEVMODE and, from the dialog, has bits 0x80 and 0x100 of 2348
// clear).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/job_password_block.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/window/input.h"
#include "ui/framework/jobpassword.h"
#include "platform/base/endian.h"
#include "ui/module/arrangerexports.h"
#include "ui/module/formexports.h"
#include "ui/module/printexports.h"
#include "ui/settings/driver_devmode.h"

namespace {

HANDLE SamplePrinter() {
    static HANDLE printer = [] {
        HANDLE h = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"})
            Copy(fs::path(ZV_SAMPLE_DIR) / "model" / f, folder / f);
        return h;
    }();
    return printer;
}

// A field as the dialog may leave it: unchanged, or a text and zeros.
bool FieldSound(const uint8_t* before, const uint8_t* after, zv::jpb::Field f) {
    if (std::memcmp(before + f.offset, after + f.offset, f.size) == 0) return true;
    size_t i = 0;
    while (i < f.size && after[f.offset + i] != 0) ++i;
    if (i == f.size) return false;
    for (; i < f.size; ++i)
        if (after[f.offset + i] != 0) return false;
    return true;
}

void PasswordBlock(const uint8_t* rest, size_t n) {
    namespace jpb = zv::jpb;
    if (n < 1) return;
    const bool scripted = (rest[0] & 1) != 0;
    const bool withDefault = (rest[0] & 2) != 0;
    uint8_t given[jpb::kSize] = {};
    std::memcpy(given, rest + 1, std::min(n - 1, jpb::kSize));
    HANDLE printer = SamplePrinter();
    UIProc::WriteDefaultJobPassword(kDriver, withDefault ? u"1234" : u"");
    zv::ClearInput();
    if (scripted) {
        zv::InputScript s;
        s.templateId = 1238;
        zv::InputStep end;
        end.op = zv::InputStep::End;
        end.value = 1;
        s.steps.push_back(end);
        zv::SetDialogInput(s);
    }
    uint8_t block[jpb::kSize];
    std::memcpy(block, given, sizeof block);
    const int answer = DDI::DispPasswordDialog(printer, block, nullptr);
    zv::ClearInput();
    if (answer < 0 || answer > 2) std::abort();
    if (answer != 1 && std::memcmp(block, given, sizeof block) != 0) std::abort();
    if (std::memcmp(block + jpb::kReserved, given + jpb::kReserved, jpb::kReservedSize) != 0) std::abort();
    for (jpb::Field f : {jpb::kPasswordField, jpb::kUserNameField, jpb::kJobNameField})
        if (!FieldSound(given, block, f)) std::abort();
}

// The caller's DEVMODE: the input's bytes in a buffer of the size they
// declare (the fixed part alone when they are too short to declare one);
// null for an empty input.
std::vector<uint8_t> DeclaredDevmode(const uint8_t* bytes, size_t n) {
    constexpr size_t kFixed = 220;
    if (n == 0) return {};
    size_t declared = kFixed;
    if (n >= 72) declared = size_t(zv::le::get16(bytes, 68)) + zv::le::get16(bytes, 70);
    std::vector<uint8_t> dm(std::max<size_t>(declared, 72), 0);
    std::memcpy(dm.data(), bytes, std::min(n, dm.size()));
    if (n < 72) {
        zv::le::put16(dm.data(), 68, uint16_t(kFixed));
        zv::le::put16(dm.data(), 70, 0);
    }
    return dm;
}

void HandedOut(const std::vector<uint8_t>& out, bool fromDialog) {
    if (!IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data()))) std::abort();
    if (size_t(zv::le::get16(out.data(), 68)) + zv::le::get16(out.data(), 70) != out.size()) std::abort();
    if (fromDialog && (zv::le::get32(out.data(), 2348) & 0x180u) != 0) std::abort();
}

void ArrangerDevmode(const uint8_t* rest, size_t n) {
    if (n < 1) return;
    const uint8_t how = rest[0];
    std::vector<uint8_t> in = DeclaredDevmode(rest + 1, n - 1);
    const auto* dm = in.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(in.data());
    HANDLE printer = SamplePrinter();
    std::vector<uint8_t> out(7000, 0xA5);
    if ((how & 1) == 0) {
        void* dialog = DDI::ExternalDlgInit(kPrinter, printer, dm, (how & 2) ? TRUE : FALSE);
        if (dialog == nullptr) return;
        if (DDI::ExternalDlgGetDevmode(dialog, out.data()) == 1) HandedOut(out, true);
        DDI::ZVMIResourceExit(dialog);
    } else {
        static const int kCallTypes[] = {0, 21, 20, 1, -1, 255};
        const int callType = kCallTypes[(how >> 1) % 6];
        if (DDI::ValidateZVMIPrint(printer, dm, out.data(), callType)) HandedOut(out, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 4;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    if (selector == 0) {
        if (n < 1) return 0;
        const int mode = rest[0] % 6;
        // Each record only when the input holds it whole (a copy of its own,
        // so a read past it shows).
        std::vector<uint8_t> fit, form;
        if (n >= 1 + UIProc::kFitInputSize) fit.assign(rest + 1, rest + 1 + UIProc::kFitInputSize);
        if (n >= 1 + UIProc::kFitInputSize + UIProc::kFormSizeSize)
            form.assign(rest + 1 + UIProc::kFitInputSize, rest + 1 + UIProc::kFitInputSize + UIProc::kFormSizeSize);
        const WORD r = UIProc::FitMagnification(fit.empty() ? nullptr : fit.data(),
                                                form.empty() ? nullptr : form.data(), mode);
        if (r != UIProc::kFitFailure && (r < 1 || r > 65534)) std::abort();
        if (mode == 0 && r != UIProc::kFitFailure && (r < 50 || r > 200)) std::abort();
    } else if (selector == 2) {
        PasswordBlock(rest, n);
    } else if (selector == 3) {
        ArrangerDevmode(rest, n);
    } else {
        if (n < 1) return 0;
        const bool vertical = (rest[0] & 1) != 0;
        std::vector<uint8_t> resource(rest + 1, rest + n);
        std::string name;
        if (UIProc::ReadFaceName(resource.data(), resource.size(), vertical, &name)) {
            if (name.empty() || name.size() > 100 || name.find('\0') != std::string::npos) std::abort();
        } else if (!name.empty()) {
            std::abort();
        }
    }
    return 0;
}
