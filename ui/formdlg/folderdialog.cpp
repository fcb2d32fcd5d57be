/*
 * Lets the user browse drives and folders through a drive combo and an indented folder list. The
 * two controls share the dialog object, which holds the browsed path and the picture handles. The
 * combo's Initialize stores the start folder there and borrows the folder list to enumerate
 * drives, so the list's own Initialize, which fills the list from the browsed path, has to run
 * after it. Choosing a drive or double-clicking a folder replaces the browsed path and rebuilds
 * the list, while a plain selection in the list writes the path to function 628. Item data packed
 * when entries are added drives the drawing, the path building and the double-click.
 */
#include "ui/formdlg/folderdialog.h"

#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/controls/factory.h"
#include "ui/formdlg/formimage.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// Capacity in UTF-16 units with the terminator, so paths are cut to 259 characters.
constexpr size_t kFolderUnits = 260;

// Gives null for a null owner as well as for a dialog of another type, so callers test the result
// before touching the shared state.
CEmbedFormFldDlg* FolderDialog(CPsDlgObj* owner) { return dynamic_cast<CEmbedFormFldDlg*>(owner); }

std::u16string ListText(HWND list, int index) {
    // The length excludes the terminator, hence the extra zeroed unit below. An index out of range
    // answers LB_ERR, which is negative and yields an empty text.
    const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n < 0) return u"";
    std::vector<WCHAR> text(size_t(n) + 1, 0);
    SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

void AddEntry(HWND list, const std::u16string& text, WORD picture, WORD level) {
    // The index the list returns is used for the item data, so picture and level stay with their
    // text wherever the list places it. A negative answer means nothing was added.
    const LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (i >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(i), LPARAM(FolderItemData(picture, level)));
}

bool IsFolder(const std::u16string& path) {
    // With an error code, a missing or unreadable path answers false instead of throwing.
    std::error_code ec;
    const auto host = zv::MapPath(path);
    return !host.empty() && std::filesystem::is_directory(host, ec);
}

// A path taken relative to a folder ("..", a sub-folder or a drive root),
// made whole: ".." and "." pieces resolved.
std::u16string Resolve(const std::u16string& base, const std::u16string& target) {
    // A target with a drive is already whole and comes back as it is, including a trailing
    // backslash; the base is ignored.
    if (target.size() >= 2 && target[1] == u':') return target;
    std::u16string joined = base;
    if (!joined.empty() && joined.back() != u'\\') joined += u'\\';
    joined += target;
    WCHAR full[kFolderUnits * 2] = {};
    // GetFullPathNameW works on the text alone: "c:\work" with ".." gives "c:\" whether or not the
    // folder exists. The caller therefore still has to test the result with IsFolder.
    return GetFullPathNameW(joined.c_str(), DWORD(std::size(full)), full, nullptr) ? std::u16string(full) : joined;
}

void ShowPath(CPsDlgObj* owner, const std::u16string& path) {
    SetDlgItemTextW(owner->GetHwnd(), kFldPathText, path.c_str());
}

// A missing manager or module gives null, which the drawing code accepts as an entry without a
// picture.
HBITMAP Picture(CPsDlgObj* owner, WORD id) {
    CUIProcMgr* manager = owner ? owner->Manager() : nullptr;
    HINSTANCE module = manager ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
    return module ? LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

}  // namespace

