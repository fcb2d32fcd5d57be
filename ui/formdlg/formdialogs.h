// The dialog objects of the resident-form dialogs: thin dialog objects that
// hold what several of their controls share (form lists, the forms folder,
// page viewers) and the operations those controls call.  The other form
// dialogs are plain CNormalDlg objects.  RegisterFormDialogClasses makes
// CreateModalDialog build them for their templates.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/formdlg/formimage.h"
#include "ui/formdlg/formsettings.h"
#include "ui/forms/formfile.h"
#include "ui/forms/formlist.h"
#include "ui/forms/formpresets.h"
#include "ui/framework/psdlgobj.h"

namespace UIProc {

// Templates of the form dialogs.
inline constexpr WORD kFormSelectDialog = 1250, kFormPresetDialog = 1251, kFormEditDialog = 1253,
                      kFormRegisterDialog = 1255, kFormViewDialog = 1258, kFormFolderDialog = 1260;
// Form list sources of the selection dialog.
inline constexpr int kFormSourceFolder = 1, kFormSourcePrinter = 5;
// The wait message while the printer's list is read, and the message and
// caption when it cannot be read.
inline constexpr int kReadingFormsMessage = 7025;
inline constexpr DWORD kFormsUnreadableMessage = 7026, kFormsUnreadableCaption = 1240;

// True when the forms come from the printer: function 242 can be read and
// its current item is not 1.
bool IsPrinterFormSource(UICore::IUICore* core);
// Gives the folder functions 622 and 628 their defaults (the forms data
// folder when 622 is empty; 628 follows 622 when it is empty).
void InitFormFolderItems(CPsDlgObj* dialog);
// The full path of the bidirectional library the driver INI names (empty
// when the manager has no library loaded or the INI names none).
std::u16string FormLibraryPath(CUIProcMgr* manager);
// The preview path of a form file: the folder cut to 519 units, a backslash
// when it has none, the file name, all within 520 units with the terminator.
std::u16string JoinPreviewPath(const WCHAR* folder, const WCHAR* file);
// The UI core of a dialog's manager (null without one).
UICore::IUICore* DialogCore(CPsDlgObj* dialog);
// The text "y" of a function's current item (empty when it has none).
std::u16string FunctionTextOf(UICore::IUICore* core, DWORD fid);
// Between UTF-16 and the ANSI code page (empty when memory runs out).
std::string AnsiText(const std::u16string& text);
std::u16string WideText(const char* text);
// The form file entries of a global block, as a view.
using FormEntries = Forms::FormFileEntry*;
// The form name and the file name of an entry (the packed record's texts
// copied out, so that they are read aligned).
std::u16string EntryName(const Forms::FormFileEntry& e);
std::u16string EntryFileName(const Forms::FormFileEntry& e);

// Base of the form dialogs: InitDialog makes the controls and answers 1 when
// that succeeded.
class CFormDlgBase : public CPsDlgObj {
public:
    CFormDlgBase(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot) : CPsDlgObj(manager, templateId, snapshotSlot) {}
    int InitDialog() override;
    UICore::IUICore* Core() const;
    // The text "y" of a function's current item (empty when missing).
    std::u16string FunctionText(DWORD fid) const;
};

// The entries of a printer's list as the selection dialog lists them: the
// name (cut to 25 characters) and the attribute flag of each, in a zeroed
// GlobalAlloc block (null when memory runs out).
FormEntries PrinterFormEntries(const std::vector<Forms::FormListEntry>& printer);

class CFormSelectDlg : public CFormDlgBase {
public:
    CFormSelectDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot);
    ~CFormSelectDlg() override;

    int LoadFormList(const WCHAR* folder, int source);
    int EnsureFormList();
    void RefreshSidePreview(const WCHAR* folder, int side);
    void ShowFormPreview(HWND window, const WCHAR* folder, const WCHAR* file, int side);
    void PaintBlank(HWND window, int stockBrush);
    void ResetSourceInfoText();
    // The record (at most 256 bytes, into data of 256) of the printer form
    // of that name, its length and, when text is given (260 bytes), its
    // image address.
    int FindPrinterFormData(const WCHAR* name, BYTE* data, DWORD* length, char* text);
    // Drops the current list (the folder list, and with it a new folder's
    // list, stays unless dropFolder is set).
    void DropCurrentList(bool dropFolder);

    HWND frontPreview = nullptr, backPreview = nullptr;
    FormEntries currentList = nullptr;
    DWORD currentCount = 0;
    FormEntries folderList = nullptr;
    DWORD folderCount = 0;
    std::vector<Forms::FormListEntry> printerList;
    FormViewer* frontViewer = nullptr;
    FormViewer* backViewer = nullptr;
};

class CFormPresetDlg : public CFormDlgBase {
public:
    using CFormDlgBase::CFormDlgBase;
    ~CFormPresetDlg() override;
    int IsPresetNameUsed(const WCHAR* name) const;
    Forms::FormPresetRecord* presets = nullptr;
    DWORD presetCount = 0;
};

class CFormEditDlg : public CFormDlgBase {
public:
    using CFormDlgBase::CFormDlgBase;
    ~CFormEditDlg() override;
    FormEntries GetFormList();
    FormEntries formList = nullptr;
    DWORD formCount = 0;
    DWORD editValue0 = 0, editValue1 = 1;
};

class CEmbedFormRegDlg : public CFormDlgBase, public IFormStrings {
public:
    using CFormDlgBase::CFormDlgBase;
    ~CEmbedFormRegDlg() override;
    int EnsureFormList();
    void ClearFormInfo();
    void ShowFormInfo(DWORD index);
    int GetPaperName(LONG paperId, std::u16string* out);
    int ApplyFormSettings(DWORD index);
    // IFormStrings: the UI resources.
    int GetString(DWORD id, std::u16string* out) override;

    FormEntries formList = nullptr;
    DWORD formCount = 0;
    std::u16string folder;
    DWORD registerValue = 1;

private:
    bool EntryFile(DWORD index, std::u16string* file) const;
};

class CFormViewDlg : public CPsDlgObj {
public:
    CFormViewDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, int32_t parameter);
    ~CFormViewDlg() override;
    int InitDialog() override;
    int32_t parameter;
    FormViewer* viewer = nullptr;
};

class CEmbedFormFldDlg : public CFormDlgBase {
public:
    using CFormDlgBase::CFormDlgBase;
    ~CEmbedFormFldDlg() override;
    int OnCommand(WPARAM wParam) override;
    // Deletes the eight pictures (the OK and Cancel buttons do, and so does
    // the object when it goes).
    void DeletePictures();
    // The folder the dialog shows: kept here, the process's current
    // directory is never changed.
    std::u16string browsed;
    // Drive pictures 2290-2294 and folder pictures 2295-2297.
    HBITMAP drivePictures[5] = {};
    HBITMAP folderPictures[3] = {};
};

// The folder list box of the folder dialog, whose list handler the dialog
// calls for a selection change or a double click.
inline constexpr WORD kFolderListBox = 19533;
class IFolderListHandler {
public:
    virtual ~IFolderListHandler() = default;
    virtual int OnFolderListNotify(WORD code) = 0;
};

// Registers the classes with CreateModalDialog (and, with false, removes
// them again).
void RegisterFormDialogClasses(bool on = true);

}  // namespace UIProc
