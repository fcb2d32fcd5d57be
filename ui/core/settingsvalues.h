// The driver's named settings in the settings store, as the UI library keeps
// them: the trace switch, the pending-configuration flags, the extended model
// folder of a printer, the time stamp of the built model tables, the UI
// language, the cached printer status, the debug-capture switch, and the
// clean-up of all of them when the driver is removed.
//
// Every key path starts with the base "SOFTWARE\ZAVRO\PRINTER\" followed by the
// model (driver) name. A printer appears in key paths in one of three forms:
//  - key name (MakePrinterKeyName): up to the first comma, backslashes turned
//    into commas ("\\server\queue" -> ",,server,queue", one key part);
//  - short name (StripPrinterName): the part after the last backslash;
//  - full name: as the caller passes it (backslashes separate key parts).
//
// Each method opens the store, reads or writes one or two values and closes it
// again; no method keeps a store handle. Readers treat a failing store like a
// missing key. The reads of the extended folder, the UI language and the
// configuration flags keep their outcome for the process while the store
// file is unchanged (its identity and this process's write-backs), so a
// change by any process is seen at the next read.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace DDI {

inline constexpr WCHAR kSettingsBase[] = u"SOFTWARE\\ZAVRO\\PRINTER\\";
inline constexpr WCHAR kDebugCaptureKey[] = u"SOFTWARE\\WOW6432Node\\ZAVRO\\PRINTER\\ZVCLUE";
// The only folder a debug capture file may be named in (below the common
// application data folder); see SetDebugCapture.
inline constexpr WCHAR kCaptureFolderTail[] = u"\\ZAVRO\\PRINTER\\Capture\\";

// Kinds of the pending-configuration flag.
inline constexpr int kConfigFlagPrinterSettings = 1;   // "CONFIG_UPDATE_FLAG_PRNTPROP"
inline constexpr int kConfigFlagDocumentSettings = 2;  // "CONFIG_UPDATE_FLAG_DOCPROP"

// Size of the cached printer status record.
inline constexpr DWORD kTonerStatusSize = 52;

class CIFAUDF : public CErrorTrap {
public:
    CIFAUDF() = default;
    ~CIFAUDF() override = default;

    void SetNames(const WCHAR* printerName, const WCHAR* modelName);
    const std::u16string& PrinterName() const { return printer_; }
    const std::u16string& ModelName() const { return model_; }

    // Opens keyPath (a full path, base included) creating what is missing; the
    // base key is made first when it is not there. True with *key open for the
    // caller (who closes it with ZVAUDFCloseKey).
    BOOL CreateStoreKey(const WCHAR* keyPath, HKEY* key);

    // "TraceMode" of the base key, parsed like a C integer with automatic base;
    // 0 when missing or not a number.
    LONG GetTraceMode();
    // Writes "TraceMode" in decimal; false when the base key is missing (it is
    // not created).
    BOOL SetTraceMode(LONG mode);

    // True when the flag of the kind under model \ full printer name reads as
    // the decimal number 1.
    BOOL ReadConfigUpdateFlag(const WCHAR* printerName, const WCHAR* model, int kind);
    // Writes the flag of the kind as "0"; false when the key is missing. An
    // unknown kind writes nothing and gives true.
    BOOL WriteConfigUpdateFlag(const WCHAR* printerName, const WCHAR* model, int kind);
    // Writes both flags as "0" in every key below the model key (a network
    // printer's flags lie two levels down, under server \ queue); false only
    // when the model key is missing.
    BOOL MarkConfigUpdated(const WCHAR* model);
    // Deletes both flags in every key below the model key; false only when the
    // model key is missing.
    BOOL DeleteConfigUpdateFlags(const WCHAR* model);

    // "CONFIG_EXTFILE_PATH" under model \ key name (at most 260 bytes).
    BOOL ReadExtFilePath(const WCHAR* model, const WCHAR* printerName, std::u16string* folder);
    // Removes every extended folder of the model's printers that no longer has
    // the installed configuration's version (all of them without an INI path).
    BOOL ClearStaleExtFilePaths(const WCHAR* model, const WCHAR* iniPath);

