// The installation services.
#include "ui/framework/installservices.h"

#include <cstring>
#include <vector>

#include "common/audf.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/core/cfgxinstall.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/helpfiles.h"
#include "ui/framework/uimgr.h"
#include "ui/manager/uicoremgr.h"

namespace DDI {

// Each row ties an INI key index to the printer-data value that receives it;
// RefreshDeviceProperties walks the rows in this order.
const ModuleNameCopy kModuleNameCopies[13] = {
    {5, u"QKPBIDIName"},      {9, u"QKAPI4Name"},      {11, u"QKAPIx32Name"},    {12, u"QKAPIx64Name"},
    {10, u"QKPLPT4Name"},     {14, u"QKAPIB6Name"},    {15, u"QKAPIB6Namex86"},  {16, u"QKPBIDI6Name"},
    {17, u"QKPBIDI6Namex86"}, {18, u"QKPNET6Name"},    {19, u"QKPNET6Namex86"},  {20, u"QNSTRMAPIName"},
    {21, u"QNSTRMAPINamex86"},
};

// The printer name is left unnamed because the result depends on the data file alone.
std::u16string DriverNameForInstall(const WCHAR*, const WCHAR* dataFile) {
    if (dataFile == nullptr) return {};
    // The key is read from the driver INI itself, which a printer's binding
    // does not move (only the model's data files follow its extended
    // folder): the printer's extended folder is not read from the settings
    // store for it.
    CFilePagePath paths;
    paths.SetIniFile(dataFile);
    CNamePageAnswer ini(&paths);
    WCHAR name[MAX_PATH] = {};
    if (!ini.GetAnswer(kIniDriverNameForInstall, name, MAX_PATH)) return {};
    return name;
}

// Tries a plain open first and creates keys only when that fails. A null or empty model is
// refused, since the path would then be the base key itself.
int OpenModelKey(const WCHAR* model, HKEY* key) {
    if (model == nullptr || *model == 0 || key == nullptr) return 0;
    const std::u16string path = std::u16string(kSettingsBase) + model;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, key, nullptr) == 0) return 1;
    HKEY base = nullptr;
    // The base key is made before the model's key below it. Its result is not returned, because
    // the second creation decides the outcome.
    if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, kSettingsBase, KEY_ALL_ACCESS, &base, nullptr) == 0)
        ZVAUDFCloseKey(base);
    return ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, key, nullptr) == 0 ? 1 : 0;
}

BOOL RememberUserTempPath(const WCHAR* printerName, const WCHAR* dataFile) {
    // Without an install name there is no model key: the value would land in
    // the key shared by every model.
    const std::u16string name = DriverNameForInstall(printerName, dataFile);
    HKEY key = nullptr;
    if (name.empty() || !OpenModelKey(name.c_str(), &key)) return FALSE;
    WCHAR temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
    // is too small, so only a value from 1 to MAX_PATH - 1 means that temp holds a full path.
    if (n != 0 && n < MAX_PATH) {
        WCHAR stored[260] = {};
        DWORD size = sizeof stored, type = 0;
        // The terminator is counted: "C:\Temp\" has 8 characters, which makes 18 bytes.
        const DWORD bytes = (n + 1) * sizeof(WCHAR);
        // Type, byte count and content must all match. A failed query counts as different, so a
        // missing value gets written.
        const bool same = ZVAUDFQueryValueEx(key, u"TempFilePathUser", nullptr, &type, reinterpret_cast<BYTE*>(stored),
                                             &size) == 0 &&
                          type == REG_SZ && size == bytes && std::memcmp(stored, temp, bytes) == 0;
        if (!same)
            ZVAUDFSetValueEx(key, u"TempFilePathUser", 0, REG_SZ, reinterpret_cast<const BYTE*>(temp), bytes);
    }
    ZVAUDFCloseKey(key);
    return TRUE;
}

