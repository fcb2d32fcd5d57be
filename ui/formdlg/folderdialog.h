// The controls of the folder dialog (1260), which chooses the folder of
// function 628 in an old drive-and-folder style: the owner-drawn drive
// combo (the drive folders of the machine root, each with the picture of
// its kind), the folder list (the path from the drive root down to the
// current folder as an indented chain, then its sub-folders) and the OK and
// Cancel buttons.  The browsed path lives in the dialog object: nothing here
// changes the process's current directory.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/combo.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/textarea.h"
#include "ui/formdlg/formdialogs.h"

namespace UIProc {

inline constexpr WORD kFldDriveCombo = 19531, kFldPathText = 19532, kFldHiddenList = 19534, kFldOkButton = 19535,
                      kFldCancelButton = 19536;
inline constexpr DWORD kFunctionFolderChoice = 628;
inline constexpr WORD kFirstDrivePicture = 2290, kSubFolderPicture = 2295, kPathFolderPicture = 2296,
                      kCurrentFolderPicture = 2297;

// Item data of a folder-list entry and of a drive entry.
inline DWORD FolderItemData(WORD picture, WORD level) { return DWORD(picture) << 16 | level; }
inline DWORD DriveItemData(UINT type, char16_t letter) { return DWORD(type) << 16 | DWORD(letter - u'a'); }

// Fills the folder list with the chain of `path` and its sub-folders (read
// through the hidden list's LB_DIR) and selects the current folder.
void FillFolderList(HWND list, HWND hidden, std::u16string path);
// The draw-item operation of the drive combo and the folder list; 1, or 0
// for an entry index below 0.
int DrawDriveOrFolderItem(const DRAWITEMSTRUCT* item, const HBITMAP drives[5], const HBITMAP folders[3]);

class CEmbedFormFldDriveCombo : public CCombo {
public:
    CEmbedFormFldDriveCombo(CPsDlgObj* owner, int controlId) : CCombo(owner, controlId) { measureFlag_ = 1; }
    int Initialize() override;
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int MeasureItem(WPARAM, LPARAM lParam) override;
    int OnSelChange() override;
    int Draw(DRAWITEMSTRUCT* item) override;
    // Lists the drives in the combo (the folder list lends its LB_DIR) and
    // selects the one of index `current` ('a' = 0; -1 none).
    void FillDrives(HWND combo, HWND list, int current);
};

class CEmbedFormFldDriveTextArea : public CTextArea, public IFolderListHandler {
public:
    using CTextArea::CTextArea;
    int Initialize() override;
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int Draw(DRAWITEMSTRUCT* item) override;
    int OnFolderListNotify(WORD code) override;
    // The path of the selected entry: 1, or 0 without a selection.
    int GetSelectedPath(std::u16string* out);
};

class CEmbedFormFldOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};
class CEmbedFormFldCancelButton : public CCancelButton {
public:
    using CCancelButton::CCancelButton;
    int OnClicked() override;
};

void RegisterFolderDialogControls(bool on = true);

}  // namespace UIProc