// The path is taken by value because it is cut, trimmed and lowercased here. For "C:\Work\Docs"
// the list becomes "c:\", "work" and "docs" at levels 0, 1 and 2, followed by the sub-folders of
// docs at level 3.
void FillFolderList(HWND list, HWND hidden, std::u16string path) {
    if (path.size() > kFolderUnits - 1) path.resize(kFolderUnits - 1);
    // Without its trailing backslash a root such as "c:\" becomes "c:", so the pattern below reads
    // "c:\*.*" and not "c:\\*.*".
    if (!path.empty() && path.back() == u'\\') path.pop_back();
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (hidden) SendMessageW(hidden, LB_RESETCONTENT, 0, 0);
    for (char16_t& c : path)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    SetWindowTextW(list, path.c_str());
    const std::u16string pattern = path + u"\\*.*";
    // The pieces: the drive root keeps its backslash.
    std::vector<std::u16string> pieces;
    size_t at = path.find(u'\\');
    // No backslash left means a bare drive, whose root is then the whole chain. Both branches push
    // a first piece, so pieces is not empty when the index of the current folder is computed.
    if (at == std::u16string::npos) {
        pieces.push_back(path + u"\\");
    } else {
        pieces.push_back(path.substr(0, at + 1));
        while (at != std::u16string::npos) {
            const size_t next = path.find(u'\\', at + 1);
            // For the last piece npos is passed on as the count, which takes the rest of the
            // string. Empty pieces, left by doubled backslashes, are dropped so that they don't
            // add a level.
            const std::u16string piece = path.substr(at + 1, next == std::u16string::npos ? next : next - at - 1);
            if (!piece.empty()) pieces.push_back(piece);
            at = next;
        }
    }
    const WORD current = WORD(pieces.size() - 1);
    for (WORD i = 0; i < pieces.size(); ++i)
        AddEntry(list, pieces[i], i == current ? kCurrentFolderPicture : kPathFolderPicture, i);
    if (hidden) {
        // LB_DIR with these flags adds only directories, written as "[name]". They go to the
        // hidden list first because the visible one needs the bare name plus picture and level.
        SendMessageW(hidden, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(pattern.c_str()));
        const LRESULT n = SendMessageW(hidden, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            const std::u16string entry = ListText(hidden, int(i));
            // Keeps only bracketed names. The test on the second character drops "[..]", and with
            // it any folder whose name starts with a dot.
            if (entry.size() < 3 || entry.front() != u'[' || entry.back() != u']' || entry[1] == u'.') continue;
            AddEntry(list, entry.substr(1, entry.size() - 2), kSubFolderPicture, WORD(current + 1));
        }
    }
    InvalidateRect(list, nullptr, TRUE);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    RECT client{};
    GetClientRect(list, &client);
    // Scrolls only when the entries don't fit. With the current folder at index 4 the list starts
    // at index 3, so its parent stays visible above it.
    if (height > 0 && count * height > client.bottom - client.top)
        SendMessageW(list, LB_SETTOPINDEX, current > 1 ? WPARAM(current - 1) : 0, 0);
    SendMessageW(list, LB_SETCURSEL, current, 0);
}

int DrawDriveOrFolderItem(const DRAWITEMSTRUCT* item, const HBITMAP drives[5], const HBITMAP folders[3]) {
    // An item id of -1 is what Windows sends for an empty list or combo; there is no entry to draw
    // then.
    if (!item || int(item->itemID) < 0) return 0;
    const DWORD data = DWORD(item->itemData);
    HBITMAP picture = nullptr;
    int indent = 0;
    if (item->CtlType == ODT_COMBOBOX) {
        // The high word holds the GetDriveTypeW answer stored by FillDrives. Fixed, network and
        // unrecognised types share drives[1].
        switch (data >> 16) {
        case DRIVE_REMOVABLE: picture = drives[0]; break;
        case DRIVE_CDROM: picture = drives[3]; break;
        case DRIVE_RAMDISK: picture = drives[4]; break;
        default: picture = drives[1]; break;
        }
    } else {
        const WORD id = WORD(data >> 16);
        // Ids 2295 to 2297 map to indexes 0 to 2, in the order the list's Initialize loads them.
        // Any other id leaves the picture null.
        if (id >= kSubFolderPicture && id <= kCurrentFolderPicture) picture = folders[id - kSubFolderPicture];
        // The low word is the level: level 2 gives an indent of 12 pixels.
        indent = 4 * int(data & 0xFFFF) + 4;
    }
    HDC dc = item->hDC;
    if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        const COLORREF text = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const COLORREF back = SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // Stays zeroed without a picture, so the label then starts 4 pixels after the indent.
        BITMAP bm{};
        if (picture) GetObjectW(picture, sizeof bm, &bm);
        const RECT& r = item->rcItem;
        // Centres the picture: an entry from 20 to 36 with a bitmap 12 high gives y = 22.
        const int y = (r.top + r.bottom - bm.bmHeight) / 2;
        WCHAR label[kFolderUnits] = {};
        if (item->CtlType == ODT_COMBOBOX)
            SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(label));
        else
            SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(label));
        UINT length = 0;
        while (label[length]) ++length;
        // ETO_OPAQUE fills the whole entry with the background colour, so the text has to be drawn
        // before the picture or the fill would cover it.
        ExtTextOutW(dc, r.left + indent + bm.bmWidth + 4, y, ETO_OPAQUE, &r, label, length, nullptr);
        if (picture) DrawKeyedBitmap(dc, r.left + indent, y, picture);
        // The device context belongs to the control, so its colours are put back.
        SetTextColor(dc, text);
        SetBkColor(dc, back);
    }
    // The focus: a frame of inverted pixels around the entry.
    if ((item->itemAction & ODA_FOCUS) || (item->itemState & ODS_FOCUS)) {
        // Inverting is its own undo. When the focus leaves, the same frame is drawn again over the
        // old one and removes it; after a full redraw the fill above has erased it, so it is drawn
        // anew.
        const RECT& r = item->rcItem;
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (w > 0 && h > 0) {
            PatBlt(dc, r.left, r.top, w, 1, DSTINVERT);
            // The size tests and the shortened sides keep each pixel of the frame from being
            // inverted twice, which would make it vanish at the corners or in an entry one pixel
            // wide or high.
            if (h > 1) PatBlt(dc, r.left, r.bottom - 1, w, 1, DSTINVERT);
            if (h > 2) {
                PatBlt(dc, r.left, r.top + 1, 1, h - 2, DSTINVERT);
                if (w > 1) PatBlt(dc, r.right - 1, r.top + 1, 1, h - 2, DSTINVERT);
            }
        }
    }
    return 1;
}

