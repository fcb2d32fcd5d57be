// Fuzz target for tickets from applications: arbitrary bytes are a
// PrintTicket handed to the PrintTicket provider bound to the installed
// sample printer, converted into a DEVMODE against the printer's stored one
// and validated.
// Invariants: nothing crashes or hangs; every DEVMODE handed out is 7,000
// bytes and valid; a failed conversion hands out nothing; validation answers
// its success code or a documented failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/printticket_fuzz_printer.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "platform/base/memory.h"
#include "ui/printticket/ptprovider.h"
#include "ui/settings/driver_devmode.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

using namespace PTProvider;
namespace fs = std::filesystem;

// What one process keeps across inputs: the printer handle, the provider bound to it, and the
// sample DEVMODE, which stays empty until InputDevmode reads it.
struct Bound {
    HANDLE printer = nullptr;
    IPrintTicketProvider* provider = nullptr;
    std::vector<BYTE> devmode;
};

// Binds the provider on the first call and returns the same one afterwards, so an input costs only
// its own conversion and validation. A failed step aborts, because no input could be judged
// without a bound provider.
Bound& Provider() {
    static Bound b = [] {
        Bound out;
        out.printer = InstallSamplePrinter();
        IClassFactory* factory = nullptr;
        Require(GetProviderClassObject(CLSID_ZVPrintTicketProvider, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)) == S_OK,
                "no class object");
        Require(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&out.provider)) ==
                    S_OK,
                "no provider");
        factory->Release();
        DWORD shim = 0, flags = 0;
        INT count = 0;
        BSTR* names = nullptr;
        Require(out.provider->BindPrinter(out.printer, 1, &shim, &flags, &count, &names) == S_OK, "not bound");
        // The caller owns both the strings and the array holding them, so each string is freed
        // before the array.
        for (INT i = 0; i < count; ++i) SysFreeString(names[i]);
        CoTaskMemFree(names);
        Document empty = Document::Create();
        VARIANT_BOOL ok = VARIANT_FALSE;
        empty.loadXML(u"<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/"
                      u"printschemaframework\" version=\"1\"/>",
                      &ok);
        Document caps;
        Require(out.provider->GetPrintCapabilities(nullptr, &caps) == S_OK, "no capabilities");
        // Checked once here because the inputs never pass a null DEVMODE: it must be refused with
        // E_INVALIDARG.
        Require(out.provider->ConvertDevModeToPrintTicket(0, nullptr, &empty) == E_INVALIDARG, "null DEVMODE taken");
        return out;
    }();
    return b;
}

// The sample printer's DEVMODE as the input.
const std::vector<BYTE>& InputDevmode(Bound& b) {
    if (b.devmode.empty()) {
        auto bytes = zv::ReadWholeFile(fs::path(ZV_SAMPLE_DIR) / "printer" / "ZV-P4500.devmode", 1u << 20);
        Require(bytes && bytes->size() == 7000, "no sample DEVMODE");
        b.devmode.assign(bytes->begin(), bytes->end());
    }
    return b.devmode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 1 MiB are skipped to bound the time one run takes.
    if (size > (1u << 20)) return 0;
    Bound& b = Provider();
    const std::vector<BYTE>& input = InputDevmode(b);

    Document ticket = Document::Create();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ticket.loadBytes(std::span<const BYTE>(data, size), &loaded);
    // Bytes that do not load as a document never reach the provider, so only loadable ones test
    // it.
    if (loaded != VARIANT_TRUE) return 0;

    ULONG outSize = 0;
    // Starts as null, so the check after a failure also holds when the provider leaves it
    // untouched.
    DEVMODEW* out = nullptr;
    HRESULT hr = b.provider->ConvertPrintTicketToDevMode(&ticket, ULONG(input.size()),
                                                         reinterpret_cast<const DEVMODEW*>(input.data()), &outSize, &out);
    if (SUCCEEDED(hr)) {
        Require(out != nullptr && outSize == 7000, "a converted DEVMODE of another size");
        // The size is checked first, so the validity check runs on a block reported as a full 7000
        // bytes.
        Require(IsValidDEVMODE(out) != 0, "an invalid DEVMODE handed out");
    } else {
        Require(out == nullptr, "a failed conversion handed out a block");
        Require(hr == E_FAIL || hr == E_INVALIDARG || hr == E_OUTOFMEMORY, "an undocumented conversion answer");
    }
    // Frees the block the provider allocated; CoTaskMemFree accepts null, so the failure path
    // needs no case of its own.
    CoTaskMemFree(out);

    // Validation runs on the same ticket whether or not the conversion succeeded.
    hr = b.provider->ValidatePrintTicket(&ticket);
    // S_CONFLICT_RESOLVED is the only success accepted here; another success code such as S_OK
    // aborts too.
    Require(hr == S_CONFLICT_RESOLVED || hr == E_FAIL || hr == E_INVALIDARG || hr == E_OUTOFMEMORY,
            "an undocumented validation answer");
    return 0;
}