// Only a record that is already there gives 1. The steps after that test are independent: one that
// fails does not stop the later ones, and the result is 0 either way.
int RefreshDeviceProperties(HANDLE printer) {
    if (printer == nullptr) return 0;
    {
        std::vector<BYTE> record(kDevicePropertySize);
        DWORD type = 0, needed = 0;
        // The stored size must match exactly. A shorter record passes the call but fails the test
        // on needed, and a longer one does not fit the buffer, so both are replaced by the
        // defaults.
        if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, record.data(),
                            DWORD(record.size()), &needed) == ERROR_SUCCESS &&
            needed == kDevicePropertySize)
            return 1;
    }
    UIProc::CDataMgr data;
    if (!data.Initialize(printer, nullptr, 24, 0) || data.Core() == nullptr) return 0;
    UICore::IUICore* core = data.Core();
    std::vector<BYTE> record(kDevicePropertySize, 0);
    // When no defaults can be produced, the stored record stays as it is and the module names are
    // still copied.
    if (data.PropertyConverter().GetDeviceProperty(record.data(), core, 0))
        SetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), REG_BINARY, record.data(),
                        DWORD(record.size()));
    CNamePageAnswer ini(&data.Manager().Creator().FilePaths());
    for (const ModuleNameCopy& copy : kModuleNameCopies) {
        std::u16string value;
        if (!ini.ReadKey(copy.iniIndex, &value)) continue;  // a missing key is skipped
        // The byte count includes the terminator, so a three-character name is stored as 8 bytes.
        const DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(copy.valueName), REG_SZ,
                                         reinterpret_cast<BYTE*>(value.data()), DWORD((value.size() + 1) * 2));
        if (rc != ERROR_SUCCESS) SetLastError(rc);  // and the copy goes on
    }
    UIProc::CLogPrinter& model = data.Manager().Resources().logPrinter;
    UIProc::CUIInfo ui;
    // The model data and the root information are both fetched from the core before the capability
    // bits are tested.
    model.Load(core);
    core->VisitRootInfo(&ui);
    // With wCapabilities1 = 0x4 and dwUICapabilities1 = 0x30 the value is written, as 0x4 & 0x8 is
    // 0 and 0x30 & 0x10 is not. With wCapabilities1 = 0xC it is not written.
    if ((model.wCapabilities1 & 0x8) == 0 && (ui.dwUICapabilities1 & 0x10) != 0) {
        DWORD one = 1;
        SetPrinterDataW(printer, const_cast<LPWSTR>(u"LPT_MonitorPRIUp"), REG_DWORD, reinterpret_cast<BYTE*>(&one),
                        4);
    }
    return 0;
}

// Reads through the Reg functions and writes through CIFAUDF, so the value moves from the registry
// to the settings store.
BOOL CopyInstallLanguage(const WCHAR* driverName) {
    if (driverName == nullptr || *driverName == 0) return FALSE;
    const std::u16string path = std::u16string(kSettingsBase) + driverName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    DWORD language = 0, type = 0, size = sizeof language;
    // Only a four-byte REG_DWORD is accepted; another type or size counts as no value.
    const bool read = RegQueryValueExW(key, u"InstallDefaultLang", nullptr, &type, reinterpret_cast<BYTE*>(&language),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof language;
    RegCloseKey(key);
    if (!read || language == 0) return FALSE;
    return CIFAUDF().WriteInstallDefaultLangID(driverName, language);
}

// The cabinets are looked up first and the languages second, as extraction needs both. Each early
// return also skips CopyInstallLanguage, so the language is copied only after a language list has
// been obtained.
void InstallHelpFiles(const WCHAR* driverName, UICore::IUICore* core, CFilePagePath* paths) {
    if (paths == nullptr || core == nullptr) return;
    struct Cabinet {
        WCHAR folder[MAX_PATH] = {};
        WCHAR file[MAX_PATH] = {};
        bool found = false;
    } cabinets[2];
    const int kinds[2] = {kFileKindHelpCab, 12};
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        // A cabinet counts as found only when both its folder and its file are known and not
        // empty; one of the two is enough to go on.
        cabinets[i].found = paths->GetFolder(kinds[i], cabinets[i].folder, MAX_PATH) && cabinets[i].folder[0] != 0 &&
                            paths->GetFilePath(kinds[i], cabinets[i].file, MAX_PATH, 0, 0) &&
                            cabinets[i].file[0] != 0;
        any = any || cabinets[i].found;
    }
    if (!any) return;
    WCHAR strings[2 * MAX_PATH] = {};
    if (!paths->GetFilePath(kFileKindStringData, strings, 2 * MAX_PATH, 1, 0)) return;
    UserIF::CNeedUICoreMgr holder;
    int asData = 1;
    std::vector<DWORD> languages;
    if (!UserIF::AttachUIResources(&holder, core, paths, 0, 0, &asData) ||
        !holder.resource.GetLanguages(strings, languages, 0))
        return;
    // The extraction counts are ignored, so a cabinet that yields nothing stops neither the other
    // one nor the language copy.
    for (const Cabinet& c : cabinets)
        if (c.found) UIProc::ExtractHelpFiles(driverName, c.folder, c.file, languages);
    CopyInstallLanguage(driverName);
}

