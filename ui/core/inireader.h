// The UI library's readers of the driver INI section "User Mode Printer Driver
// Information": CNamePageAnswer answers one of 52 keys by index, CFilePagePath
// turns a file kind into the full path of a model or module file.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/ifilepath.h"
#include "ui/core/errortrap.h"

inline constexpr WCHAR kDriverIniSection[] = u"User Mode Printer Driver Information";

// Number of key indices (0 to 51).
inline constexpr int kIniKeyCount = 52;
// The key of an index, or null for an index without a key.
const WCHAR* IniKeyName(int index);

// Key indices used by name elsewhere.
inline constexpr int kIniUserIFModule = 0;
inline constexpr int kIniModelName = 3;
inline constexpr int kIniDriverNameForInstall = 6;
inline constexpr int kIniUIResourceModule = 31;
inline constexpr int kIniStringData = 42;

class CFilePagePath;

class INameAnswer {
public:
    virtual ~INameAnswer() = default;
    virtual void Bind(CFilePagePath* filePath) = 0;
    // The key's value into buffer (capacity characters, cut with a terminator);
    // 1, or 0 for a null buffer or a missing (or empty) key.
    virtual int GetAnswer(int index, WCHAR* buffer, int capacity) = 0;
    // The key's value; 1, or 0 for an index without a key, no bound file-path
    // object or an empty value.
    virtual int ReadKey(int index, std::u16string* value) = 0;
};

class CNamePageAnswer : public INameAnswer {
public:
    CNamePageAnswer() = default;
    explicit CNamePageAnswer(CFilePagePath* filePath) : filePath_(filePath) {}
    ~CNamePageAnswer() override = default;
    void Bind(CFilePagePath* filePath) override { filePath_ = filePath; }
    int GetAnswer(int index, WCHAR* buffer, int capacity) override;
    int ReadKey(int index, std::u16string* value) override;

private:
    CFilePagePath* filePath_ = nullptr;
};

// File kinds beyond those of UICore::IFilePath.
inline constexpr int kFileKindIni = 0;
inline constexpr int kFileKindUIResourceModule = 3;
inline constexpr int kFileKindStringData = 9;
inline constexpr int kFileKindHelp = 100;
inline constexpr int kFileKindHelpCab = 106;

// Data-folder flags.
inline constexpr DWORD kDataFolderUIResource = 0x1;  // file kind 3 lives in the data folder
inline constexpr DWORD kDataFolderHelpCab = 0x2;     // file kind 106 lives in the data folder

class CFilePagePath : public UICore::IFilePath, public CErrorTrap {
public:
    CFilePagePath() = default;
    ~CFilePagePath() override = default;

    // Takes the driver INI: stores it, finds the module folder ("ModuleFolder",
    // else the INI's folder) and the data folder (the printer's extended model
    // folder when one is recorded, else the module folder). Always 1.
    int SetIniFile(const WCHAR* iniPath) override;
    // Kind 0 is the INI itself. 1, or 0 for a null buffer, a kind without a key
    // or a missing or empty value.
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int withFolder, int checkExists) override;
    // The folder of a kind (module folder for kinds not in the table); 1, or 0
    // for a null buffer.
    int GetFolder(int kind, WCHAR* buffer, int capacity) override;

    // Stores the printer name, then SetIniFile.
    int BindPrinter(const WCHAR* printerName, const WCHAR* iniPath);
    // Replaces the data folder (at most 255 characters, trailing backslash).
    void SetDataFolder(const WCHAR* folder);

    void SetHelpChoice(int choice) { helpChoice_ = choice; }
    void SetDataFolderFlags(DWORD flags) { dataFolderFlags_ = flags; }
    void SetConfigType(int type) { configType_ = type; }
    int ConfigType() const { return configType_; }

    const std::u16string& IniPath() const { return iniPath_; }
    const std::u16string& ModuleFolder() const { return moduleFolder_; }
    const std::u16string& DataFolder() const { return dataFolder_; }
    const std::u16string& PrinterName() const { return printerName_; }
    const std::u16string& DriverName() const { return driverName_; }

private:
    // The key of a file kind (null when it has none) and whether its file lies
    // in the data folder.
    const WCHAR* KindKey(int kind) const;
    bool InDataFolder(int kind) const;
    bool AcceptedExtFolder(const std::u16string& folder) const;

    std::u16string iniPath_;
    std::u16string moduleFolder_;
    std::u16string dataFolder_;
    int helpChoice_ = 1;
    std::u16string printerName_;
    std::u16string driverName_;
    DWORD dataFolderFlags_ = 0;
    int configType_ = 0;
};
