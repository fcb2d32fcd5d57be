/*
 * Reads values from the driver INI and turns file kinds into file names, full paths and folders.
 * BindPrinter or SetIniFile has to run first: it stores the INI path, derives the module folder,
 * reads the driver name and then settles the data folder. GetFilePath and GetFolder afterwards
 * choose between those two folders by kind. CNamePageAnswer looks keys up by index and gets the
 * INI path from the path object it was given, which SetIniFile itself uses while it is still
 * setting up.
 */
#include "ui/core/inireader.h"

#include <climits>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

namespace {

// The index is the position in this table, so the order must agree with index constants such as
// kIniDriverNameForInstall. A key may stand at several indexes: CFGX is at 22, 49 and 50. With
// fewer names than kIniKeyCount the tail would be null.
constexpr const WCHAR* kKeys[kIniKeyCount] = {
    u"UserIFModule",     u"UMDModule",          u"RVM7Module",       u"ModelName",
    u"QKAPIConfigFile",  u"QKPBidi",            u"DriverNameForInstall", u"StatusPrintModule",
    u"PreviewJobEditExe", u"QKAPI4Name",        u"QKLPT4Name",       u"QKAPIx32Name",
    u"QKAPIx64Name",     u"UpdateEXE",          u"QKAPIB6Name",      u"QKAPIB6Namex86",
    u"QKPBIDI6Name",     u"QKPBIDI6Namex86",    u"QKPNET6Name",      u"QKPNET6Namex86",
    u"QNSTRMAPIName",    u"QNSTRMAPINamex86",   u"CFGX",             u"CFGX_DC",
    u"CFGX_DCPRE",       u"CFGX_GD",            u"CFGX_SDP",         u"CFGX_UPD",
    u"CFGX_CVT",         u"CFGX_CVTD",          u"UCFX",             u"UIResourceModule",
    u"WAT",              u"TINT",               u"UIData",           u"UIDepend",
    u"HelpFile",         u"HelpFileS",          u"HelpCab",          u"ResourceModule",
    u"Pane5Module",      u"DlgTmpl",            u"StringData",       u"DlgTmplZVMI",
    u"StringDataZVMI",   u"PreviewJobEditHelp", u"HelpCabZVMI",      u"PreviewJobEditExe",
    u"CfgxCab",          u"CFGX",               u"CFGX",             u"QKAPIModule",
};

constexpr DWORD kProfileChars = MAX_PATH;
constexpr size_t kFolderChars = 256;

void EnsureBackslash(std::u16string* folder) {
    if (!folder->empty() && folder->back() != u'\\' && folder->back() != u'/') folder->push_back(u'\\');
}

// The separator is kept: "C:\drv\a.ini" gives "C:\drv\". A bare file name gives an empty string.
std::u16string DriveAndDirectory(const std::u16string& path) {
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// Copies into a caller's buffer, cut to the capacity with a terminator; a
// capacity of 0 or below leaves the buffer alone.
void CopyOut(const std::u16string& text, WCHAR* buffer, int capacity) {
    if (capacity <= 0) return;
    zv::StrCopy(buffer, static_cast<size_t>(capacity), text);
}

// Compares whole path parts, so "a\..\b" is found but "a..b" is not. Both kinds of slash separate
// parts.
bool HasParentPart(const std::u16string& path) {
    size_t start = 0;
    // The limit includes size() so that a last part that is empty, after a closing separator, is
    // still handled. The next start is then beyond the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = path.size();
        if (path.compare(start, end - start, u"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    // An empty prefix matches nothing here; otherwise an empty module folder would accept every
    // folder.
    return !prefix.empty() && text.size() >= prefix.size() &&
           zv::EqualsNoCase(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

const WCHAR* IniKeyName(int index) {
    if (index < 0 || index >= kIniKeyCount) return nullptr;
    return kKeys[index];
}

// ---- CNamePageAnswer -----------------------------------------------------------------

int CNamePageAnswer::ReadKey(int index, std::u16string* value) {
    const WCHAR* key = IniKeyName(index);
    if (key == nullptr || filePath_ == nullptr || value == nullptr) return 0;
    WCHAR ini[MAX_PATH] = {};
    // The path object answers this kind with its stored INI path, so it must have been given one
    // before.
    if (!filePath_->GetFilePath(kFileKindIni, ini, MAX_PATH, 0, 0)) return 0;
    WCHAR buffer[kProfileChars] = {};
    GetPrivateProfileStringW(kDriverIniSection, key, u"", buffer, kProfileChars, ini);
    // A missing key and an empty value look the same here. Both give 0 and leave *value as it was.
    if (buffer[0] == 0) return 0;
    *value = buffer;
    return 1;
}

int CNamePageAnswer::GetAnswer(int index, WCHAR* buffer, int capacity) {
    if (buffer == nullptr) return 0;
    std::u16string value;
    if (!ReadKey(index, &value)) return 0;
    // The text is cut to the capacity, and the result is 1 even when it was cut or when the
    // capacity left no room to write.
    CopyOut(value, buffer, capacity);
    return 1;
}

// ---- CFilePagePath ------------------------------------------------------------------------

int CFilePagePath::SetIniFile(const WCHAR* iniPath) {
    iniPath_ = iniPath != nullptr ? std::u16string(iniPath) : std::u16string();
    // Keeps the path short enough to fit, with its terminator, into the MAX_PATH buffer that
    // ReadKey passes to GetFilePath.
    if (iniPath_.size() > MAX_PATH - 1) iniPath_.resize(MAX_PATH - 1);

    WCHAR folder[kProfileChars] = {};
    // The default "ERROR" tells a missing key from an empty one. Only the missing key falls back
    // to the folder of the INI file.
    GetPrivateProfileStringW(kDriverIniSection, u"ModuleFolder", u"ERROR", folder, kProfileChars, iniPath_.c_str());
    moduleFolder_ = folder;
    if (moduleFolder_ == u"ERROR") moduleFolder_ = DriveAndDirectory(iniPath_);
    // Leaves 254 characters, so with the added backslash and a terminator the folder fits into
    // 256.
    if (moduleFolder_.size() > kFolderChars - 2) moduleFolder_.resize(kFolderChars - 2);
    EnsureBackslash(&moduleFolder_);

    // This has to follow the storing of iniPath_, because ReadKey asks this object for it. The
    // name is cleared first so that a failed read does not leave the driver name of an earlier INI
    // file.
    CNamePageAnswer answer(this);
    driverName_.clear();
    answer.ReadKey(kIniDriverNameForInstall, &driverName_);

    // The module folder is the starting value and stays in place unless an extended folder is
    // found and accepted. GetFilePath compares the two folders to see whether a fallback is
    // possible at all.
    dataFolder_ = moduleFolder_;
    if (!printerName_.empty()) {
        DDI::CIFAUDF settings;
        std::u16string ext;
        // The driver name read above is part of this lookup, so the order of the steps matters.
        // Without a printer name the settings are not asked.
        if (settings.ReadExtFilePath(driverName_.c_str(), printerName_.c_str(), &ext) && !ext.empty() &&
            AcceptedExtFolder(ext)) {
            SetDataFolder(ext.c_str());
        }
    }
    return 1;
}

// An extended model folder comes from the settings store and decides where
// the model's files (and possibly its resource module) are loaded from: only a
// folder below the driver's own module folder or below the package's folder of
// the common application data is taken, and never one that climbs with "..".
bool CFilePagePath::AcceptedExtFolder(const std::u16string& folder) const {
    // Comes before the prefix tests, which compare text only: "C:\drv\..\x" begins with "C:\drv\"
    // but names a folder outside it.
    if (HasParentPart(folder)) return false;
    std::u16string f = folder;
    // The closing backslash makes the prefix test end at a folder border. With module folder
    // "C:\drv\", the folder "C:\drv" matches and "C:\drv2" does not.
    EnsureBackslash(&f);
    if (StartsWithNoCase(f, moduleFolder_)) return true;
    WCHAR appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_COMMON_APPDATA, FALSE)) return false;
    return StartsWithNoCase(f, std::u16string(appData) + u"\\ZAVRO\\");
}

int CFilePagePath::BindPrinter(const WCHAR* printerName, const WCHAR* iniPath) {
    // The name must be set before SetIniFile, which uses it to look for the extended folder. A
    // later direct call of SetIniFile keeps using this printer.
    printerName_ = printerName != nullptr ? std::u16string(printerName) : std::u16string();
    return SetIniFile(iniPath);
}

void CFilePagePath::SetDataFolder(const WCHAR* folder) {
    dataFolder_ = folder != nullptr ? std::u16string(folder) : std::u16string();
    if (dataFolder_.size() > kFolderChars - 1) dataFolder_.resize(kFolderChars - 1);
    if (dataFolder_.empty() || dataFolder_.back() != u'\\') dataFolder_.push_back(u'\\');
}

// Only kind 1 depends on the configuration type. Kinds 107 and 108 name CFGX whatever the type is,
// and differ in the folder: InDataFolder is true for 108 and false for 107.
const WCHAR* CFilePagePath::KindKey(int kind) const {
    switch (kind) {
        case 1:
            switch (configType_) {
                case 20: return u"CFGX_DC";
                case 21: return u"CFGX_DCPRE";
                case 22: return u"CFGX_GD";
                case 23: return u"CFGX_SDP";
                case 24: return u"CFGX_UPD";
                case 25: return u"CFGX_CVT";
                case 26: return u"CFGX_CVTD";
                default: return u"CFGX";
            }
        case 2: return u"UCFX";
        case 3: return u"UIResourceModule";
        case 4: return u"WAT";
        case 5: return u"UIData";
        case 6: return u"UIDepend";
        case 7: return u"TINT";
        case 8: return u"DlgTmpl";
        case 9: return u"StringData";
        case 10: return u"DlgTmplZVMI";
        case 11: return u"StringDataZVMI";
        case 12: return u"HelpCabZVMI";
        case 13: return u"PreviewJobEditHelp";
        case 14: return u"PreviewJobEditExe";
        case 15: return u"CfgxCab";
        case 100: return helpChoice_ != 0 ? u"HelpFile" : u"HelpFileS";
        case 101: return u"UserIFModule";
        case 102: return u"RVM7Module";
        case 104: return u"ResourceModule";
        case 105: return u"Pane5Module";
        case 106: return u"HelpCab";
        case 107: return u"CFGX";
        case 108: return u"CFGX";
        case 109: return u"QKAPIModule";
        default: return nullptr;
    }
}

// Kinds 3 and 106 move to the data folder only when their flag is set. Every kind not listed here
// belongs to the module folder.
bool CFilePagePath::InDataFolder(int kind) const {
    switch (kind) {
        case 1: case 5: case 6: case 8: case 9: case 108:
            return true;
        case 3:
            return (dataFolderFlags_ & kDataFolderUIResource) != 0;
        case 106:
            return (dataFolderFlags_ & kDataFolderHelpCab) != 0;
        default:
            return false;
    }
}

int CFilePagePath::GetFilePath(int kind, WCHAR* buffer, int capacity, int withFolder, int checkExists) {
    if (buffer == nullptr) return 0;
    // Answered before any key lookup, with the path as stored whatever withFolder says. ReadKey
    // relies on this.
    if (kind == kFileKindIni) {
        CopyOut(iniPath_, buffer, capacity);
        return 1;
    }
    const WCHAR* key = KindKey(kind);
    if (key == nullptr) return 0;
    WCHAR value[kProfileChars] = {};
    GetPrivateProfileStringW(kDriverIniSection, key, u"", value, kProfileChars, iniPath_.c_str());
    if (value[0] == 0) return 0;

    std::u16string result = value;
    if (withFolder) {
        if (InDataFolder(kind)) {
            // The data folder ends in a backslash, so the value is simply appended. With
            // checkExists the module folder is used when the file is not there, but that second
            // path is not checked in turn.
            result = dataFolder_ + value;
            // Without an extended folder both places are the same file: no
            // need to look.
            if (checkExists && dataFolder_ != moduleFolder_ && !FileExists(result.c_str()))
                result = moduleFolder_ + value;
        } else {
            result = moduleFolder_ + value;
        }
    }
    CopyOut(result, buffer, capacity);
    return 1;
}

// No key is looked up, so a kind without a key still gets the module folder and 1.
int CFilePagePath::GetFolder(int kind, WCHAR* buffer, int capacity) {
    if (buffer == nullptr) return 0;
    CopyOut(InDataFolder(kind) ? dataFolder_ : moduleFolder_, buffer, capacity);
    return 1;
}
