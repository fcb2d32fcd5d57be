// Per-printer data of the UI library and the pieces that reach it:
//  - printer data of the spooler: the 953-byte device-property block
//    "ZVDeviceProperty" and the user data files that the driver INI names under
//    "WAT", "TINT" and "UCFX" (printer data of the same names);
//  - the settings store: a mirror of those files under the model's key, and the
//    favourites list;
//  - the registry, through a small key wrapper.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/core/ifile.h"
#include "ui/core/errortrap.h"

inline constexpr WCHAR kDevicePropertyName[] = u"ZVDeviceProperty";
inline constexpr DWORD kDevicePropertySize = 953;

// SetPrinterDataW of "ZVDeviceProperty" (REG_BINARY); the Win32 result.
DWORD SetDeviceProperty(HANDLE printer, const BYTE* data, DWORD size);
// 2 when the value is missing or empty; with a null buffer and a size, the
// value's size in *size and 234; 0xFFFFFFFF when the value is not exactly 953
// bytes; 234 and *size = 953 when a given *size is below 953 bytes; otherwise
// the 953 bytes into buffer and the Win32 result of that read.
DWORD GetDeviceProperty(HANDLE printer, BYTE* buffer, DWORD* size);
// Copies the user data files mirrored in the store into the printer's data;
// 0 when the printer or driver cannot be read, 1 when there is nothing to copy,
// else the success of the last copy made.
BOOL CopyUserFilesToPrinterData(HANDLE printer);
// Sets a REG_BINARY value under "SOFTWARE\ZAVRO\PRINTER\" + model (not created).
BOOL MirrorToStore(const WCHAR* model, const WCHAR* valueName, const BYTE* data, DWORD size);
// The printer's name, its driver's name and the driver INI path. False when
// the printer information cannot be read or the driver information has no
// size; the names stay empty when the driver information cannot be read.
BOOL GetPrinterAndDriverNames(HANDLE printer, std::u16string* printerName, std::u16string* driverName,
                              std::u16string* iniPath);

// More IFile open flags (see ui/core/ifile.h).
inline constexpr DWORD kFileOpenExecute = 0x4;
inline constexpr DWORD kFileOpenAll = 0x8;
inline constexpr DWORD kFileOpenShareWrite = 0x20;
inline constexpr DWORD kFileOpenShareDelete = 0x40;

// The CreateFile arguments of an IFile open flag word.
struct FileOpenArgs {
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD attributes;
};
FileOpenArgs TranslateFileOpenFlags(DWORD flags);

namespace ZVFILE {

// A real file, or (when the driver INI does not say "OUTSTREAM=FILE") one of the
// printer's user data files kept as printer data of the same name.
class CZVFile : public IFile {
public:
    enum class Mode { RealFile, PrinterData };

    CZVFile() = default;
    CZVFile(const CZVFile&) = delete;
    CZVFile& operator=(const CZVFile&) = delete;
    ~CZVFile() override;

    // The printer handle is borrowed; the mode comes from the INI.
    void Initialize(const WCHAR* printerName, const WCHAR* modelName, const WCHAR* iniPath, HANDLE printer);
    Mode GetMode() const { return mode_; }

    IFile* Clone() override;
    void Destroy(IFile* file) override;
    BOOL Open(const WCHAR* path, DWORD flags) override;
    DWORD Read(void* buffer, DWORD count) override;
    DWORD Write(const void* buffer, DWORD count) override;
    BOOL Close() override;
    BOOL Flush() override;
    DWORD GetLength() override;
    DWORD Seek(LONG distance, DWORD method) override;
    DWORD SeekToBegin() override;
    DWORD SeekToEnd() override;
    DWORD GetPosition() override;
    const WCHAR* GetFilePath() override;
    BOOL GetStatus(IFileStatus* status) override;
    BOOL Rename(const WCHAR* oldPath, const WCHAR* newPath) override;
    BOOL Remove() override;

private:
    HANDLE PrinterHandle();
    // The size of the bound printer-data value (0 when missing).
    DWORD ValueSize();
    // Sets the bound value through an administering handle and mirrors it.
    bool SetValue(const BYTE* data, DWORD size);

