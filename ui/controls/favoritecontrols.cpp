/*
 * Runs the favourites list, its texts and buttons, and the dialog that saves a favourite. The core
 * holds the items, the selected id and a change mark that says the current settings no longer
 * match a stored favourite; the controls read and write that shared state through the helpers at
 * the top. List boxes map their entry indexes to item ids in indexMap_, which drawing, selecting
 * and moving depend on. Handlers that change the core refresh the controls afterwards, and those
 * that change the set or order of favourites also call StoreFavoriteItems.
 */
#include "ui/controls/favoritecontrols.h"

#include <set>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/favoritefile.h"
#include "ui/controls/favoritestore.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

// Has the value of the Win32 action ODA_SELECT, sent when just the selection state of an entry has
// changed.
constexpr UINT kFavoriteOdaSelect = 2;
// Pixels. A label starts 40 from the left edge, which leaves a gap of 8 beside a picture 32 wide;
// an entry 36 high gives such a picture 4 to spare.
constexpr int kFavoriteEntryHeight = 36, kFavoriteIconCell = 32, kFavoriteTextLeft = 40;

// Gives 0 when there is no core. The id starts at 0 as well, in case the core does not fill it in.
DWORD CurrentFavoriteId(CPsDlgObj* owner) {
    UICore::CUICore* core = FavoritesCore(owner);
    DWORD id = 0;
    if (core != nullptr) core->GetCurrentItemId(kFavoritesFunction, &id);
    return id;
}

// Folds a null item and an item without an id into -1, so that the fill loops can drop both with
// one comparison.
LONG FavoriteItemId(const UICore::CCoreBaseInfo* item) {
    LONG id = -1;
    return item != nullptr && item->GetId(&id) ? id : -1;
}

HINSTANCE FavoriteResources(CPsDlgObj* owner) {
    CUIProcMgr* manager = owner != nullptr ? owner->Manager() : nullptr;
    return manager != nullptr ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
}

// GetDlgItemTextW counts the terminating zero in its size, hence limit + 1: a limit of 40 passes
// 41 and yields up to 40 characters. The limit must not go above 511, the room in the buffer.
// Without an owner the result is empty.
std::u16string FavoriteWindowText(CPsDlgObj* owner, WORD id, size_t limit) {
    WCHAR buffer[512] = {};
    if (owner != nullptr) GetDlgItemTextW(owner->GetHwnd(), id, buffer, int(limit + 1));
    return buffer;
}

// Uses owner without a test, so callers have to rule out null first. The delete button does so
// directly, the save button by having obtained a manager from the owner.
int AskFavorite(CPsDlgObj* owner, DWORD id, UINT style) {
    return MessageBoxByID(owner->GetHwnd(), owner->Manager(), id, kFavoriteCaption, style);
}

}  // namespace

bool FavoritesModified(CPsDlgObj* owner) {
    UICore::CUICore* core = FavoritesCore(owner);
    return core != nullptr && core->GetChangeMark() != 0;
}

void SetFavoritesModified(CPsDlgObj* owner, bool on) {
    if (UICore::CUICore* core = FavoritesCore(owner)) core->SetChangeMark(on ? 1 : 0);
}

// ---- texts -------------------------------------------------------------------------

int CFavoriteText::GetMaxLength() {
    return int(comment_ ? kFavoriteCommentChars : kFavoriteNameChars);
}

// An empty text is written too, which clears what an earlier item left in the window. With
// userOnly_ set, ids up to 999 show as blank: 999 gives an empty field, 1000 its text.
int CFavoriteText::ShowValue() {
    const DWORD id = CurrentItemId();
    UICore::CCoreItemInfo* item = BoundItem(id);
    std::u16string text;
    if (item != nullptr && (!userOnly_ || id > 999))
        text = comment_ ? FavoriteComment(owner_, item) : FavoriteDisplayText(owner_, item);
    SetDlgItemTextW(OwnerHwnd(), controlId_, text.c_str());
    return 1;
}

// ---- the show-first check box ------------------------------------------------------

