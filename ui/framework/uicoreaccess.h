// How the dialogs, controls and exports reach the UI core: free functions
// over the current items of the UI functions, the install-time default of a
// function (CInstallDefaultValue), a scoped snapshot of the UI core
// (CBackupUICore), the per-user flags that hide a message for good
// (CHideMessageAUDF) and the two converters between the ANSI code page and
// UTF-16.
//
// The functions that act for a dialog take the dialog's UI process manager
// (the dialog object hands its own); they answer 0, null or nothing when the
// manager or its UI core is missing.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace UICore {
class IUICore;
class CCoreItemInfo;
}  // namespace UICore

namespace UIProc {

class CUIMgr;

// The current item id of the function; 0 when it has none.
DWORD GetFunctionValue(UICore::IUICore* core, DWORD functionId);
// Selects the item with rule propagation (the prohibitions checked); record
// enters the changed functions in the core's list.  The selection's result.
int SetFunctionValue(CUIMgr* manager, DWORD functionId, DWORD itemId, int record);
// The number ("x") of the function's item 0, the item a number function
// keeps its value in (also when a caller thinks of it as the current item:
// the numeric edits, the preview and the photo sample read it here); 0 when
// the item or its number is missing.
LONG GetNumericValue(CUIMgr* manager, DWORD functionId);
// The string ("y") of the current item: 1 when read.
int GetFunctionString(CUIMgr* manager, DWORD functionId, std::u16string* out);
// Stores the text (when given) as the current item's "y", then selects the
// item again with rule propagation: the selection's result.
int SetFunctionString(CUIMgr* manager, DWORD functionId, const WCHAR* text);
// The current item's display text: the UI string of its "j" when nonzero,
// else its text ("z").  1 when there is one.
int GetFunctionDisplayText(CUIMgr* manager, DWORD functionId, std::u16string* out);
// Zoom rate (306) back to 100 %, selected again so the rules follow.
int ResetZoomRate(UICore::IUICore* core);
// Zoom rate (306) to the percentage that fits the output paper (203) to the
// document paper (200), within the zoom's range; the rules do not run.
int SetZoomRateToFit(UICore::IUICore* core);
// The item value the page data binds to the control.
DWORD GetControlItemValue(CUIMgr* manager, DWORD controlId);
// The integer attribute of the item of 997 whose id is the function id: 1
// when both exist.
int GetEntryAttrInt(CUIMgr* manager, DWORD functionId, const WCHAR* name, LONG* out);
// The same for the function the page data binds to the control.
int GetControlEntryAttrInt(CUIMgr* manager, DWORD controlId, const WCHAR* name, LONG* out);
// The driver INI's DriverNameForInstall of the printer: 1 when read (needs
// the printer's and the driver's information).
int GetDriverNameForInstall(CUIMgr* manager, std::u16string* out);
// The printer's name: 1, or 0 without printer information.
int GetPrinterName(CUIMgr* manager, std::u16string* out);

// The model's own item of a function (item 0 as the model configuration
// defines it), whatever the user has changed since.
class CInstallDefaultValue {
public:
    CInstallDefaultValue();
    virtual ~CInstallDefaultValue();
    CInstallDefaultValue(const CInstallDefaultValue&) = delete;
    CInstallDefaultValue& operator=(const CInstallDefaultValue&) = delete;

    // Replaces the held item by a fresh copy of the model's: whether it
    // exists (0 without a core or for function 0).
    BOOL Load(UICore::IUICore* core, DWORD functionId);
    // Load, then the item's string "y" (at most 1,024 characters); the text
    // cleared and 0 on failure.
    BOOL GetDefaultText(UICore::IUICore* core, DWORD functionId, std::u16string* out);
    const UICore::CCoreItemInfo* Item() const { return item_.get(); }

private:
    std::unique_ptr<UICore::CCoreItemInfo> item_;
};

// A snapshot of the UI core's current items in one numbered slot, dropped
// when the object goes.  Restoring is the owner's business
// (CUICore::RestoreSnapshot).
class CBackupUICore {
public:
    explicit CBackupUICore(UICore::IUICore* core) : core_(core) {}
    virtual ~CBackupUICore();
    CBackupUICore(const CBackupUICore&) = delete;
    CBackupUICore& operator=(const CBackupUICore&) = delete;

    // Takes the snapshot: fails when a slot is held already (the first one
    // is kept), for slot -1, or when the core cannot take it.
    BOOL Backup(LONG slot);
    LONG Slot() const { return slot_; }

private:
    UICore::IUICore* core_;
    LONG slot_ = -1;
};

// The per-user flags that hide a message dialog for good, in the settings
// store: key "SOFTWARE\ZAVRO\PRINTER\<driver>\HideMessage\<printer>\<user>"
// (every backslash of the printer name a comma) with one sub-key per
// message number, value "Hide" of type REG_SZ holding the flag's decimal
// text without a terminating zero.  Every failure reads as 0 (the message
// is shown).
class CHideMessageAUDF {
public:
    CHideMessageAUDF() = default;
    virtual ~CHideMessageAUDF() = default;

    // Sets the key path for the printer and the Windows user: 0 for a null
    // printer name or an empty driver name.
    BOOL BuildKeyPath(const WCHAR* driverName, const WCHAR* printerName);
    // Writes the flag (creating the key): 1 when written.
    BOOL SetHide(int message, int flag);
    // The flag, 0 when the key or the value is missing.
    int GetHide(int message);
    // Removes the flags of every printer and user of the driver: 1 on
    // success (also when there were none).
    static BOOL DeleteAll(const WCHAR* driverName);

    const std::u16string& KeyPath() const { return keyPath_; }

private:
    std::u16string MessageKey(int message) const;
    std::u16string keyPath_;
};

// ANSI code page text to UTF-16, into a buffer the object owns.
class CUniCharFromMultiByte : public CErrorTrap {
public:
    CUniCharFromMultiByte() = default;
    // Frees the previous buffer; the converted text, or null when it cannot
    // be converted.
    const WCHAR* Convert(const char* text);
    const WCHAR* Get() const { return buffer_.get(); }

private:
    std::unique_ptr<WCHAR[]> buffer_;
};

// UTF-16 to the ANSI code page at construction; throws the HRESULT E_FAIL
// when the text cannot be converted.
class CMultibyteCharFromUnicode : public CErrorTrap {
public:
    explicit CMultibyteCharFromUnicode(const WCHAR* text);
    const char* Get() const { return buffer_.get(); }

private:
    std::unique_ptr<char[]> buffer_;
};

}  // namespace UIProc
