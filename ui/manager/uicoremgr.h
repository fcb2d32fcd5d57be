// The UI core manager: every caller of the UI library that needs a printer
// model's functions opens a UserIF::CUICoreManager for a printer handle and a
// configuration type, uses the UI core it offers through UICore::IUICore and
// destroys the manager.
//
// The creator (UserIF::CCreateUICoreMgr) decides between the table-driven UI
// core 2, read from its cache files, and the XML UI core:
//  - types 20, 21, 23, 25, 26 and 28 ask for UI core 2, the others (0, 22, 24,
//    27, 29 ...) use the XML UI core; 27 and 29 are treated as 20, and 28 is
//    stored in the file paths as 21; for the cache, 25 and 26 count as 21;
//  - for types 23 and 26 it compares the CFGX file's last-write time with the
//    stored "FileTime"; when they differ, type 23 installs the model
//    configuration again (cfgxinstall.h) and then opens UI core 2, type 26
//    uses the XML UI core;
//  - when the cache cannot be loaded, the XML UI core takes over.
//
// One thread; a manager is opened once and then destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/core/settingsfiles.h"
#include "ui/ddi/logprinter.h"
#include "ui/ddi/uipageresource.h"

namespace UICore {
class CUICore;
class CUICore2;
}  // namespace UICore

namespace UserIF {

// Holder of the UI resources of one UI core; it does not own the core.
// Destroyed in reverse order: the resource object (which frees its module),
// then the logical-printer record.
class CNeedUICoreMgr {
public:
    CNeedUICoreMgr() = default;
    ~CNeedUICoreMgr() = default;
    CNeedUICoreMgr(const CNeedUICoreMgr&) = delete;
    CNeedUICoreMgr& operator=(const CNeedUICoreMgr&) = delete;

    UIProc::CLogPrinter logPrinter;
    UIProc::CUIPageResource resource;
    UIProc::CUIInfo uiInfo;
    std::u16string stringDataPath;
    LANGID language = 0;
    UICore::IUICore* core = nullptr;
};

class CCreateUICoreMgr : public CErrorTrap {
public:
    CCreateUICoreMgr();
    ~CCreateUICoreMgr() override;
    CCreateUICoreMgr(const CCreateUICoreMgr&) = delete;
    CCreateUICoreMgr& operator=(const CCreateUICoreMgr&) = delete;

    // Reads the printer and driver information, chooses the kind of core,
    // checks the installed configuration and binds the file paths. 1, or 0
    // (printer information that cannot be read, or no INI path when one is
    // needed).
    int Prepare(HANDLE printer, int configType, int withUserFiles, const WCHAR* iniPath, const WCHAR* dataFolder,
                DWORD dataFolderFlags);
    // Creates and loads the chosen core, installing the configuration first
    // when it is stale. 1, or 0.
    int CreateUICores(const std::vector<DWORD>* filter);
    // 1 when the installed configuration is current or no check applies, 0
    // otherwise; marks a rebuild when the times differ.
    int CheckCfgxFileTime(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* iniPath, int configType);
    int LoadPrinterInfo(HANDLE printer);
    int CreateUserFile(HANDLE printer);

    // The chosen core (UI core 2 in UI core 2 mode, else the XML UI core), or
    // null.
    UICore::IUICore* Core() const;
    UICore::CUICore* XmlCore() const { return xmlCore_.get(); }
    UICore::CUICore2* Core2() const { return core2_.get(); }
    int Core2Mode() const { return core2Mode_; }
    CFilePagePath& FilePaths() { return paths_; }
    ZVFILE::CZVFile* UserFile() const { return userFile_.get(); }
    ZVFILE::CAUDFFile* FavoritesFile() const { return favorites_.get(); }
    const PRINTER_INFO_2W* PrinterInfo() const { return info_.PrinterInfo(); }
    const DRIVER_INFO_2W* DriverInfo() const { return info_.DriverInfo(); }
    int RebuildPending() const { return rebuild_; }
    const FILETIME& CfgxFileTime() const { return cfgxTime_; }
    const std::u16string& PrinterKeyName() const { return keyName_; }
    // Whether the last CreateUICores installed the configuration (1), tried
    // and failed (-1), or did not try (0).
    int LastInstall() const { return lastInstall_; }

private:
    int InitializeXmlCore(const std::vector<DWORD>* filter);
    void BindToPrinter(DWORD dataFolderFlags);

    CPrinterHandleInfo info_;
    std::unique_ptr<ZVFILE::CZVFile> userFile_;
    CFilePagePath paths_;
    std::unique_ptr<UICore::CUICore> xmlCore_;
    std::unique_ptr<ZVFILE::CAUDFFile> favorites_;
    std::unique_ptr<UICore::CUICore2> core2_;
    int core2Mode_ = 0;
    HANDLE printer_ = nullptr;
    int rebuild_ = 0;
    FILETIME cfgxTime_{};
    std::u16string keyName_;
    int lastInstall_ = 0;
};

class CUICoreManager {
public:
    CUICoreManager();
    virtual ~CUICoreManager();
    CUICoreManager(const CUICoreManager&) = delete;
    CUICoreManager& operator=(const CUICoreManager&) = delete;

    // Prepares the creator, creates the cores, binds the UI resources and
    // registers them as the core's string source. 1 when a core is ready.
    int Open(HANDLE printer, const std::vector<DWORD>* filter, int configType, int withUserFiles);

    UICore::IUICore* Core() const { return resources_.core; }
    CCreateUICoreMgr& Creator() { return creator_; }
    CNeedUICoreMgr& Resources() { return resources_; }

private:
    // Destroyed in reverse order: the owned objects, the UI resources, the
    // creator with its cores.
    CCreateUICoreMgr creator_;
    CNeedUICoreMgr resources_;
    std::unique_ptr<CErrorTrap> owned_[3];
};

// Binds the UI resources to a core: the logical-printer record (not for type
// 23), the string data, the UI resource module (as a data file when
// *dataFileFlag is set; a found string data file sets it). 1, or 0 when there
// is no core or file paths, or the module cannot be loaded.
int AttachUIResources(CNeedUICoreMgr* holder, UICore::IUICore* core, CFilePagePath* paths, LANGID language,
                      int visit, int* dataFileFlag);

// The install at the driver's initialize event: prepares a creator without a
// printer (type 27) on the driver INI, creates its cores, verifies the CFGX
// file and installs the model with no sub-folder. 1 when installed, 0 when
// nothing was installed (no CFGX file, a damaged one, a failed install), -1
// when the creator could not be prepared or its cores not created.
int InstallModelAtDriverEvent(const WCHAR* driverName, const WCHAR* iniPath);

}  // namespace UserIF
