/*
 * Lets the user name a new form and choose its folder, keeping both in the UI core. The controls
 * do not call each other: the text controls show what the functions hold, the browse button writes
 * folder and name from a save-as dialog, and the OK button reads them back. Only the OK button
 * checks for an existing form and sets the file name, after its questions are answered. The path,
 * filter and file dialog helpers are free functions that work for whichever dialog is passed as
 * owner.
 */
#include "ui/formdlg/formcreate.h"

#include <memory>
#include <vector>

#include "platform/base/memory.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/factory.h"
#include "ui/core/uicore.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/forms/residentlist.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

CUIProcMgr* ManagerOfOwner(CPsDlgObj* owner) { return owner ? owner->Manager() : nullptr; }

std::u16string Text(CPsDlgObj* owner, DWORD fid) {
    std::u16string text;
    if (CUIProcMgr* m = ManagerOfOwner(owner)) GetFunctionString(m, fid, &text);
    return text;
}

// Only the ASCII letters are folded, 'A' (65) to 'a' (97) by adding 32. Accented and other letters
// must match exactly.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The owner is used unchecked, so callers must have a valid one; those here have already got a
// manager from it. Returns the button pressed, which matters when buttons is MB_YESNO.
int Warn(CPsDlgObj* owner, DWORD message, UINT buttons = MB_OK) {
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), message, kFormMessageCaption, MB_ICONWARNING | buttons);
}

}  // namespace

// The four parts joined give the path back. "C:\Forms\Report.v2.zfp" splits into "C:", "\Forms\",
// "Report.v2" and ".zfp", since only the last dot starts the extension.
PathParts SplitPath(const std::u16string& path) {
    PathParts p;
    size_t at = 0;
    if (path.size() >= 2 && path[1] == u':') {
        p.drive = path.substr(0, 2);
        at = 2;
    }
    const size_t slash = path.find_last_of(u"\\/");
    size_t nameAt = at;
    // A slash counts only behind the drive part. Without one the folder stays empty: "C:a.zfp"
    // gives drive "C:" and name "a".
    if (slash != std::u16string::npos && slash >= at) {
        p.folder = path.substr(at, slash + 1 - at);
        nameAt = slash + 1;
    }
    const std::u16string file = path.substr(nameAt);
    // Searched in the file part alone, so the dot in "C:\v1.2\a" is not taken for the start of an
    // extension.
    const size_t dot = file.find_last_of(u'.');
    p.name = dot == std::u16string::npos ? file : file.substr(0, dot);
    p.extension = dot == std::u16string::npos ? u"" : file.substr(dot);
    return p;
}

// The Windows file dialogs expect NUL-separated pairs closed by two NULs: "Forms%*.zfp" becomes
// "Forms", NUL, "*.zfp", NUL, NUL. The result holds inner NULs, so copying it through c_str()
// would cut it after the first part.
std::u16string FileDialogFilter(const std::u16string& text) {
    std::u16string filter = text;
    for (char16_t& c : filter)
        if (c == u'%') c = 0;
    filter.push_back(0);
    filter.push_back(0);
    return filter;
}

// The buffer goes both ways: it brings in a NUL-ended proposal and takes the chosen path, and its
// size is the limit given to Windows. FALSE covers a cancel, a failed dialog, a missing manager
// and an empty buffer.
BOOL ShowFormFileDialog(CPsDlgObj* owner, std::vector<WCHAR>& file, DWORD flags, bool save) {
    CUIProcMgr* manager = ManagerOfOwner(owner);
    if (!manager || file.empty()) return FALSE;
    std::u16string filterText, title;
    manager->Resources().GetString(kFormFileFilter, &filterText);
    manager->Resources().GetString(kFormFileDialogTitle, &title);
    // The structure below stores bare pointers, so filter, folder and title are locals that live
    // until the dialog returns.
    const std::u16string filter = FileDialogFilter(filterText);
    const std::u16string folder = Text(owner, kFunctionFormFolder);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner->GetHwnd();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = flags;
    // Windows adds this when the user types a name without an extension.
    ofn.lpstrDefExt = u"zfp";
    return save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
}

// The function's string is written after the base class has shown its value, so it is the text
// that remains.
int CEmbedFormCreFolderText::ShowValue() {
    CText::ShowValue();
    SetDlgItemTextW(OwnerHwnd(), controlId_, Text(owner_, kFunctionFormFolder).c_str());
    return 1;
}

int CEmbedFormCreNameText::Initialize() {
    maxLength_ = kMaxFormNameEdit;
    // These are the characters Windows does not allow in file names; the form name becomes one
    // once ".zfp" is added.
    for (char16_t c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) AddExcludedChar(c);
    return CText::Initialize();
}

int CEmbedFormCreNameText::ShowValue() {
    CText::ShowValue();
    SetDlgItemTextW(OwnerHwnd(), controlId_, Text(owner_, kFunctionFormName).c_str());
    return 1;
}

int CEmbedFormCreDescriptText::Initialize() {
    maxLength_ = kMaxCreateDescription;
    SetDlgItemTextW(OwnerHwnd(), controlId_, u"");
    return CText::Initialize();
}

int CEmbedFormCreDescriptText::ShowValue() {
    CText::ShowValue();
    SetDlgItemTextW(OwnerHwnd(), controlId_, Text(owner_, kFunctionFormDescription).c_str());
    return 1;
}