int CFavoriteShowFirstCheck::Initialize() {
    // The check mark comes from ReadShowFirst and not from an item of the core.
    CheckDlgButton(OwnerHwnd(), controlId_, ReadShowFirst(owner_) ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

// Reports the page as changed and stores nothing at this point.
int CFavoriteShowFirstCheck::OnClicked() {
    NotifyPageChanged(GetParent(OwnerHwnd()), OwnerHwnd());
    return 1;
}

// ---- the favourites list -----------------------------------------------------------

int CFavoriteIconList::MeasureItem(WPARAM, LPARAM lParam) {
    if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = kFavoriteEntryHeight;
    return 1;
}

int CFavoriteIconList::Initialize() {
    // The list asked for its entries' height as the dialog made it, before
    // this object existed: the height is set here.
    Send(LB_SETITEMHEIGHT, 0, kFavoriteEntryHeight);
    // The mark has to be set before the refresh, because FillList leaves out the current-settings
    // entry while the mark is clear, and the selected item would then have no entry in the list.
    if (CurrentItemId() == kCurrentSettingsFavorite) SetFavoritesModified(owner_, true);
    return Refresh(1);
}

int CFavoriteIconList::FillList() {
    if (binding_ == nullptr) return 0;
    const bool modified = FavoritesModified(owner_);
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        const LONG id = FavoriteItemId(item);
        // The current-settings entry is listed just while the settings are modified. Skipped items
        // make list indexes differ from positions in the core, which is why indexMap_ is needed.
        if (id < 0 || !IsVisibleItem(item) || (id == LONG(kCurrentSettingsFavorite) && !modified)) continue;
        std::u16string text;
        binding_->GetItemText(item, &text);
        const int index = AddString(text);
        // A negative index is a list box error; such an item gets no mapping.
        if (index >= 0) indexMap_[index] = DWORD(id);
    }
    return 1;
}

// Searches the map backwards, from id to index, and gives -1 for an item that is not listed.
int CFavoriteIconList::EntryOf(DWORD id) const {
    for (const auto& [index, item] : indexMap_)
        if (item == id) return index;
    return -1;
}

int CFavoriteIconList::ShowValue() {
    if (binding_ == nullptr) return 0;
    ResetList();
    FillList();
    const bool modified = FavoritesModified(owner_);
    // Modified settings belong to no stored favourite, so the core is moved to the
    // current-settings item. This happens after FillList has added its entry and before
    // SelectCurrent.
    if (modified && binding_->Core() != nullptr)
        binding_->Core()->SelectItemById(kFavoritesFunction, kCurrentSettingsFavorite, 0, 0);
    SelectCurrent();
    // The comment field shows the text of the selected item, which may just have changed in the
    // core, so it is brought up to date here.
    if (modified && owner_ != nullptr)
        if (IComCtrl* comment = owner_->FindControl(kFavoriteCommentControl)) comment->ShowValue();
    return 1;
}

// Goes from list index to id to core item, and draws nothing if one of these steps fails. The
// return value tells whether a picture was drawn; a label without a picture still gives false.
bool CFavoriteIconList::DrawEntry(DRAWITEMSTRUCT* item, bool withText) {
    if (binding_ == nullptr) return false;
    auto it = indexMap_.find(int(item->itemID));
    UICore::CUICore* core = FavoritesCore(owner_);
    if (it == indexMap_.end() || core == nullptr) return false;
    const DWORD function = binding_->FunctionId();
    if (core->FindItem(function, it->second) == nullptr) return false;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // The old colours are kept and put back at the end, because the device context is lent by the
    // list box and used for other entries as well.
    const COLORREF text = SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF back = SetBkColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    bool drawn = false;
    if (withText) {
        std::u16string label;
        binding_->GetItemText(core->FindItem(function, it->second), &label);
        SIZE size{};
        GetTextExtentPoint32W(item->hDC, label.c_str(), int(label.size()), &size);
        // Centres the label vertically: in an entry 36 high, a text 16 high starts 10 below the
        // top.
        const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - size.cy) / 2;
        // ETO_OPAQUE fills the whole entry with the background colour in the same call, so no
        // separate fill is needed in this branch.
        ExtTextOutW(item->hDC, item->rcItem.left + kFavoriteTextLeft, y, ETO_CLIPPED | ETO_OPAQUE, &item->rcItem,
                    label.c_str(), UINT(label.size()), nullptr);
    } else {
        HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
    }
    // Comes after the background, which would otherwise paint over the picture. An icon number of
    // 0 or less means there is no picture.
    const LONG icon = FavoriteIcon(owner_, function, it->second);
    if (HICON picture = icon > 0 ? LoadIconW(FavoriteResources(owner_), MAKEINTRESOURCEW(DWORD(icon))) : nullptr) {
        DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, picture, 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(picture);
        drawn = true;
    }
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, back);
    return drawn;
}