int CEmbedFormFldDriveCombo::Initialize() {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    UICore::IUICore* core = dialog ? dialog->Core() : nullptr;
    DWORD item = 0;
    // Without a current item for the function there is nothing to choose a folder for, and neither
    // the path nor the pictures are set.
    if (!core || !core->GetCurrentItemId(kFunctionFolderChoice, &item)) return 0;
    std::u16string start;
    core->GetCurrentItemYString(kFunctionFolderChoice, &start, 0);
    if (start.size() > kFolderUnits - 1) start.resize(kFolderUnits - 1);
    dialog->browsed = start;
    // Stays -1, so no drive is selected, unless the start folder exists and begins with a drive:
    // "D:\Jobs" gives 3.
    int drive = -1;
    if (IsFolder(start) && start.size() >= 2 && start[1] == u':') {
        char16_t c = start[0];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        drive = c - u'a';
    }
    ShowPath(dialog, start);
    for (int i = 0; i < 5; ++i) dialog->drivePictures[i] = Picture(dialog, WORD(kFirstDrivePicture + i));
    FillDrives(GetCtrlHwnd(), GetDlgItem(dialog->GetHwnd(), kFolderListBox), drive);
    return 1;
}

void CEmbedFormFldDriveCombo::FillDrives(HWND combo, HWND list, int current) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Drives are listed as "[-c-]", which is why the letter is taken from index 2 below. The
    // entries remain in the list until its next reset.
    SendMessageW(list, LB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(u"*"));
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    std::vector<char16_t> letters;
    for (LRESULT i = 0; i < n; ++i) {
        std::u16string entry = ListText(list, int(i));
        for (char16_t& c : entry)
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (entry.size() >= 3) letters.push_back(entry[2]);
    }
    for (char16_t letter : letters) {
        const std::u16string root = std::u16string(1, letter) + u":\\";
        const UINT type = GetDriveTypeW(root.c_str());
        // OnSelChange rebuilds the root from the first two characters of this text, so it has to
        // begin with the letter and the colon.
        const std::u16string text = std::u16string(1, letter) + u":  ";
        const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (i < 0) continue;
        // A fixed drive (type 3) with letter c is stored as 0x00030002.
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(DriveItemData(type, letter)));
        if (letter - u'a' == current) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
    }
}

int CEmbedFormFldDriveCombo::MeasureItem(WPARAM, LPARAM lParam) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!mi) return 0;
    HWND combo = GetCtrlHwnd();
    HDC dc = GetDC(combo);
    if (!dc) return 0;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null when the control uses the system font; the default GUI font is
    // measured instead.
    if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm)) mi->itemHeight = UINT(tm.tmHeight);
    // The font has to be deselected before the device context is released.
    if (old) SelectObject(dc, old);
    ReleaseDC(combo, dc);
    return 1;
}

int CEmbedFormFldDriveCombo::OnSelChange() {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    if (!dialog) return 0;
    const int index = GetCurSel();
    if (index < 0) return 0;
    std::u16string text = GetLBText(index);
    if (text.size() < 2) return 0;
    // There is one current folder per dialog, not per drive: a drive chosen
    // shows its root.
    const std::u16string root = text.substr(0, 2) + u"\\";
    // A drive that can't be read, such as one without a medium, leaves the list and the browsed
    // path as they were.
    if (!IsFolder(root)) return 0;
    dialog->browsed = root;
    HWND list = GetDlgItem(dialog->GetHwnd(), kFolderListBox);
    if (!list) return 1;
    FillFolderList(list, GetDlgItem(dialog->GetHwnd(), kFldHiddenList), root);
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    // Only the displayed path changes here; function 628 gets its text when an entry of the folder
    // list is selected.
    ShowPath(dialog, root);
    return 1;
}

int CEmbedFormFldDriveCombo::Draw(DRAWITEMSTRUCT* item) {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    return dialog ? DrawDriveOrFolderItem(item, dialog->drivePictures, dialog->folderPictures) : 0;
}

