// Fuzz target for the device-property record: arbitrary 953 bytes (shorter
// input is padded with zeros) applied to the sample model's UI core and a
// record built back from it.  Building twice must give the same record.  The
// core is the model's loaded core, put back into its loaded state for each
// input (fuzz/ui_model_fuzz.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/ui_model_fuzz.h"
#include "ui/core/uicore.h"
#include "ui/settings/convpageprop.h"

#ifndef ZV_SAMPLE_MODEL
#error "ZV_SAMPLE_MODEL names the sample model"
#endif

using ui_model_fuzz::LoadedCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<BYTE, kDevicePropertySize> in{};
    if (size > 0) std::memcpy(in.data(), data, std::min(size, in.size()));
    static LoadedCore loaded(u"" ZV_SAMPLE_MODEL);
    UICore::CUICore* core = loaded.Get();
    if (core == nullptr) return 0;
    CConvPageProp apply;
    apply.SetDevicePropertyToUICore(in.data(), core);
    std::array<BYTE, kDevicePropertySize> first{}, second{};
    CConvPageProp a, b;
    a.GetDeviceProperty(first.data(), core, 0);
    b.GetDeviceProperty(second.data(), core, 0);
    if (first != second) {
        std::fprintf(stderr, "device_property_fuzz: two builds differ\n");
        std::abort();
    }
    return 0;
}