int CFavoriteIconList::Draw(DRAWITEMSTRUCT* item) {
    // For an empty list box Windows sends an itemID of -1, which the cast turns negative. Changes
    // of focus alone are not drawn.
    if (item == nullptr || int(item->itemID) < 0 ||
        (item->itemAction != ODA_DRAWENTIRE && item->itemAction != kFavoriteOdaSelect))
        return 1;
    DrawEntry(item, true);
    return 1;
}

int CFavoriteIconList::OnSelChange() {
    if (binding_ == nullptr || binding_->Core() == nullptr) return 0;
    const DWORD id = GetCtrlValue();
    // Choosing the selected favourite again must not load it a second time.
    if (id == CurrentItemId()) return 1;
    // Tested ahead of the comparison with kFirstUserFavorite, so that this special id is treated
    // neither as a built-in nor as a user favourite.
    if (id == kCurrentSettingsFavorite) return CTextArea::OnSelChange();
    bool refresh = false;
    if (id < kFirstUserFavorite) {
        // A built-in favourite has no stored DEVMODE to read. The functions go back to their
        // defaults first, and the base class then handles the selection on top of them.
        RestoreDefaultFunctions(owner_);
        CTextArea::OnSelChange();
    } else {
        // A user favourite is loaded from its stored DEVMODE, and the base class handler is not
        // called, so the page change is reported here.
        if (auto devmode = ReadStoredFavorite(id, owner_)) ApplyFavoriteDevmode(owner_, devmode->data());
        NotifyPageChanged(GetParent(OwnerHwnd()), OwnerHwnd());
        refresh = true;
    }
    // Having picked a real favourite, the user has left the modified settings behind. Clearing the
    // mark makes the next fill drop the current-settings entry, so a refresh is needed on this
    // path as well.
    if (FavoritesModified(owner_)) {
        SetFavoritesModified(owner_, false);
        refresh = true;
    }
    if (refresh && owner_ != nullptr) owner_->RefreshAll(1);
    return 1;
}

void CFavoriteIconList::Move(int kind) {
    UICore::CUICore* core = FavoritesCore(owner_);
    if (binding_ == nullptr || core == nullptr) return;
    const int a = GetCurSel();
    const int count = GetCount();
    // Kind 0 moves to entry 1, just below the fixed first entry; 1 moves up, 2 moves down, and
    // other values move to the end.
    const int b = kind == 0 ? 1 : kind == 1 ? a - 1 : kind == 2 ? a + 1 : count - 1;
    std::vector<UICore::CCoreItemInfo*> items;
    core->GetItems(binding_->FunctionId(), items);
    // Translates a list entry into its position among the core's items, hidden ones included. If
    // entries 0, 1, 2 stand for positions 0, 2, 3, moving entry 2 up gives from 3, to 2 and a
    // delta of -1. An entry outside the list gives -1.
    auto position = [&](int entry) -> long {
        auto it = indexMap_.find(entry);
        if (entry < 0 || entry >= count || it == indexMap_.end()) return -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (FavoriteItemId(items[i]) == LONG(it->second)) return long(i);
        return -1;
    };
    const long from = position(a), to = position(b);
    // Position 0 and the -1 for "not found" both count as no move, so nothing is moved from or to
    // the first place.
    const long delta = from > 0 && to > 0 ? to - from : 0;
    // indexMap_[a] is reached after delta has proved that entry a is mapped, so the lookup cannot
    // insert a new element.
    if (delta == 0 || a == 0 || indexMap_[a] == kCurrentSettingsFavorite) return;
    core->MoveItem(binding_->FunctionId(), items[size_t(from)], int(delta));
    // The map still describes the old order, so the list is rebuilt before the new order is
    // stored.
    ShowValue();
    StoreFavoriteItems(owner_);
}

// ---- the icon chooser --------------------------------------------------------------

