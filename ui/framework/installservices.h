// The installation services of the printer interface: small steps that keep a
// printer's stored data in step with the driver installation.  Every service
// swallows its failures: a missing INI key, printer-data value, store key or
// file leaves the stored data as it was, and the caller goes on.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

class CFilePagePath;

namespace UIProc {
class CDataMgr;
class CUIMgr;
}  // namespace UIProc

namespace DDI {

// The driver's install name (driver INI key DriverNameForInstall of the data
// file; the printer, whose binding moves only the model's data files, does
// not change it); empty when the key is missing.
std::u16string DriverNameForInstall(const WCHAR* printerName, const WCHAR* dataFile);

// Opens the model's key of the settings store ("SOFTWARE\ZAVRO\PRINTER\" +
// model) for reading and writing, making it (and the base) when missing: 1
// with *key open (the caller closes it with ZVAUDFCloseKey), else 0.
int OpenModelKey(const WCHAR* model, HKEY* key);

// Keeps the user's temporary folder as "TempFilePathUser" under the model's
// key, written only when it differs from what is stored. FALSE without an
// install name or when the key cannot be had; TRUE otherwise (a temporary
// folder that cannot be read leaves the value as it is).
BOOL RememberUserTempPath(const WCHAR* printerName, const WCHAR* dataFile);

// The 13 module names copied from the driver INI into the printer data, in
// order: INI key index and printer-data value name.
struct ModuleNameCopy {
    int iniIndex;
    const WCHAR* valueName;
};
extern const ModuleNameCopy kModuleNameCopies[13];

// Gives a printer without device properties its model defaults: 1 when it
// already has its 953-byte "ZVDeviceProperty" (nothing is done); otherwise
// the model's defaults as "ZVDeviceProperty", the module names the INI has
// (REG_SZ), and "LPT_MonitorPRIUp" = 1 when the model asks for it (bit 0x8 of
// wCapabilities1 clear and bit 0x10 of dwUICapabilities1 set); then 0, also
// when a step failed.  0 for a null handle.
int RefreshDeviceProperties(HANDLE printer);

// Copies the installer's language choice ("InstallDefaultLang" of the
// registry key "SOFTWARE\ZAVRO\PRINTER\" + driver) into the settings store
// as "InstallDefaultLangID" under the driver's "MultiLanguage" key: the
// write's success, or FALSE when the registry has no nonzero value.
BOOL CopyInstallLanguage(const WCHAR* driverName);

// Extracts the help files of the driver's and the job arranger's help
// cabinets in every language of the string data, then copies the install
// language.
void InstallHelpFiles(const WCHAR* driverName, UICore::IUICore* core, CFilePagePath* paths);

// Installs the model configuration from the CFGX file when it is there
// (the install of the driver's initialize event).
void InstallModelConfigurationIfPresent(const WCHAR* driverName, const WCHAR* dataFile, const WCHAR* cfgxPath);

// Stores "TonerInterval" for the data manager's printer when the core has the
// functions 245 and 831: -1 when 831 is at item 1, else the item of 245
// (nothing when that cannot be read).
void StoreTonerInterval(UIProc::CDataMgr* data, UICore::IUICore* core);

// Whether the manager's dialog templates give the template of the id.
BOOL HasDialogTemplate(UIProc::CUIMgr* manager, DWORD dialogId);

// The check key of a model configuration file: 1 with 32 hexadecimal digits
// and a terminator in buffer (48 bytes), or, with skipKey, the key that marks
// a file as not checked; 0 for a file of 511 bytes or fewer, a file that
// cannot be opened or a null buffer.
WORD GetCfgxKeyOfFile(const WCHAR* path, char* buffer, BOOL skipKey);

}  // namespace DDI
