// Fixtures for UI core 2: a clean model folder under the test's root, the
// installation of the sample model (XML in, cache files out) and access to
// the cache files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore2.h"

namespace uicore2_test {

inline std::filesystem::path Host(const char* win) { return zv::MapPath(std::string_view(win)); }

inline std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
    auto s = zv::ReadWholeFile(p);
    if (!s) return {};
    return std::vector<uint8_t>(s->begin(), s->end());
}

inline std::u16string W(const std::filesystem::path& p) { return zv::ToU16(p.string()); }

// The tags in the order of the cache save.
inline const std::vector<std::u16string>& Tags() {
    static const std::vector<std::u16string> t = {u"FuncInfo2", u"AttrInfo2", u"FuncInfo", u"AttrInfo",
                                                  u"HideInfo",  u"DisInfo",   u"RecoInfo", u"ProhInfo",
                                                  u"PrioInfo",  u"StrInfo",   u"ModelInfo"};
    return t;
}

// The functions that the installation copies into the subset tables.
inline const std::vector<DWORD>& SampleSubset() {
    static const std::vector<DWORD> s = {200, 201, 202, 226, 300, 501, 800, 801, 909};
    return s;
}

class Core2Folders : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove_all(Zavro(), ec);
        std::filesystem::create_directories(Zavro());
    }
    static std::filesystem::path Zavro() { return Host("C:\\ProgramData\\ZAVRO"); }
    static std::filesystem::path Bin(const char* model, const char* sub = nullptr) {
        std::filesystem::path p = Zavro() / model / "CFGXBIN";
        return sub ? p / sub : p;
    }
    static std::filesystem::path CacheFile(const char* model, const std::u16string& tag, const char* sub = nullptr) {
        return Bin(model, sub) / (zv::ToUtf8(tag) + ".bin");
    }
    static std::u16string SampleModelPath() { return W(uicore_test::SampleModel()); }
    static std::u16string SampleStringsPath() {
        return W(uicore_test::SourceDir() / "samples/model/ZVP4500S.XML");
    }
    // Installs the sample model as the installation does: XML, strings, cache.
    static void InstallSample(const WCHAR* model, const WCHAR* sub = nullptr) {
        UICore::CUICore2 core;
        ASSERT_EQ(core.LoadXml(SampleModelPath().c_str(), &SampleSubset(), 0), 1);
        ASSERT_EQ(core.LoadStrings(SampleStringsPath().c_str()), 1);
        ASSERT_EQ(core.SaveCache(model, sub), 1);
    }
    // Installs a model of our own given as XML text. The strings table is
    // required and holds only the names the tables need, so a model without
    // orientation (800) gets it, with its display name in the strings.
    static constexpr char kStrings[] = R"(<y><F a="0x409" A="l"><E a="8000" w="Orientation"/></F></y>)";
    static void InstallText(const char* model, std::string xml, const std::string& strings = kStrings,
                            const std::vector<DWORD>& subset = {}) {
        std::filesystem::path dir = uicore_test::ScratchDir(std::string("core2_") + model);
        size_t g = xml.find("<g>");
        if (xml.find("a=\"800\"") == std::string::npos && g != std::string::npos)
            xml.insert(g + 3, R"(<F a="800" n="0" j="8000"><E a="1" A="l"/></F>)");
        uicore_test::WriteFile(dir / "model.xml", xml);
        uicore_test::WriteFile(dir / "strings.xml", strings);
        UICore::CUICore2 core;
        ASSERT_EQ(core.LoadXml(W(dir / "model.xml").c_str(), &subset, 0), 1);
        ASSERT_EQ(core.LoadStrings(W(dir / "strings.xml").c_str()), 1);
        ASSERT_EQ(core.SaveCache(zv::ToU16(model).c_str(), nullptr), 1);
    }
};

}  // namespace uicore2_test