int CEmbedFormCreBrowseButton::OnClicked() {
    CUIProcMgr* manager = ManagerOfOwner(owner_);
    if (!manager) return 0;
    const std::u16string name = Text(owner_, kFunctionFormName);
    // Starts as all NULs. The proposal is cut to 259 characters, so the last unit stays NUL and
    // the text is always ended.
    std::vector<WCHAR> file(kFormPathUnits, 0);
    if (!name.empty()) {
        std::u16string proposal = name + u".zfp";
        if (proposal.size() > kFormPathUnits - 1) proposal.resize(kFormPathUnits - 1);
        std::copy(proposal.begin(), proposal.end(), file.begin());
    }
    // A cancel changes nothing. The flags ask for no overwrite prompt; that question comes from
    // the OK button.
    if (!ShowFormFileDialog(owner_, file, OFN_EXPLORER | OFN_HIDEREADONLY, true)) return 1;
    const PathParts parts = SplitPath(file.data());
    // Checked before either function is written, so a refused name leaves folder and name as they
    // were. The extension does not count: 24 characters pass, 25 are refused.
    if (parts.name.size() > size_t(kMaxFormNameEdit)) {
        Warn(owner_, kFormNameTooLong);
        return 1;
    }
    // The folder keeps its trailing backslash, as in "C:\Forms\".
    std::u16string chosen = parts.drive + parts.folder;
    if (chosen.size() > kFormPathUnits) chosen.resize(kFormPathUnits);
    SetFunctionString(manager, kFunctionFormFolder, chosen.c_str());
    SetFunctionString(manager, kFunctionFormName, parts.name.c_str());
    return CButton::OnClicked();
}

bool FormNameExists(CPsDlgObj* dialog) {
    CUIProcMgr* manager = ManagerOfOwner(dialog);
    auto* core = manager ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    if (!core) return false;
    // The function is taken from the name edit's binding in the page data, not from the constant,
    // so the check follows whatever that edit is bound to.
    const ControlBinding binding = manager->PageData().GetControlData(kCreNameText);
    UICore::CCoreItemInfo* item = binding.functionId ? core->FindItem(binding.functionId, 0) : nullptr;
    std::u16string name;
    if (!item || !item->GetYString(&name) || name.empty()) return false;
    WCHAR folder[kFormPathUnits] = {};
    const std::u16string text = Text(dialog, kFunctionFormFolder);
    // The buffer is zeroed and at most 259 characters are copied, which keeps it NUL-ended.
    std::copy_n(text.begin(), std::min(text.size(), kFormPathUnits - 1), folder);
    Forms::FormFileEntry* entries = nullptr;
    DWORD count = 0;
    if (!Forms::BuildResidentFormList(folder, &entries, &count, core, 0, false)) return false;
    bool found = false;
    for (DWORD i = 0; i < count && !found; ++i)
        found = name == EntryName(entries[i]) || EqualNoCase(EntryFileName(entries[i]), name + u".zfp");
    // The list is global memory that the caller owns; it may be freed here because found no longer
    // refers to it.
    if (entries) GlobalFree(entries);
    return found;
}

int CEmbedFormCreOKButton::OnClicked() {
    CUIProcMgr* manager = ManagerOfOwner(owner_);
    UICore::IUICore* core = manager ? manager->Core() : nullptr;
    if (!core) return 0;
    DWORD id = 0;
    std::u16string name;
    // No current item, no string and an empty string all lead to the same message, and the return
    // skips the base class's OK handling.
    if (!core->GetCurrentItemId(kFunctionFormName, &id) || !GetFunctionString(manager, kFunctionFormName, &name) ||
        name.empty()) {
        Warn(owner_, kFormNameMissing);
        return 1;
    }
    // The folder is listed first and the question appears only on a match. An answer other than
    // Yes returns before the core is changed.
    if (FormNameExists(owner_) && Warn(owner_, kFormOverwrite, MB_YESNO) != IDYES) return 1;
    std::u16string file = name + u".zfp";
    // A name of the edit's full 24 characters makes 28 with ".zfp" and stays whole; the cut
    // reaches only longer names.
    if (file.size() > 29) file.resize(29);
    const std::u16string folder = Text(owner_, kFunctionFormFolder);
    core->SetCurrentItemText(kFunctionFormName, name.c_str());
    core->SetCurrentItemText(kFunctionFormFileName, file.c_str());
    core->SetCurrentItemText(kFunctionFormFolder, folder.c_str());
    // Function 244 is given the value it already has, so the point is the set through the manager
    // and not a new value.
    if (GetFunctionValue(core, 547) == 2) SetFunctionValue(manager, 244, GetFunctionValue(core, 244), 1);
    return COKButton::OnClicked();
}

void RegisterFormCreateControls(bool on) {
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kCreFolderText, [](CPsDlgObj* o, WORD id) -> CComCtrl* {
        // Held by a smart pointer so that the control is freed if setting up the folder items
        // throws; release() then hands it to the caller.
        std::unique_ptr<CEmbedFormCreFolderText> text(new CEmbedFormCreFolderText(o, id));
        InitFormFolderItems(o);
        return text.release();
    });
    reg(kCreNameText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormCreNameText(o, id); });
    reg(kCreDescriptText, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormCreDescriptText(o, id); });
    reg(kCreBrowseButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormCreBrowseButton(o, id); });
    reg(kCreOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormCreOKButton(o, id); });
}

}  // namespace UIProc