    Mode mode_ = Mode::RealFile;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::u16string path_;
    std::u16string printerName_;
    std::u16string modelName_;
    std::u16string iniPath_;
    HANDLE printer_ = nullptr;
    bool ownsPrinter_ = false;
};

// The favourites list of the current Windows user for one printer, as the
// value "FAVORITELIST" of the settings store. Holds nothing open between calls.
class CAUDFFile : public IFile {
public:
    CAUDFFile(const WCHAR* printerName, const WCHAR* modelName);
    ~CAUDFFile() override = default;

    const std::u16string& KeyPath() const { return keyPath_; }

    IFile* Clone() override { return nullptr; }
    void Destroy(IFile*) override {}
    BOOL Open(const WCHAR* path, DWORD flags) override;
    DWORD Read(void* buffer, DWORD count) override;
    DWORD Write(const void* buffer, DWORD count) override;
    BOOL Close() override { return TRUE; }
    BOOL Flush() override { return FALSE; }
    DWORD GetLength() override;
    DWORD Seek(LONG, DWORD) override { return 0; }
    DWORD SeekToBegin() override { return 0; }
    DWORD SeekToEnd() override { return 0; }
    DWORD GetPosition() override { return 0; }
    const WCHAR* GetFilePath() override { return nullptr; }
    BOOL GetStatus(IFileStatus*) override { return FALSE; }
    BOOL Rename(const WCHAR*, const WCHAR*) override { return FALSE; }
    BOOL Remove() override;

private:
    std::u16string keyPath_;
};

}  // namespace ZVFILE

namespace ZVREG {

// One key of the registry.
class CRegistryReal : public CErrorTrap {
public:
    CRegistryReal() = default;
    // Opens (or, with create, creates) the key; access 0 means KEY_ALL_ACCESS
    // when creating and KEY_READ otherwise.
    CRegistryReal(HKEY root, const WCHAR* subKey, BOOL create, REGSAM access);
    CRegistryReal(const CRegistryReal&) = delete;
    CRegistryReal& operator=(const CRegistryReal&) = delete;
    ~CRegistryReal() override;

    bool IsOpen() const { return opened_; }
    HKEY Key() const { return key_; }

    // Creates the key (closing one held before); true only when it was new.
    BOOL RegKeyCreate(HKEY root, const WCHAR* subKey, REGSAM access);
    // The name of sub-key 0, or empty.
    std::u16string GetFirstSubKeyName();
    // Deletes a sub-key with everything below it.
    BOOL RegDeleteKeyTree(const WCHAR* subKey);
    // A REG_SZ value with its terminator.
    BOOL RegKeySetValue(const WCHAR* valueName, const WCHAR* text);
    void RegKeyClose();

private:
    HKEY key_ = nullptr;
    bool opened_ = false;
    REGSAM access_ = 0;
};

}  // namespace ZVREG

namespace UserIF {

// The printer's PRINTER_INFO_2W and its driver's DRIVER_INFO_2W, loaded once.
class CPrinterHandleInfo {
public:
    CPrinterHandleInfo() = default;
    CPrinterHandleInfo(const CPrinterHandleInfo&) = delete;
    CPrinterHandleInfo& operator=(const CPrinterHandleInfo&) = delete;
    ~CPrinterHandleInfo();

    // True when both blocks are loaded (or the handle is null).
    BOOL Load(HANDLE printer);
    const PRINTER_INFO_2W* PrinterInfo() const { return printer_; }
    const DRIVER_INFO_2W* DriverInfo() const { return driver_; }

private:
    PRINTER_INFO_2W* printer_ = nullptr;
    DRIVER_INFO_2W* driver_ = nullptr;
};

}  // namespace UserIF