int CEmbedFormFldDriveTextArea::Initialize() {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    if (!dialog) return 0;
    for (int i = 0; i < 3; ++i) dialog->folderPictures[i] = Picture(dialog, WORD(kSubFolderPicture + i));
    FillFolderList(GetCtrlHwnd(), GetDlgItem(dialog->GetHwnd(), kFldHiddenList), dialog->browsed);
    return 1;
}

int CEmbedFormFldDriveTextArea::Draw(DRAWITEMSTRUCT* item) {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    return dialog ? DrawDriveOrFolderItem(item, dialog->drivePictures, dialog->folderPictures) : 0;
}

// Walks from the selection up to the root and puts each folder of the chain in front. With "c:\",
// "work", "docs" as the chain and sub-folders "a" and "b", selecting "b" gives "c:\work\docs\b".
int CEmbedFormFldDriveTextArea::GetSelectedPath(std::u16string* out) {
    HWND list = GetCtrlHwnd();
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (selected < 0 || !out) return 0;
    std::u16string path;
    for (LRESULT i = selected; i >= 0; --i) {
        const WORD picture = WORD(DWORD(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0)) >> 16);
        // Sub-folders above the selected one are its siblings, not its parents, and are skipped.
        if (i != selected && picture != kPathFolderPicture && picture != kCurrentFolderPicture) continue;
        std::u16string text = ListText(list, int(i));
        if (text.empty() || text.back() != u'\\') text += u'\\';
        path = text + path;
    }
    if (!path.empty()) path.pop_back();
    // Dropping the last backslash turns a root into "c:", which Windows reads as the current
    // folder of that drive, so it is restored.
    if (path.size() == 2 && path[1] == u':') path += u'\\';
    *out = path;
    return 1;
}

int CEmbedFormFldDriveTextArea::OnFolderListNotify(WORD code) {
    CEmbedFormFldDlg* dialog = FolderDialog(owner_);
    UICore::IUICore* core = dialog ? dialog->Core() : nullptr;
    if (!core) return 0;
    HWND list = GetCtrlHwnd();
    if (code == LBN_SELCHANGE) {
        DWORD item = 0;
        // A selection is stored only while the function has a current item.
        if (!core->GetCurrentItemId(kFunctionFolderChoice, &item)) return 0;
        std::u16string path;
        if (GetSelectedPath(&path)) {
            core->SetCurrentItemText(kFunctionFolderChoice, path.c_str());
            ShowPath(dialog, path);
        }
    } else if (code == LBN_DBLCLK) {
        const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (selected < 0) return 1;
        const WORD picture = WORD(DWORD(SendMessageW(list, LB_GETITEMDATA, WPARAM(selected), 0)) >> 16);
        // The current folder is already the one listed.
        if (picture == kCurrentFolderPicture) return 1;
        std::u16string target;
        // The root at index 0 takes the other branch: its text "c:\" is already a whole path,
        // which Resolve returns unchanged.
        if (picture == kPathFolderPicture && selected > 0) {
            // The current path up to and including the entry's folder.
            for (LRESULT i = 0; i <= selected; ++i) {
                std::u16string text = ListText(list, int(i));
                if (text.empty() || text.back() != u'\\') text += u'\\';
                target += text;
            }
        } else {
            // A sub-folder's bare name, which Resolve joins to the browsed path.
            target = ListText(list, int(selected));
        }
        const std::u16string full = Resolve(dialog->browsed, target);
        // A folder removed since the list was filled leaves the list and the browsed path
        // unchanged.
        if (!IsFolder(full)) return 1;
        dialog->browsed = full;
        FillFolderList(list, GetDlgItem(dialog->GetHwnd(), kFldHiddenList), full);
    }
    return 1;
}

int CEmbedFormFldOKButton::OnClicked() {
    // The pictures go first, while the dialog object is still at hand; the base class then handles
    // the click whatever the owner's type.
    if (CEmbedFormFldDlg* dialog = FolderDialog(owner_)) dialog->DeletePictures();
    return COKButton::OnClicked();
}

int CEmbedFormFldCancelButton::OnClicked() {
    if (CEmbedFormFldDlg* dialog = FolderDialog(owner_)) dialog->DeletePictures();
    return CCancelButton::OnClicked();
}

void RegisterFolderDialogControls(bool on) {
    // With on false, a null creator is registered under the same four ids.
    auto reg = [on](WORD id, EmbedFormCreator make) { RegisterEmbedFormCreator(id, on ? make : nullptr); };
    reg(kFldDriveCombo, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormFldDriveCombo(o, id); });
    reg(kFolderListBox, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormFldDriveTextArea(o, id); });
    reg(kFldOkButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormFldOKButton(o, id); });
    reg(kFldCancelButton, [](CPsDlgObj* o, WORD id) -> CComCtrl* { return new CEmbedFormFldCancelButton(o, id); });
}

}  // namespace UIProc
