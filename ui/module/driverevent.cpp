#include "ui/module/driverevent.h"

#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/shellfileop.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/framework/elevation.h"
#include "ui/framework/installservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/manager/uicoremgr.h"

namespace DDI {

BOOL CZVPageDrvDriverEventImp::Initialize(DWORD level, LPBYTE driverInfo) {
    WriteTraceLog("DrvDriverEvent::Initialize", nullptr);
    if (level != 3) return TRUE;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(driverInfo);
    if (!info || !info->pName || !info->pDataFile) return FALSE;
    // The settings store: extended folders of an older configuration go, and
    // every printer of the driver is told that its configuration changed.
    CIFAUDF store;
    store.ClearStaleExtFilePaths(info->pName, info->pDataFile);
    store.MarkConfigUpdated(info->pName);
    store.ProbeStore();
    // The UI cores of the driver's data file, the CFGX file's check, and the
    // model configuration's install.
    const int installed = UserIF::InstallModelAtDriverEvent(info->pName, info->pDataFile);
    if (installed < 0) return FALSE;
    if (!installed) WriteTraceLog("DrvDriverEvent Initialize: no model configuration installed", nullptr);
    // The help files of every language of the string data, and the
    // installer's language choice.
    UserIF::CCreateUICoreMgr creator;
    if (creator.Prepare(nullptr, 27, 0, info->pDataFile, nullptr, 0) && creator.CreateUICores(nullptr))
        InstallHelpFiles(info->pName, creator.Core(), &creator.FilePaths());
    return TRUE;
}

namespace {

constexpr size_t kFolderPathChars = MAX_PATH;
constexpr const WCHAR* kDriverFolders[] = {u"HELP", u"CFGXBIN", u"CFGXCAB"};

// A driver name that names one folder: no separator, no drive, not "." or
// "..", nothing a path could climb with.
bool IsPlainComponent(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
    return true;
}

// Appends to a path of at most kFolderPathChars - 1 characters; false
// instead of cutting.
bool Append(std::u16string* path, const std::u16string& part) {
    if (path->size() + part.size() > kFolderPathChars - 1) return false;
    *path += part;
    return true;
}

// Removes HELP, CFGXBIN and CFGXCAB of the driver below the common
// application data; missing folders are skipped, a link is removed as a
// link.
void DeleteDriverFolders(const std::u16string& driver) {
    if (!IsPlainComponent(driver)) {
        WriteTraceLog("DrvDriverEvent::Delete: driver name refused for folder removal", nullptr);
        return;
    }
    WCHAR appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_COMMON_APPDATA, FALSE)) return;
    // Never through a link: neither ZAVRO nor the driver's folder may be one.
    for (const std::u16string& parent :
         {std::u16string(appData) + u"\\ZAVRO", std::u16string(appData) + u"\\ZAVRO\\" + driver}) {
        std::error_code ec;
        const std::filesystem::path host = zv::MapPath(std::u16string_view(parent));
        if (host.empty() || std::filesystem::is_symlink(std::filesystem::symlink_status(host, ec))) return;
    }
    for (const WCHAR* folder : kDriverFolders) {
        std::u16string path;
        if (!Append(&path, appData) || !Append(&path, u"\\ZAVRO\\") || !Append(&path, driver) ||
            !Append(&path, u"\\") || !Append(&path, folder))
            return;
        // A folder, or a link planted in its place (removed as a link).
        std::error_code ec;
        const std::filesystem::path host = zv::MapPath(std::u16string_view(path));
        const auto status = std::filesystem::symlink_status(host, ec);
        if (host.empty() || ec || !(std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)))
            continue;
        path.push_back(u'\0');  // the list's second terminator
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = path.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_SIMPLEPROGRESS;
        SHFileOperationW(&op);
    }
}

}  // namespace

BOOL CZVPageDrvDriverEventImp::Delete(DWORD level, LPBYTE driverInfo, LPARAM) {
    WriteTraceLog("DrvDriverEvent::Delete", nullptr);
    if (level != 3) return TRUE;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(driverInfo);
    if (info == nullptr || info->pName == nullptr || *info->pName == 0) return TRUE;
    const std::u16string driver = info->pName;
    UIProc::RemoveElevationPolicy(driver.c_str());
    UIProc::CHideMessageAUDF::DeleteAll(driver.c_str());
    CIFAUDF store;
    store.DeleteMultiLanguageKey(driver.c_str());
    store.DeleteFavoriteDataKey(driver.c_str());
    store.DeleteCfgxBinKey(driver.c_str());
    store.ClearStaleExtFilePaths(driver.c_str(), nullptr);
    store.DeleteConfigUpdateFlags(driver.c_str());
    store.DeleteTempStsKey(driver.c_str());
    store.DeleteSerialIDKey(driver.c_str());
    DeleteDriverFolders(driver);
    return TRUE;
}

}  // namespace DDI
