// The configuration tools' programming interface over a model's CFGX files:
// a handle (CCfgxApiSubBody) with a UI manager built from an INI file and a
// configuration folder instead of a printer; the shown and enabled states of
// dialogs, controls and the settings behind them; the two version strings;
// the defaults of the settings and saving the changed files.  The C exports
// of zvui (ui/module/toolexports.cpp) forward to the functions below.
//
// Results: 0 success or a negative code (CfgxResult).  Every function checks
// its handle against the table of live handles first: a null, ended or
// foreign handle gives kCfgxBadArgument and is never followed.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"
#include "ui/core/iuicore.h"
#include "ui/framework/uimgr.h"

namespace UIProc {

enum CfgxResult : int {
    kCfgxOk = 0,
    kCfgxNoFolder = -1,
    kCfgxNotChangeable = -2,
    kCfgxNoManager = -3,
    kCfgxWrongKind = -4,
    kCfgxDialogDisabled = -5,
    kCfgxTextTooLong = -6,
    kCfgxCopyFailed = -7,
    kCfgxNoPrinter = -8,
    kCfgxRefused = -101,
    kCfgxBadArgument = -1001,
    kCfgxNoMemory = -1002,
    kCfgxModelData = -2000,
};

// The one table of the three encodings of a display state: the interface's
// state code, the page data's SetState state, the control's display state
// and the "h" and "i" values written for it.
struct CfgxStateRow {
    int code;           // 1 shown and enabled, 2 shown and disabled, 3 hidden
    int pageState;      // PageState of CUIPageData::SetState
    int displayState;   // 0 shown, 2 disabled, 1 hidden (the controls' own)
    const WCHAR* shown;    // "h"
    const WCHAR* enabled;  // "i"
};
// The row of a code, or null for a code outside 1..3.
const CfgxStateRow* CfgxStateOf(int code);

// The slot of the snapshot that makes a multi-step change all-or-nothing.
inline constexpr LONG kCfgxBackupSlot = 9999;
// The longest version string, in characters.
inline constexpr size_t kCfgxVersionMax = 30;

class CCfgxApiSubBody {
public:
    CCfgxApiSubBody() = default;
    virtual ~CCfgxApiSubBody();
    CCfgxApiSubBody(const CCfgxApiSubBody&) = delete;
    CCfgxApiSubBody& operator=(const CCfgxApiSubBody&) = delete;

    std::unique_ptr<CUIMgr> manager;
    // The handle's own folder (Windows form, ending in a backslash), made
    // for it in the user's temporary folder; it holds the INI copy and the
    // files of a save, and goes with the handle.
    std::u16string workFolder;
    // The copy of the caller's INI in the work folder.
    std::u16string iniPath;
    // The caller's configuration folder: the source of every save.
    std::u16string configFolder;
};

// Hands the model root element to whoever asks for it.
class CVersionData : public CErrorTrap, public UICore::IGetModelInfo {
public:
    ~CVersionData() override = default;
    int FromRecord(const UICore::ModelInfoRecord*) override { return 0; }
    int FromElement(UICore::CCoreBaseInfo* rootInfo) override {
        root = rootInfo;
        return 1;
    }
    UICore::CCoreBaseInfo* root = nullptr;
};

// The live handle behind an opaque value, or null for one that this module
// did not hand out or that has ended.
CCfgxApiSubBody* CfgxLiveHandle(void* handle);

int CfgxInitSub(void** handle, const WCHAR* iniPath, const WCHAR* configFolder);
void CfgxExitSub(void* handle);
int CfgxGetControlStateSub(void* handle, int dialogId, int controlId);
int CfgxSetControlStateSub(void* handle, int dialogId, int controlId, int state);
int CfgxSetControlStateOnlySub(void* handle, int dialogId, int controlId, int state);
int CfgxSetFunctionStateSub(void* handle, int dialogId, int controlId, int state);
int CfgxGetVersionStringSub(void* handle, WCHAR* buffer, int size, int index);
int CfgxSetVersionStringSub(void* handle, const WCHAR* text, int index);
int CfgxSetDefaultSub(void* handle, DWORD functionId, INT_PTR value, int valueKind, int count, int checkRules,
                      int propagate);
int CfgxSetDefaultByDevmodeSub(void* handle, const WCHAR* printerName, const DEVMODEW* devmode);
int CfgxSaveSub(void* handle, const WCHAR* destination);

// Shared by the handle and the save: version string index of a model root
// (0 "ap", 1 "y" of "V" under "a"), read into out (at most 30 characters)
// or written.  0 or a CfgxResult.
int CfgxReadVersion(UICore::CCoreBaseInfo* root, int index, std::u16string* out);
int CfgxWriteVersion(UICore::CCoreBaseInfo* root, int index, const std::u16string& text);
// Whether a folder argument names an existing folder: below 260 characters,
// a directory, not ending in a backslash.
bool CfgxFolderExists(const WCHAR* folder);
// The "bg" flags of a function element: 1 with the value, 0 without "bg".
int CfgxFunctionFlags(UICore::CCoreBaseInfo* function, LONG* flags);
inline bool CfgxDefaultChangeable(LONG flags) { return (flags & 0x9) != 0; }

}  // namespace UIProc