int CFavoriteUserIconList::MeasureItem(WPARAM, LPARAM lParam) {
    if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = kFavoriteIconCell;
    return 1;
}

int CFavoriteUserIconList::Initialize() {
    Send(LB_SETCOLUMNWIDTH, kFavoriteIconCell, 0);
    return Refresh(1);
}

int CFavoriteUserIconList::FillList() {
    if (binding_ == nullptr) return 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        const LONG id = FavoriteItemId(item);
        if (id < 0 || !IsVisibleItem(item)) continue;
        // The entries carry no text, since Draw paints the picture from the id kept in indexMap_.
        const int index = AddString(u"");
        if (index < 0) continue;
        Send(LB_SETITEMHEIGHT, WPARAM(index), kFavoriteIconCell);
        indexMap_[index] = DWORD(id);
    }
    return 1;
}

int CFavoriteUserIconList::ShowValue() {
    if (binding_ == nullptr) return 0;
    ResetList();
    FillList();
    const DWORD favorite = CurrentFavoriteId(owner_);
    UICore::CUICore* core = FavoritesCore(owner_);
    // For a user favourite or the current settings, the icon whose "x" attribute equals the
    // favourite's icon number is selected in the core. For other favourites the icon selection
    // stays as it was.
    if (core != nullptr && (favorite >= kFirstUserFavorite || favorite == kCurrentSettingsFavorite)) {
        const LONG icon = FavoriteIcon(owner_, kFavoritesFunction, favorite);
        for (UICore::CCoreItemInfo* item : BoundItems()) {
            LONG x = 0;
            if (item->GetAttributeInt(nullptr, u"x", &x) && x == icon) {
                core->SelectItem(binding_->FunctionId(), item, nullptr, 0, 0, 1);
                break;
            }
        }
    }
    SelectCurrent();
    return 1;
}

int CFavoriteUserIconList::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr || int(item->itemID) < 0 ||
        (item->itemAction != ODA_DRAWENTIRE && item->itemAction != kFavoriteOdaSelect))
        return 1;
    DrawEntry(item, false);
    return 1;
}

int CFavoriteUserIconList::OnSelChange() {
    // The name and comment fields are passed as controls to skip, because text typed there is not
    // in the core until the save button reads it from the windows.
    const std::set<DWORD> skip = {kSaveNameControl, kSaveCommentControl, DWORD(controlId_)};
    return OnValueChanged(1, &skip);
}

int CFavoriteUserDefList::FillList() {
    if (binding_ == nullptr) return 0;
    for (UICore::CCoreItemInfo* item : BoundItems()) {
        const LONG id = FavoriteItemId(item);
        // Leaves out ids up to 999, and with them the -1 of an item without an id.
        if (id <= 999 || !IsVisibleItem(item)) continue;
        std::u16string text;
        binding_->GetItemText(item, &text);
        const int index = AddString(text);
        if (index >= 0) indexMap_[index] = DWORD(id);
    }
    return 1;
}

// ---- buttons -----------------------------------------------------------------------

