// The UI core manager and its creator (see uicoremgr.h).
#include "ui/manager/uicoremgr.h"

#include <cstring>
#include <exception>

#include "common/cfgx.h"
#include "platform/base/ini.h"
#include "ui/core/cfgxinstall.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/core/uicore.h"
#include "ui/core/uicore2.h"

namespace UserIF {

namespace {

// Chooses between UI core 2, which loads a binary cache, and the XML UI core, and binds the chosen
// one to its string and module resources. Prepare has to run before CreateUICores: it leaves the
// core choice, the rebuild mark, the file time, the printer key name and the bound paths in the
// creator for it. CreateUICores installs a stale configuration for type 23, loads the cache and
// falls back to the XML core when that fails. The manager's Open runs both and attaches the
// resources, while the driver event uses a creator without a printer.
bool AsksForCore2(int type) {
    return type == 20 || type == 21 || type == 23 || type == 25 || type == 26 || type == 28;
}

// Prepare maps the type only after it has decided whether UI core 2 is asked for. Type 27
// therefore becomes 20 without asking for it.
int AsType20(int type) { return type == 27 || type == 29 ? 20 : type; }

// The last-write time of a file; false when it cannot be opened or has none.
bool LastWriteTime(const WCHAR* path, FILETIME* out) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME t{};
    BOOL ok = GetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
    // A zero time counts as a failure, so it is neither compared nor stored; out is left alone on
    // every failure.
    if (!ok || (t.dwLowDateTime == 0 && t.dwHighDateTime == 0)) return false;
    *out = t;
    return true;
}

}  // namespace

// ---- The creator ----------------------------------------------------------------

CCreateUICoreMgr::CCreateUICoreMgr() { paths_.SetHelpChoice(1); }

CCreateUICoreMgr::~CCreateUICoreMgr() {
    userFile_.reset();
    favorites_.reset();
    xmlCore_.reset();
    core2_.reset();
    keyName_.clear();
}

int CCreateUICoreMgr::LoadPrinterInfo(HANDLE printer) { return info_.Load(printer) ? 1 : 0; }

int CCreateUICoreMgr::CreateUserFile(HANDLE printer) {
    // A file made by an earlier Prepare is kept.
    if (userFile_) return 1;
    LoadPrinterInfo(printer);
    const PRINTER_INFO_2W* pi = info_.PrinterInfo();
    const DRIVER_INFO_2W* di = info_.DriverInfo();
    if (!pi || !di || !pi->pPrinterName || !di->pName || !di->pDataFile) return 0;
    auto file = std::make_unique<ZVFILE::CZVFile>();
    file->Initialize(pi->pPrinterName, di->pName, di->pDataFile, printer);
    userFile_ = std::move(file);
    return 1;
}

// The creator keeps ownership. The result is null before CreateUICores, and a later CreateUICores
// may destroy the core it points to.
UICore::IUICore* CCreateUICoreMgr::Core() const {
    if (core2Mode_) return core2_.get();
    return xmlCore_.get();
}

void CCreateUICoreMgr::BindToPrinter(DWORD dataFolderFlags) {
    const PRINTER_INFO_2W* pi = info_.PrinterInfo();
    const DRIVER_INFO_2W* di = info_.DriverInfo();
    paths_.SetDataFolderFlags(dataFolderFlags);
    // Without a printer name the paths are bound to the driver's data file alone.
    if (pi && pi->pPrinterName && *pi->pPrinterName)
        paths_.BindPrinter(pi->pPrinterName, di ? di->pDataFile : nullptr);
    else
        paths_.SetIniFile(di ? di->pDataFile : nullptr);
}

