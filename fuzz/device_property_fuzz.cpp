// Fuzz target for the device-property record: arbitrary 953 bytes (shorter
// input is padded with zeros) applied to the sample model's UI core and a
// record built back from it.  Building twice must give the same record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/core/ifilepath.h"
#include "ui/core/uicore.h"
#include "ui/settings/convpageprop.h"

#ifndef ZV_SAMPLE_MODEL
#error "ZV_SAMPLE_MODEL names the sample model"
#endif

namespace {

class ModelPath : public UICore::IFilePath {
public:
    explicit ModelPath(const char16_t* path) : path_(path) {}
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        if (kind != UICore::kFileKindConfiguration || buffer == nullptr) return 0;
        std::u16string p(path_);
        if (p.size() + 1 > static_cast<size_t>(capacity)) return 0;
        std::copy(p.begin(), p.end(), buffer);
        buffer[p.size()] = 0;
        return 1;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }

private:
    const char16_t* path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<BYTE, kDevicePropertySize> in{};
    if (size > 0) std::memcpy(in.data(), data, std::min(size, in.size()));
    ModelPath path(u"" ZV_SAMPLE_MODEL);
    UICore::CUICore core;
    if (!core.Initialize(&path, nullptr, nullptr, nullptr)) return 0;
    CConvPageProp apply;
    apply.SetDevicePropertyToUICore(in.data(), &core);
    std::array<BYTE, kDevicePropertySize> first{}, second{};
    CConvPageProp a, b;
    a.GetDeviceProperty(first.data(), &core, 0);
    b.GetDeviceProperty(second.data(), &core, 0);
    if (first != second) {
        std::fprintf(stderr, "device_property_fuzz: two builds differ\n");
        std::abort();
    }
    return 0;
}
