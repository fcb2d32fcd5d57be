// Fuzz target for the DEVMODE field converters: the input is a 7,000-byte
// DEVMODE (shorter input is padded with zeros; a byte beyond it picks the
// test model's twin and the call type).  It becomes the converter's image and
// its source copy, every function of the test model is read from it in
// ascending order, and every function is written back.  The result must pass
// the validity test and keep the header's rules.  The core is the model's
// loaded core, put back into its loaded state for each input
// (fuzz/ui_model_fuzz.h).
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

#ifndef ZV_CONV_TEST_MODEL
#error "ZV_CONV_TEST_MODEL names the test model"
#endif

namespace {

namespace le = zv::le;
using namespace DriverDevmode;

using ui_model_fuzz::LoadedCore;

using fuzz_check::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> image(kSize, 0);
    if (size > 0) std::memcpy(image.data(), data, std::min(size, kSize));
    const uint8_t extra = size > kSize ? data[kSize] : 0;
    const bool japanese = (extra & 0x1) != 0;
    static const int kCallTypes[4] = {0, 21, 23, 25};
    const int callType = kCallTypes[(extra >> 1) & 0x3];

    static LoadedCore western(u"" ZV_CONV_TEST_MODEL), japaneseModel(u"" ZV_CONV_TEST_MODEL_JA);
    UICore::CUICore* core = (japanese ? japaneseModel : western).Get();
    if (core == nullptr) return 0;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    conv.FillLookups(true);
    conv.SetCallType(callType);
    conv.SetLogPrinter(&log);
    conv.SetSourceCopy(image.data());
    conv.SetUICore(core);

    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    std::sort(ids.begin(), ids.end());

    // Read the outside DEVMODE as it came, then write into a header-fresh image.
    for (DWORD fid : ids) conv.ConvertFunction(fid, image.data(), 1, 0);
    ApplyDevmodeHeader(image.data(), nullptr, nullptr);
    for (DWORD fid : ids) conv.ConvertFunction(fid, image.data(), 0, 0);

    Require(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(image.data())) != 0, "not valid after writing");
    Require(le::get16(image.data(), kScale) == 100, "dmScale");
    Require((le::get32(image.data(), kFields) & ~(kHeaderFieldsMask | kDmIcmBits)) == 0, "dmFields bits");
    DWORD method = le::get32(image.data(), kICMMethod);
    Require(method == 1 || method == 2, "dmICMMethod");
    Require(le::get32(image.data(), kICMIntent) == 0 && le::get32(image.data(), kMediaType) == 0 &&
                le::get32(image.data(), kDitherType) == 0,
            "ICM fields");
    for (size_t i = 0; i < kLogPixelsBlockSize; ++i) Require(image[kLogPixelsBlock + i] == 0, "bytes at 166");
    for (size_t i = 0; i < kReservedBlockSize; ++i) Require(image[kReservedBlock + i] == 0, "bytes at 204");
    Require((le::get32(image.data(), kWordE) & kEManualDuplex) == 0, "manual-duplex bit");
    return 0;
}
