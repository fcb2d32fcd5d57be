// The model package as it arrives from outside: the CFGX file's header and
// check key, and the configuration cabinet (plain or with the "ZAVRO" tag)
// from which one configuration file is extracted.
//
// Input: the first byte chooses what the rest is (even: a CFGX file, odd: a
// cabinet).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/cfgxinstall.h"

namespace {

constexpr char16_t kModel[] = u"FuzzModel";

std::filesystem::path Work() {
    static std::filesystem::path dir = [] {
        std::filesystem::path d = zv::MapPath(std::u16string_view(u"C:\\FuzzPackage"));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        std::filesystem::path file = Work() / "MODEL.XML";
        zv::ReplaceFileAtomic(file, rest);
        CfgxFileState state;
        if (CfgxFileOpen(&state, u"C:\\FuzzPackage\\MODEL.XML")) {
            char header[48], computed[48];
            if (ReadCfgxHeaderKey(&state, header)) CheckCfgxKey(&state, header);
            IsCfgxKeyCheckWaived(&state);
            ComputeCfgxKey(&state, computed);
        }
        CfgxKeyOfImage(reinterpret_cast<const BYTE*>(rest.data()), rest.size());
        return 0;
    }
    zv::ReplaceFileAtomic(Work() / "MODEL.CAB", rest);
    std::u16string target = MakeExtractionFolder(kModel, kCfgxCabFolderName);
    if (target.empty()) return 0;
    UserIF::CCab cab;
    for (const char16_t* name : {u"MODELXX1.XML", u"MODELXXS.XML"}) {
        std::u16string wanted = u"MODEL.CAB";
        ExtractCfgxCabinet(&cab, u"C:\\FuzzPackage\\", kModel, &wanted, name, target.c_str(), 1);
    }
    std::error_code ec;
    std::filesystem::remove_all(zv::MapPath(std::u16string_view(target)), ec);
    return 0;
}
