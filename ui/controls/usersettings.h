// The user settings: named sets of print settings the user saves in the
// setting-information dialogs and looks at again later.  They are the items
// of UI function 1000 numbered 1001 and up (the items below 1000 are the
// model's presets); each carries its recorded settings as a relation "R"
// (the current values of the extended-settings dialog's functions when it
// was saved) and a hide rule that offers it only while the colour mode (801)
// has the value it had then.  Function 1000's items are kept with the UI
// core's user data.
//
// The dialogs show the list of user settings (15900), a name edit (15901),
// save and delete buttons (15902, 15903) and the text of the chosen entry's
// settings (15905).  A dialog without a name edit lists a first entry for
// the current settings, from which a new user setting is saved under its
// default name (UI string 49609 + its number).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"

namespace UICore {
class CCoreBaseInfo;
class CCoreItemInfo;
}  // namespace UICore

namespace UIProc {

class CPsDlgObj;
class CUIProcMgr;

inline constexpr DWORD kUserSettingsFunction = 1000;
inline constexpr DWORD kFirstUserSetting = 1001;
inline constexpr DWORD kUserSettingNameBase = 49609;
inline constexpr DWORD kColourModeFunction = 801;
inline constexpr WORD kUserSettingList = 15900, kUserSettingName = 15901, kUserSettingSave = 15902,
                      kUserSettingDelete = 15903, kUserSettingText = 15905;
// The control whose entry carries the limits "bc" (how many user settings)
// and "be" (the longest name).
inline constexpr WORD kUserSettingLimitsControl = 10129;
// The dialog whose functions a user setting records.
inline constexpr WORD kUserSettingFunctionsDialog = 1208;
// Messages: too many (7000), a preset's name (7003), replace (5001),
// delete (5000); the list's entry for the current settings (60080).
inline constexpr DWORD kUserSettingTooMany = 7000, kUserSettingPresetName = 7003, kUserSettingReplace = 5001,
                       kUserSettingDeleteQuestion = 5000, kCurrentSettingsEntry = 60080;
inline constexpr size_t kUserSettingNameChars = 256;

// The limit "bc" or "be" of the user settings (0 when the model has none).
LONG UserSettingLimit(CUIProcMgr* manager, const WCHAR* name);
// Whether one more user setting may be saved: fewer items above 999 than
// "bc".
bool CanAddUserSetting(CUIProcMgr* manager);
// The items of 1000, by name: 1 a preset or a default-named item ("j" not
// 0) whose string is the name, 2 an item whose "z" text is the name (its id
// stored), 0 none.
int FindUserSettingByName(CUIProcMgr* manager, const std::u16string& name, DWORD* id);
// The smallest number from 1001 to 1000 + "bc" that no item of 1000 uses
// (the item "ignore" counts as gone); 1001 + "bc" when all are taken.
DWORD NextUserSettingNumber(CUIProcMgr* manager, DWORD ignore = 0);
// The item a user setting is saved as, without its relation; null when
// memory runs out or the hide rule cannot be made.
UICore::CCoreItemInfo* MakeUserSettingItem(CUIProcMgr* manager, DWORD number, const std::u16string& name);
// Saves the current settings as user setting "number" (a name, or the
// default name when empty), replacing an item of that number, and makes it
// current.  1, or 0 when it could not be added or stored (nothing of the
// new item stays then).
int SaveUserSetting(CUIProcMgr* manager, DWORD number, const std::u16string& name);
// The list's text of an item of 1000: the UI string "j" when not 0, else
// its "z" name, else its "y" text.
std::u16string UserSettingDisplayText(CUIProcMgr* manager, UICore::CCoreBaseInfo* item);

// The text of a user setting's recorded settings: "caption : value\r\n" a
// line.  801 and 408 are left out; 218 needs 408's entry right after it
// (the paper detail) and ends the text when it is the last.
std::u16string BuildUserSettingSummary(CUIProcMgr* manager, DWORD id);
// The same kind of text for the current values of the extended-settings
// dialog's functions.
std::u16string BuildCurrentSettingsText(CUIProcMgr* manager);

// The list of user settings; the entries' item data are the ids (0 the
// current settings).
class CSettingTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int Initialize() override;
    // The entries stay as they were made; a refresh only shows the state.
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int IsChanged() override { return 0; }
    int OnSelChange() override;
    // The id of the selected entry; false when none is selected.
    bool SelectedId(DWORD* id);
};

// The name of the user setting to save; typing selects the entry of that
// name in the list.
class CNameText : public CText {
public:
    CNameText(CPsDlgObj* owner, int controlId, int keepSelection) : CText(owner, controlId, keepSelection) {}
    int Initialize() override;
    int ShowValue() override;
    int OnChange() override;
    // The name belongs to the dialog: nothing is stored.
    int StoreValue(int) override { return 1; }
    // The text typed (at most 256 characters).
    std::u16string Name();
};

class CSaveButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CDeleteButtonUserSetting : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

// The read-only text of the selected entry's settings.
class CSetInfoTextUserEdit : public CText {
public:
    CSetInfoTextUserEdit(CPsDlgObj* owner, int controlId, int keepSelection) : CText(owner, controlId, keepSelection) {}
    int ShowValue() override;
    int StoreValue(int) override { return 1; }
    int IsChanged() override { return 0; }
};

}  // namespace UIProc
