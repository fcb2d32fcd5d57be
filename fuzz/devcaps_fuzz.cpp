// Fuzz target for the driver's device capabilities as applications meet them:
// the input chooses a capability (any 32-bit number, or the spooler's bounded
// form with a buffer size), a DEVMODE of a declared size and a list of the
// printer's own forms (imageable areas of any sign, names of any text; forms
// of no size are left out, as the spooler refuses them) for the sample
// printer of the fuzz root.  The harness asks the count with a null output,
// allocates exactly that many entries and fills them, as an application does.
// Invariants: nothing crashes or hangs, nothing is read past what the DEVMODE
// declares or written past the entries given (the sanitizers see both), and
// every answer is GDI_ERROR or a count equal between the two calls.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_devmode.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/module/pageddi.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

// Bytes per entry of a capability's output; 0 for one that answers a value
// and writes nothing.
size_t EntryBytes(WORD cap) {
    switch (cap) {
    case DC_PAPERS:
    case DC_BINS: return 2;
    case DC_PAPERSIZE:
    case DC_ENUMRESOLUTIONS: return 8;
    case DC_BINNAMES: return 48;
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
    case DC_MEDIATYPENAMES: return 128;
    case DC_NUP:
    case DC_MEDIATYPES: return 4;
    case DC_PERSONALITY: return 64;
    case DC_FILEDEPENDENCIES: return 2;  // one empty string, whatever the count
    default: return 0;
    }
}

using fuzz_check::Require;

HANDLE printer = nullptr;

bool SameForms(const std::vector<zv::spool::FormSpec>& a, const std::vector<zv::spool::FormSpec>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].size.cx != b[i].size.cx || a[i].size.cy != b[i].size.cy ||
            std::memcmp(&a[i].imageableArea, &b[i].imageableArea, sizeof(RECTL)) != 0)
            return false;
    return true;
}

// The sample printer again with the input's forms; kept as it is when it has
// them already (adding a printer writes the spooler's records and costs most
// of a run).
void SetForms(const std::vector<zv::spool::FormSpec>& forms) {
    static std::vector<zv::spool::FormSpec> current;
    static bool added = false;
    if (added && printer != nullptr && SameForms(current, forms)) return;
    added = true;
    current = forms;
    if (printer != nullptr) ClosePrinter(printer);
    printer = nullptr;
    zv::spool::DeletePrinter(kPrinter);
    zv::spool::PrinterSpec p;
    p.name = kPrinter;
    p.driver = kDriver;
    p.port = u"NulPort";
    p.forms = forms;
    Require(zv::spool::AddPrinter(p) == ERROR_SUCCESS, "the printer cannot be added again");
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    Require(OpenPrinterW(name.data(), &printer, &defaults) && printer != nullptr, "no printer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (printer = InstallSamplePrinter()) != nullptr;
    (void)installed;
    fuzz_input::Reader in{data, size};
    const uint8_t mode = in.get<uint8_t>();
    const DWORD capability = in.get<uint32_t>();
    const DWORD bufferChars = in.get<uint16_t>();

    // The DEVMODE: its declared sizes, then its bytes; the allocation is what
    // it declares (at least its header up to the size fields).
    const WORD dmSize = in.get<uint16_t>();
    const WORD dmExtra = in.get<uint16_t>();
    std::unique_ptr<BYTE[]> devmode = fuzz_input::ReadDevmode(in, (mode & 1) != 0, dmSize, dmExtra);

    // The printer's own forms: up to 8, sizes of any sign, names of up to 48
    // characters.
    std::vector<zv::spool::FormSpec> forms;
    const uint8_t formCount = in.get<uint8_t>() % 9;
    for (uint8_t i = 0; i < formCount; ++i) {
        zv::spool::FormSpec f;
        f.size.cx = in.get<int32_t>();
        f.size.cy = in.get<int32_t>();
        f.imageableArea = {in.get<int32_t>(), in.get<int32_t>(), in.get<int32_t>(), in.get<int32_t>()};
        const uint8_t length = in.get<uint8_t>() % 49;
        for (uint8_t k = 0; k < length; ++k) {
            const char16_t c = in.get<char16_t>();
            f.name += c == 0 ? u'?' : c;
        }
        if (f.name.empty()) f.name = u"form";
        // The spooler refuses a form of no size: such forms never reach a
        // driver.
        if (f.size.cx > 0 && f.size.cy > 0) forms.push_back(f);
    }
    SetForms(forms);

    const auto* dm = reinterpret_cast<DEVMODEW*>(devmode.get());
    WCHAR device[] = u"ZV-P4500";
    DDI::CZVPageDDI entry;
    if (mode & 2) {
        // The spooler's form: a buffer of exactly the characters it states.
        const WORD cap = (mode & 4) ? DC_MEDIAREADY : DC_PAPERNAMES;
        const DWORD count = entry.SplDeviceCaps(printer, device, cap, nullptr, 0, const_cast<DEVMODEW*>(dm));
        std::unique_ptr<WCHAR[]> buffer(new WCHAR[bufferChars]);
        const DWORD filled =
            entry.SplDeviceCaps(printer, device, cap, buffer.get(), bufferChars, const_cast<DEVMODEW*>(dm));
        Require(filled == count, "the bounded fill counts differently");
        return 0;
    }
    const DWORD count = entry.DeviceCapabilities(printer, device, capability, nullptr, const_cast<DEVMODEW*>(dm));
    const size_t entryBytes = EntryBytes(static_cast<WORD>(capability));
    if (count == DC_GDI_ERROR) return 0;
    if (entryBytes == 0) {
        Require(entry.DeviceCapabilities(printer, device, capability, nullptr, const_cast<DEVMODEW*>(dm)) == count,
              "a value that changes between two calls");
        return 0;
    }
    const size_t entries = std::max<size_t>(count, 1);
    Require(entries < (1u << 20), "an absurd count");
    std::unique_ptr<BYTE[]> out(new BYTE[entries * entryBytes]);
    const DWORD filled = entry.DeviceCapabilities(printer, device, capability, out.get(), const_cast<DEVMODEW*>(dm));
    Require(filled == count, "the fill counts differently");
    return 0;
}