    // "FileTime" (8 bytes) under model \ "CFGXBIN" [\ key name of the printer].
    BOOL ReadCfgxBinFileTime(const WCHAR* model, const WCHAR* printerName, BYTE fileTime[8]);
    // Writes "FileTime" under model \ "CFGXBIN" [\ printerPart as given],
    // creating the key.
    BOOL WriteCfgxBinFileTime(const WCHAR* model, const WCHAR* printerPart, const BYTE fileTime[8]);

    // The user's UI language for the printer, else the install default, else 0.
    DWORD ReadUserLangID(const WCHAR* model, const WCHAR* printerName);
    BOOL WriteUserLangID(const WCHAR* model, const WCHAR* printerName, DWORD langId);
    BOOL WriteInstallDefaultLangID(const WCHAR* model, DWORD langId);

    // The cached printer status under model \ "TempSTS" \ short name (model and
    // printer from SetNames).
    BOOL WriteTonerAndPhotoStatus(const BYTE record[kTonerStatusSize]);
    BOOL ReadTonerAndPhotoStatus(BYTE record[kTonerStatusSize]);
    BOOL DeleteTonerAndPhotoStatus();
    BOOL WriteTonerInterval(DWORD interval);
    BOOL ReadTonerInterval(DWORD* interval);

    // Switches the raw-stream capture on: "ZVCLUE" = 1 and "ZVCLUEFILE" = the
    // path. Only a plain file name inside the capture folder (common application
    // data + kCaptureFolderTail) is accepted; any other path gives false and
    // writes nothing.
    BOOL SetDebugCapture(const WCHAR* capturePath);

    // Removal of a model's sub-trees when the driver is deleted.
    BOOL DeleteMultiLanguageKey(const WCHAR* model);
    BOOL DeleteFavoriteDataKey(const WCHAR* model);
    BOOL DeleteCfgxBinKey(const WCHAR* model);
    BOOL DeleteTempStsKey(const WCHAR* model);
    BOOL DeleteSerialIDKey(const WCHAR* model);

    // Opens the store read-write (making its folders and file when missing)
    // and closes it again; always 0.
    DWORD ProbeStore();

private:
    LONG ReadTraceMode();  // the switch as the store holds it, read every time
    std::u16string printer_;
    std::u16string model_;
};

}  // namespace DDI

// The key-name form of a printer name (see above).
std::u16string MakePrinterKeyName(const WCHAR* printerName);

namespace UIProc {
// The key of a user's favourites of a printer, which the favourites page and
// the document sheet write and the DEVMODE conversion and the settings
// store's "FAVORITELIST" file read:
// "SOFTWARE\ZAVRO\PRINTER\<driver>\FavoriteData\<user>\<printer>".
std::u16string GetFavoriteDataKey(const std::u16string& driverName, const std::u16string& userName,
                                  const std::u16string& printerName);
}  // namespace UIProc

// The configuration version of the model: attribute "a" of //n/i/a/am in the
// CFGX file named by the INI (in extFolder when given, else in the INI's
// folder). True with *version on success.
BOOL GetCfgxVersion(const WCHAR* iniPath, DWORD* version, const WCHAR* extFolder);

// True when capturePath names a file directly inside the debug-capture folder
// (no further folders, no "." or ".." name). The modules that read
// "ZVCLUEFILE" apply the same test before they write there.
bool IsDebugCapturePathAccepted(const WCHAR* capturePath);

// Opens a new debug capture file for writing: only a path that
// IsDebugCapturePathAccepted, and only when nothing of that name exists yet
// (an existing file or link is never opened, so never overwritten); the file
// is readable by its owner only. The capture folder is made (owner only) when
// it is missing. INVALID_HANDLE_VALUE otherwise.
HANDLE OpenDebugCaptureFile(const WCHAR* capturePath);