int CMoveButton::Initialize() {
    HICON picture = LoadIconW(FavoriteResources(owner_), MAKEINTRESOURCEW(DWORD(icon_)));
    if (picture == nullptr) return 0;
    // The button goes on using the icon handle after this call, so the handle is not destroyed
    // here.
    SendMessageW(GetCtrlHwnd(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
    return 1;
}

int CMoveButton::OnClicked() {
    // The button holds no link to the list; it looks the list up by control number at each click.
    // The cast gives null for a control of another class, and the click then does nothing.
    if (auto* list = owner_ != nullptr ? dynamic_cast<CFavoriteIconList*>(owner_->FindControl(kFavoriteListControl))
                                       : nullptr)
        list->Move(kind_);
    return 1;
}

int CSaveDlgButton::MapState(int) {
    // Modified settings can be saved whatever favourite they started from, so the mark is tested
    // before the id.
    if (FavoritesModified(owner_)) return 0;
    return CurrentFavoriteId(owner_) < kFirstUserFavorite ? 2 : 0;
}

int CSaveDlgButton::OnClicked() {
    INT_PTR result = 0;
    // If the dialog does not run, nothing is refreshed. Otherwise the page is refreshed without
    // looking at the result.
    if (!RunSubDialog(0, &result, 0, 0, nullptr)) return 0;
    if (owner_ != nullptr) owner_->RefreshAll(1);
    return CButton::OnClicked();
}

int CFavoriteDeleteButton::MapState(int) {
    return FavoritesModified(owner_) || CurrentFavoriteId(owner_) < kFirstUserFavorite ? 2 : 0;
}

int CFavoriteDeleteButton::OnClicked() {
    // The test for a null owner must stay on the left, as AskFavorite uses the owner unchecked.
    if (owner_ == nullptr || AskFavorite(owner_, kDeleteQuestion, MB_ICONWARNING | MB_YESNO) != IDYES) return 1;
    UICore::CUICore* core = FavoritesCore(owner_);
    if (core == nullptr) return 1;
    // The number is taken before the removal, since both the stored DEVMODE and the list item are
    // deleted by it.
    const DWORD number = CurrentFavoriteId(owner_);
    DeleteFavoriteDevmode(number, owner_);
    core->RemoveItemById(kFavoritesFunction, number, 0);
    StoreFavoriteItems(owner_);
    // The deleted favourite was the selected one, so the core is given the fallback favourite and
    // default settings before the controls are refreshed.
    core->SelectItemById(kFavoritesFunction, kFallbackFavorite, 0, 0);
    RestoreDefaultFunctions(owner_);
    SetFavoritesModified(owner_, false);
    owner_->RefreshAll(1);
    return CButton::OnClicked();
}

int CExportButton::MapState(int) {
    return FavoritesModified(owner_) || CurrentFavoriteId(owner_) < kFirstUserFavorite ? 2 : 0;
}

int CExportButton::OnClicked() {
    ExportFavorite(owner_);
    return 1;
}

int CImportButton::OnClicked() {
    ImportFavorite(owner_);
    return 1;
}

int CFavoriteSaveButton::OnClicked() {
    UICore::CUICore* core = FavoritesCore(owner_);
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (binding_ == nullptr || core == nullptr || manager == nullptr) return 1;
    const std::u16string name = FavoriteWindowText(owner_, kSaveNameControl, kFavoriteNameChars);
    DWORD number = 0;
    // User names are compared first, so that overwriting a favourite keeps its number and stays
    // possible when the maximum is reached. The limit applies to new names alone.
    if (FindUserFavoriteByName(owner_, binding_.get(), name, &number)) {
        if (AskFavorite(owner_, kSaveOverwriteQuestion, MB_YESNO) != IDYES) return 1;
    } else if (FindBuiltinFavoriteByName(owner_, binding_.get(), name, &number) || IsFavoriteNameEmpty(name)) {
        AskFavorite(owner_, kSaveBadName, MB_OK);
        return 1;
    } else if (CountUserFavorites(owner_) >= kMaxUserFavorites) {
        AskFavorite(owner_, kSaveTooMany, MB_OK);
        return 1;
    } else {
        number = NextFavoriteNumber(owner_);
    }
    // The settings first: a conversion that fails leaves the list and the
    // stored value of an overwritten favourite as they were.
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    if (!manager->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0)) return 1;
    // Stores the number as two bytes, low byte first: 1000 is 0x03E8 and becomes E8, 03. This
    // follows the conversion, which fills the same buffer.
    devmode[DriverDevmode::kFavorite] = BYTE(number);
    devmode[DriverDevmode::kFavorite + 1] = BYTE(number >> 8);
    DWORD iconItem = 0;
    core->GetCurrentItemId(kFavoriteIconsFunction, &iconItem);
    const LONG icon = FavoriteIcon(owner_, kFavoriteIconsFunction, iconItem);
    const std::u16string comment = FavoriteWindowText(owner_, kSaveCommentControl, kFavoriteCommentChars);
    if (!InsertFavoriteItem(owner_, number, name, comment, icon)) return 1;
    SetFavoritesModified(owner_, false);
    // The list is stored after the DEVMODE has been written, so a failed write does not leave a
    // stored list naming a favourite without settings.
    if (!WriteFavoriteDevmode(owner_, number, devmode.data())) return 1;
    StoreFavoriteItems(owner_);
    // Reached after a complete save; the exits above return 1 without the base class handling.
    return CButton::OnClicked();
}

}  // namespace UIProc