int CCreateUICoreMgr::Prepare(HANDLE printer, int configType, int withUserFiles, const WCHAR* iniPath,
                              const WCHAR* dataFolder, DWORD dataFolderFlags) {
    try {
        printer_ = printer;
        if (!LoadPrinterInfo(printer)) return 0;
        // Set here but not cleared for other types, so a choice from an earlier Prepare on the
        // same creator survives; the branch for type 27 below relies on it.
        if (AsksForCore2(configType)) core2Mode_ = 1;
        const PRINTER_INFO_2W* pi = info_.PrinterInfo();
        const DRIVER_INFO_2W* di = info_.DriverInfo();
        if (!core2Mode_) {
            configType = AsType20(configType);
        } else if (!di) {
            core2Mode_ = 0;
            configType = AsType20(configType);
        } else if (configType == 27) {
            configType = 20;  // an earlier Prepare chose UI core 2: nothing to check
        } else {
            // A failed check only chooses the XML core here. Whether CreateUICores goes on to
            // install depends on the rebuild mark that the check may have set.
            if (!pi || !CheckCfgxFileTime(pi->pPrinterName, di->pName, di->pDataFile, configType)) core2Mode_ = 0;
            configType = AsType20(configType);
        }
        if (core2Mode_) {
            BindToPrinter(dataFolderFlags);
        } else {
            // UI core 2 gets no user files; only this branch makes them.
            if (withUserFiles && pi && di) {
                if (!CreateUserFile(printer)) return 0;
                if (!favorites_) favorites_ = std::make_unique<ZVFILE::CAUDFFile>(pi->pPrinterName, di->pName);
            }
            if (pi && di) {
                BindToPrinter(dataFolderFlags);
            } else {
                // With neither printer nor driver to bind to, the ini path is the only source for
                // the paths.
                if (iniPath == nullptr || !*iniPath) return 0;
                paths_.SetDataFolderFlags(dataFolderFlags);
                paths_.SetIniFile(iniPath);
                if (dataFolder && *dataFolder) paths_.SetDataFolder(dataFolder);
            }
        }
        // Type 29 has become 20 by now, 28 is stored as 21, and 25 and 26 stay as they are until
        // the cache is loaded.
        paths_.SetConfigType(configType == 28 ? 21 : configType);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns 1 when the type needs no comparison or the times agree. A 0 has two meanings: the file
// could not be located or read, or it is stale, and only the second sets rebuild_.
int CCreateUICoreMgr::CheckCfgxFileTime(const WCHAR* printerName, const WCHAR* driverName, const WCHAR* iniPath,
                                        int configType) {
    if (configType != 23 && configType != 26) return 1;
    if (!iniPath || !driverName) return 0;
    // The settings store is opened only for the types that compare times.
    DDI::CIFAUDF settings;
    std::u16string ext;
    const bool hasExt = settings.ReadExtFilePath(driverName, printerName, &ext) && !ext.empty();
    WCHAR value[MAX_PATH] = {};
    // The default text stands for a missing entry, so both end in 0 without a rebuild.
    GetPrivateProfileStringW(kDriverIniSection, u"CFGX", u"None", value, MAX_PATH, iniPath);
    if (std::u16string_view(value) == u"None") return 0;
    WCHAR path[MAX_PATH] = {};
    if (hasExt) {
        std::u16string p = ext;
        if (p.back() != u'\\') p += u'\\';
        p += value;
        // One place is needed for the terminating zero, which the copy below includes: the longest
        // path allowed has MAX_PATH - 1 characters.
        if (p.size() >= MAX_PATH) return 0;
        std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
    } else if (!MakeSiblingPath(iniPath, value, path)) {
        return 0;
    }
    // The time is kept in the creator because the install later stores exactly this value.
    if (!LastWriteTime(path, &cfgxTime_)) return 0;
    // Set before the comparison, since CreateUICores also needs the name to load a cache that is
    // current.
    if (hasExt) keyName_ = MakePrinterKeyName(printerName);
    BYTE stored[8] = {};
    if (settings.ReadCfgxBinFileTime(driverName, hasExt ? printerName : nullptr, stored)) {
        // The low half comes first, each half with its lowest byte first: a low part of 0x01020304
        // is stored as 04 03 02 01.
        DWORD low = 0, high = 0;
        std::memcpy(&low, stored, 4);
        std::memcpy(&high, stored + 4, 4);
        if (low == cfgxTime_.dwLowDateTime && high == cfgxTime_.dwHighDateTime) return 1;
    }
    // Reached when no time is stored or when it differs in either direction, so a file with an
    // older time is installed too.
    rebuild_ = 1;
    // Drops a name left by an earlier call for a printer with its own folder.
    if (!hasExt) keyName_.clear();
    return 0;
}

int CCreateUICoreMgr::InitializeXmlCore(const std::vector<DWORD>* filter) {
    if (!xmlCore_) xmlCore_ = std::make_unique<UICore::CUICore>();
    return xmlCore_->Initialize(&paths_, userFile_.get(), favorites_.get(), filter);
}

int CCreateUICoreMgr::CreateUICores(const std::vector<DWORD>* filter) {
    lastInstall_ = 0;
    if (!core2Mode_) {
        xmlCore_.reset();
        // The XML core comes first even when an install is due, so a configuration it cannot load
        // ends here with no install attempted.
        int result = InitializeXmlCore(filter);
        if (!result || !rebuild_ || paths_.ConfigType() != 23) {
            // Stale type 26 ends here with the XML core; clearing the mark keeps a later call from
            // installing for it.
            rebuild_ = 0;
            return result;
        }
        xmlCore_.reset();
    }
    core2_ = std::make_unique<UICore::CUICore2>();
    core2Mode_ = 1;
    const DRIVER_INFO_2W* di = info_.DriverInfo();
    const WCHAR* driverName = di ? di->pName : nullptr;
    const WCHAR* keyName = keyName_.empty() ? nullptr : keyName_.c_str();
    if (rebuild_) {
        CfgxVerifyOutcome outcome = CfgxVerifyOutcome::kPassed;
        // The paths are passed for change: when the key does not fit, they can end up pointing to
        // the configuration extracted from the cabinet.
        VerifyCfgxOrReinstallCabinets(driverName, &paths_, &outcome);
        if (outcome == CfgxVerifyOutcome::kUnusable) {
            // A damaged configuration is never installed: the earlier
            // installation stays as it was.
            WriteTraceLog("CCreateUICoreMgr::CreateUICores damaged CFGX, not installed", nullptr);
            lastInstall_ = -1;
        } else {
            // The time is the one Prepare read from the driver's file, even when the data now
            // comes from the cabinet, so the next check matches.
            int ok = InstallModelConfiguration(driverName, keyName, di ? di->pDataFile : nullptr, &paths_, cfgxTime_,
                                               core2_.get());
            // A failed install does not end the call; the cache load below decides which core is
            // used.
            lastInstall_ = ok ? 1 : -1;
            // The install filled the core from the XML; the cache load below
            // starts from a fresh one.
            core2_ = std::make_unique<UICore::CUICore2>();
        }
        rebuild_ = 0;
    }
    WCHAR valueName[MAX_PATH] = {};
    paths_.GetFilePath(UICore::kFileKindUserItems, valueName, MAX_PATH, 0, 0);
    DWORD type = static_cast<DWORD>(paths_.ConfigType());
    // Only the argument changes; the paths keep 25 or 26.
    if (type == 25 || type == 26) type = 21;
    if (core2_->LoadCache(printer_, driverName, valueName, type, keyName)) return 1;
    // Core() follows the mode, so both are reset together before the XML core takes over.
    core2_.reset();
    core2Mode_ = 0;
    // An XML core left from an earlier call is used as it is, without applying the filter again.
    if (xmlCore_) return 1;
    return InitializeXmlCore(filter);
}

// ---- The manager ------------------------------------------------------------------

CUICoreManager::CUICoreManager() = default;

CUICoreManager::~CUICoreManager() {
    for (auto& o : owned_) o.reset();
    // Open gave the core a pointer to a member of this manager, so it is taken back before the
    // members are destroyed.
    if (resources_.core) resources_.core->SetStringSource(nullptr);
}

int CUICoreManager::Open(HANDLE printer, const std::vector<DWORD>* filter, int configType, int withUserFiles) {
    if (!creator_.Prepare(printer, configType, withUserFiles, nullptr, nullptr, 0)) return 0;
    if (!creator_.CreateUICores(filter)) return 0;
    UICore::IUICore* core = creator_.Core();
    // Stays 0 when there is no printer or driver whose user language could be read.
    LANGID language = 0;
    const PRINTER_INFO_2W* pi = creator_.PrinterInfo();
    const DRIVER_INFO_2W* di = creator_.DriverInfo();
    if (pi && di) {
        DDI::CIFAUDF settings;
        language = static_cast<LANGID>(settings.ReadUserLangID(di->pName, pi->pPrinterName));
    }
    int dataFile = 1;
    if (!AttachUIResources(&resources_, core, &creator_.FilePaths(), language, 0, &dataFile)) return 0;
    // Done only after the resources are attached, so the core never gets a string source that
    // failed to load.
    core->SetStringSource(&resources_.resource);
    return 1;
}

int AttachUIResources(CNeedUICoreMgr* holder, UICore::IUICore* core, CFilePagePath* paths, LANGID language,
                      int visit, int* dataFileFlag) {
    if (!holder || !core || !paths) return 0;
    int localFlag = 0;
    if (!dataFileFlag) dataFileFlag = &localFlag;
    // The flag on the next line comes from this load; for type 23 it keeps the value already in
    // the holder.
    if (paths->ConfigType() != 23) holder->logPrinter.Load(core);
    holder->resource.SetIdOffsetFlag(holder->logPrinter.modelLanguageUsable);
    WCHAR path[MAX_PATH] = {};
    if (paths->GetFilePath(kFileKindStringData, path, MAX_PATH, 1, 1) && FileExists(path)) {
        holder->stringDataPath = path;
        *dataFileFlag = 1;
    }
    holder->resource.SetStringData(holder->stringDataPath, language);
    path[0] = 0;
    // The flag passed to Load is 1 when a string data file was found and otherwise the caller's
    // value: 1 from Open, 0 when the caller gave none.
    if (!paths->GetFilePath(kFileKindUIResourceModule, path, MAX_PATH, 1, 1) ||
        !holder->resource.Load(path, *dataFileFlag)) {
        WriteTraceLog("AttachUIResources: UI resource module cannot be loaded", nullptr);
        return 0;
    }
    // The holder takes the core only after the module has loaded, so a failed call does not leave
    // a new core in it.
    holder->core = core;
    holder->language = language;
    holder->resource.AttachCore(core);
    if (visit) core->VisitRootInfo(&holder->uiInfo);
    return 1;
}

int InstallModelAtDriverEvent(const WCHAR* driverName, const WCHAR* iniPath) {
    if (!driverName || !iniPath) return 0;
    CCreateUICoreMgr creator;
    // Type 27 on a new creator does not ask for UI core 2 and compares no times, so this only
    // proves that the XML configuration loads; the install is done below.
    if (!creator.Prepare(nullptr, 27, 0, iniPath, nullptr, 0) || !creator.CreateUICores(nullptr)) return -1;
    CFilePagePath& paths = creator.FilePaths();
    WCHAR cfgx[MAX_PATH] = {};
    // Taken before the check, which may redirect the paths to an extracted copy; the time to store
    // is that of the driver's file.
    if (!paths.GetFilePath(107, cfgx, MAX_PATH, 1, 0)) return 0;
    CfgxVerifyOutcome outcome = CfgxVerifyOutcome::kPassed;
    VerifyCfgxOrReinstallCabinets(driverName, &paths, &outcome);
    if (outcome == CfgxVerifyOutcome::kUnusable) return 0;
    FILETIME time{};
    if (!LastWriteTime(cfgx, &time)) return 0;
    // The install needs a core to fill; its content is dropped at return, and later opens read the
    // cache.
    UICore::CUICore2 core;
    return InstallModelConfiguration(driverName, nullptr, iniPath, &paths, time, &core);
}

}  // namespace UserIF
