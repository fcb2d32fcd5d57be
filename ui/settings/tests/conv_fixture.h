// Test support of the print-settings conversions: the test model (or its
// Japanese twin) loaded into an XML UI core, its logical-printer record and a
// DEVMODE converter bound to both.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/base/endian.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/logprinter.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/driver_devmode.h"

namespace conv_test {

namespace le = zv::le;

inline std::filesystem::path ModelPath(bool japanese) {
    return uicore_test::SourceDir() / "ui/settings/tests" / (japanese ? "convmodel_ja.xml" : "convmodel.xml");
}

// The XML UI core, with texts of any length for chosen functions (the XML
// core keeps at most 255 characters of a text; other cores hold longer ones).
class TextCore : public UICore::CUICore {
public:
    int GetCurrentItemYString(DWORD fid, std::u16string* out, int fromModel) override {
        auto it = texts.find(fid);
        if (it == texts.end() || fromModel || out == nullptr) return CUICore::GetCurrentItemYString(fid, out, fromModel);
        *out = it->second;
        return 1;
    }
    std::map<DWORD, std::u16string> texts;
};

// A loaded test model with a converter bound to it.
struct Bench {
    explicit Bench(bool japanese = false, bool withLogPrinter = true) {
        path = std::make_unique<uicore_test::FixedFilePath>(ModelPath(japanese));
        ok = core.Initialize(path.get(), nullptr, nullptr, nullptr) != 0;
        conv.FillLookups(true);
        conv.SetUICore(&core);
        if (withLogPrinter) conv.SetLogPrinter(&log);
    }
    LONG Value(DWORD fid, int mode = 0) {
        LONG v = -12345;
        conv.GetValue(fid, &v, mode);
        return v;
    }
    int Select(DWORD fid, DWORD iid) { return conv.SelectItem(fid, iid); }
    int Set(DWORD fid, LONG v) { return conv.SetValue(fid, v); }
    std::unique_ptr<uicore_test::FixedFilePath> path;
    TextCore core;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    bool ok = false;
};

// A zeroed 7,000-byte DEVMODE with the driver's header.
inline std::array<BYTE, DriverDevmode::kSize> BlankDevmode() {
    std::array<BYTE, DriverDevmode::kSize> d{};
    ApplyDevmodeHeader(d.data(), nullptr, nullptr);
    return d;
}

inline WORD W(const BYTE* d, size_t o) { return le::get16(d, o); }
inline SHORT S(const BYTE* d, size_t o) { return le::geti16(d, o); }
inline DWORD D(const BYTE* d, size_t o) { return le::get32(d, o); }

}  // namespace conv_test