void InstallModelConfigurationIfPresent(const WCHAR* driverName, const WCHAR* dataFile, const WCHAR* cfgxPath) {
    if (cfgxPath == nullptr || *cfgxPath == 0) return;
    CfgxFileState state;
    // Opening serves only as a test that the file is there and readable. The state is closed again
    // before the install, which gets the driver name and data file rather than this path.
    if (!CfgxFileOpen(&state, cfgxPath)) return;
    CfgxFileClose(&state);
    UserIF::InstallModelAtDriverEvent(driverName, dataFile);
}

void StoreTonerInterval(UIProc::CDataMgr* data, UICore::IUICore* core) {
    if (data == nullptr || core == nullptr) return;
    std::vector<DWORD> items;
    // The list is reused for both functions, so it is checked for emptiness after each call.
    if (!core->GetItemIds(245, items) || items.empty() || !core->GetItemIds(831, items) || items.empty()) return;
    const PRINTER_INFO_2W* printer = data->Manager().Creator().PrinterInfo();
    const DRIVER_INFO_2W* driver = data->Manager().Creator().DriverInfo();
    if (printer == nullptr || driver == nullptr) return;
    DWORD automatic = 0, interval = 0;
    // Item 1 of 831 wins over 245 and stores 0xFFFFFFFF, which is -1 as a signed value. With 831
    // at item 2 and 245 at item 7, 7 is stored. An unreadable 831 also falls through to 245.
    if (core->GetCurrentItemId(831, &automatic) && automatic == 1) interval = 0xFFFFFFFFu;
    else if (!core->GetCurrentItemId(245, &interval)) return;
    CIFAUDF store;
    // The store gets the printer and driver names before the write.
    store.SetNames(printer->pPrinterName, driver->pName);
    store.WriteTonerInterval(interval);
}

BOOL HasDialogTemplate(UIProc::CUIMgr* manager, DWORD dialogId) {
    if (manager == nullptr) return FALSE;
    const BYTE* block = nullptr;
    // The lookup itself is the test; the block it returns is not used.
    return manager->Templates().GetDlgTemplate(&manager->Resources(), dialogId, &block) ? TRUE : FALSE;
}

WORD GetCfgxKeyOfFile(const WCHAR* path, char* buffer, BOOL skipKey) {
    if (path == nullptr) return 0;
    CfgxFileState state;
    // The file is opened even with skipKey, so a file that cannot be opened gives 0 in both modes.
    if (!CfgxFileOpen(&state, path)) return 0;  // also a file of 511 bytes or fewer
    WORD result = 0;
    // A null buffer skips the key but still reaches the close below, with the result 0.
    if (buffer != nullptr) {
        if (skipKey) {
            std::memset(buffer, '0', 32);  // the all-zero key waives the check
            buffer[32] = 0;
            result = 1;
        } else {
            result = ComputeCfgxKey(&state, buffer) ? 1 : 0;
        }
    }
    CfgxFileClose(&state);
    return result;
}

}  // namespace DDI
