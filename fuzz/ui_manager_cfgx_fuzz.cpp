// Fuzzes how the UI core manager picks and checks the model configuration
// file: the driver INI (which names it, per configuration type), the printer's
// extended folder from the settings store, the stored file time, and the
// CFGX file's own bytes (the damaged-file path: key check, re-extraction from
// the cabinet).
//
// Input: [type][flags][INI bytes] 0x00 [CFGX bytes]. type picks the
// configuration type; flags bit 0 sets an extended folder (holding a copy of
// the CFGX), bit 1 stores a file time, bit 2 names a cabinet of CFGX bytes.
// Invariants: answers are 0 or 1 and the outcome is one of its values; a
// re-extraction points the data folder only inside the root. Each input
// ends with the profile layer's parses forgotten (fuzz/fuzz_profiles.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/audf.h"
#include "fuzz/fuzz_profiles.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/cfgxinstall.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/manager/uicoremgr.h"

namespace {

constexpr char16_t kModel[] = u"FuzzModel";
constexpr char16_t kPrinter[] = u"FuzzPrinter";
constexpr char16_t kIni[] = u"C:\\FuzzMgr\\ZVFUZZ.INI";

std::filesystem::path Host(std::u16string_view w) { return zv::MapPath(w); }

void SetStore(const std::u16string& key, const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &k, nullptr) != 0) return;
    ZVAUDFSetValueEx(k, name, 0, type, static_cast<const BYTE*>(data), size);
    ZVAUDFCloseKey(k);
}

int OneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    static const int kTypes[] = {21, 23, 26, 27, 20};
    const int type = kTypes[data[0] % std::size(kTypes)];
    const uint8_t flags = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t cut = rest.find('\0');
    std::string_view ini = rest.substr(0, cut);
    std::string_view cfgx = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    std::error_code ec;
    std::filesystem::remove_all(Host(u"C:\\FuzzMgr"), ec);
    std::filesystem::remove_all(Host(u"C:\\ProgramData\\ZAVRO\\PRINTER\\ZVAUDL01.AUD"), ec);
    zv::CreateDirectories(Host(u"C:\\FuzzMgr\\Ext"));
    zv::ReplaceFileAtomic(Host(kIni), ini);
    // The CFGX bytes under the names a driver INI commonly gives, here and in
    // the extended folder.
    for (const char16_t* name : {u"C:\\FuzzMgr\\ZVFUZZC.XML", u"C:\\FuzzMgr\\Ext\\ZVFUZZC.XML"})
        zv::ReplaceFileAtomic(Host(name), cfgx);
    if (flags & 4) zv::ReplaceFileAtomic(Host(u"C:\\FuzzMgr\\ZVFUZZ.CAB"), cfgx);
    const std::u16string model = std::u16string(DDI::kSettingsBase) + kModel;
    if (flags & 1) {
        std::u16string ext = u"C:\\FuzzMgr\\Ext";
        SetStore(model + u"\\" + kPrinter, u"CONFIG_EXTFILE_PATH", REG_SZ, ext.c_str(), DWORD((ext.size() + 1) * 2));
    }
    if (flags & 2) {
        uint8_t time[8] = {};
        if (!cfgx.empty()) std::memcpy(time, cfgx.data(), std::min<size_t>(8, cfgx.size()));
        SetStore(model + u"\\CFGXBIN", u"FileTime", REG_BINARY, time, 8);
    }

    UserIF::CCreateUICoreMgr m;
    int r = m.CheckCfgxFileTime(kPrinter, kModel, kIni, type);
    if (r != 0 && r != 1) std::abort();

    CFilePagePath paths;
    if (paths.SetIniFile(kIni) == 1) {
        paths.SetConfigType(type);
        CfgxVerifyOutcome outcome = CfgxVerifyOutcome::kPassed;
        int v = VerifyCfgxOrReinstallCabinets(kModel, &paths, &outcome);
        if (v != 0 && v != 1) std::abort();
        if (outcome != CfgxVerifyOutcome::kPassed && outcome != CfgxVerifyOutcome::kMissing &&
            outcome != CfgxVerifyOutcome::kReplaced && outcome != CfgxVerifyOutcome::kUnusable)
            std::abort();
        if (outcome == CfgxVerifyOutcome::kReplaced) {
            WCHAR folder[MAX_PATH] = {};
            if (paths.GetFolder(108, folder, MAX_PATH)) {
                std::filesystem::path host = zv::MapPath(std::u16string_view(folder));
                auto rel = host.lexically_normal().lexically_relative(zv::Root());
                if (!host.empty() && (rel.empty() || *rel.begin() == "..")) std::abort();
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int r = OneInput(data, size);
    // A folder the input does not remove.
    static const bool made = zv::CreateDirectories(Host(u"C:\\FuzzForget"));
    (void)made;
    fuzz_profiles::ForgetParsed(u"C:\\FuzzForget\\FORGET.INI");
    return r;
}
