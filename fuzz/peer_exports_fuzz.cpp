// The form-overlay product's inputs to zvui as arbitrary bytes: the first
// byte selects the entry. 0: fit records of any values through the fit
// magnification (every answer 0xFFFF or between 1 and 65,534; mode 0 between
// 50 and 200); 1: resource bytes through the face-name reader of type-517
// font metrics (any name lies inside the resource, at most 100 bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/module/formexports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 2;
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
