// Fuzz target for the conversion of a caller's DEVMODE (DrvConvertDevMode
// with CDM_CONVERT, call type 25, and the rebuild of a printer DC's DEVMODE,
// call type 21) on the sample printer's model: arbitrary
// bytes are the caller's DEVMODE, in a buffer exactly as long as it declares
// (dmSize + dmDriverExtra, at least the 72 bytes that hold those fields).
// The printer's stored DEVMODE is the model's default.  The output must be
// 7,000 bytes that pass the validity test, and the stored DEVMODE unchanged.
// Each conversion gets the model's core in its loaded state: built once and
// put back for each one (fuzz/ui_model_fuzz.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/ui_model_fuzz.h"
#include "platform/base/endian.h"
#include "ui/core/uicore.h"
#include "ui/ddi/logprinter.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/driver_devmode.h"

#ifndef ZV_SAMPLE_MODEL
#error "ZV_SAMPLE_MODEL names the sample model"
#endif

namespace {

namespace le = zv::le;
using namespace DriverDevmode;

using ui_model_fuzz::LoadedCore;

using fuzz_check::Require;

// One conversion as the data manager runs it.
bool Convert(int callType, const BYTE* caller, const BYTE* stored, BYTE* out, int mode) {
    static LoadedCore loaded(u"" ZV_SAMPLE_MODEL);
    UICore::CUICore* core = loaded.Get();
    if (core == nullptr) return false;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    ConvPageDevSource source;
    source.callType = callType;
    source.storedDevmode = stored;
    if (!conv.Initialize(nullptr, caller, source, &log, 1, nullptr)) return false;
    if (!conv.SetDEVMODEtoUICore(caller, core)) return false;
    return conv.GetDEVMODE(out, core, mode) != 0;
}

const std::vector<BYTE>& StoredDefault() {
    static const std::vector<BYTE> stored = [] {
        std::vector<BYTE> d(kSize, 0);
        Require(Convert(26, nullptr, nullptr, d.data(), 1), "no default DEVMODE");
        return d;
    }();
    return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> header(72, 0);
    if (size > 0) std::memcpy(header.data(), data, std::min<size_t>(size, header.size()));
    const size_t declared = std::max<size_t>(72, size_t(le::get16(header.data(), kDmSize)) +
                                                      le::get16(header.data(), kDmDriverExtra));
    // Exactly the declared length: the sanitizer sees any read beyond it.
    std::vector<BYTE> caller(declared, 0);
    if (size > 0) std::memcpy(caller.data(), data, std::min(size, declared));

    const std::vector<BYTE> stored = StoredDefault();
    std::vector<BYTE> out(kSize, 0);
    for (int callType : {25, 21}) {
        std::fill(out.begin(), out.end(), BYTE(0));
        Require(Convert(callType, caller.data(), stored.data(), out.data(), 0), "the conversion failed");
        Require(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())) != 0, "the output is not valid");
        Require(stored == StoredDefault(), "the stored DEVMODE changed");
    }
    return 0;
}
