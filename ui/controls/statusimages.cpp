/*
 * Paints the toner, photoconductor, warning and printer pictures, and handles the buttons that
 * fetch, use or drop the printer's status. The status pictures keep no copy of the record: each
 * paint reads it again through the manager's bidirectional client, and a refresh just invalidates
 * the window. The get-information button asks the client for a new record and then refreshes the
 * dialog, so the pictures repaint from what is stored by then. The two radios prepare the manager
 * or the client for the new choice before the common radio code handles the click.
 */
#include "ui/controls/statusimages.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/printblt.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreelements.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr DWORD kAutoAcquireOff = 831;
constexpr DWORD kTonerPictures = 542;
constexpr DWORD kOneTonerPicture = 595;
constexpr DWORD kFetchFailed = 7018;
constexpr DWORD kStatusCaptionDriver = 1240;


// A missing manager counts as flags 0 and so cannot answer. Flags 0x02 pass, while 0x0A fails
// because the 0x08 port bit is also set.
bool PortCanAnswer(CUIProcMgr* manager) {
    const DWORD flags = manager != nullptr ? manager->Flags() : 0;
    return (flags & kMgrStatusUtility) != 0 && (flags & (kMgrUsbMemoryPort | kMgrFilePort | kMgrNulPort)) == 0;
}

// A null element gives the fallback just as a missing attribute does, so callers can pass a
// looked-up item without checking it.
LONG StatusAttrOr(const UICore::CCoreBaseInfo* e, const WCHAR* name, LONG fallback) {
    LONG v = 0;
    return e != nullptr && e->GetAttributeInt(nullptr, name, &v) ? v : fallback;
}

// Stretches the module's bitmap (from column sourceX on) over width x height
// at (x, y) of the item's DC.
void StretchBitmap(HDC dc, HINSTANCE module, DWORD id, int x, int y, int width, int height, int sourceX) {
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    // A width of 0 is an ordinary case, since a level of 0 gives an empty bar. The loaded bitmap
    // must still be deleted on this way out.
    if (bitmap == nullptr || width <= 0 || height <= 0) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        return;
    }
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    if (memory != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // Keeps the source column inside the bitmap, so that at least one column is left to
        // stretch. With a 50 pixel wide bitmap and sourceX 80, sx becomes 49 and the source width
        // 1.
        const int sx = std::min<int>(std::max(sourceX, 0), std::max<int>(int(info.bmWidth) - 1, 0));
        StretchBlt(dc, x, y, width, height, memory, sx, 0, std::max<int>(int(info.bmWidth) - sx, 1), int(info.bmHeight),
                   SRCCOPY);
        // The bitmap has to leave the memory DC before it is deleted, because GDI does not delete
        // a bitmap that is still selected.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(bitmap);
}

}  // namespace

// Returns 0 without touching the record when the port cannot answer or there is no client.
int ReadAvailableStatus(CPsDlgObj* owner, DDI::TonerAndPhotoStatusRecord* record) {
    CUIProcMgr* manager = OwnerManager(owner);
    if (!PortCanAnswer(manager) || manager->BidiClient() == nullptr) return 0;
    return manager->BidiClient()->ReadStoredStatus(manager, record);
}

int CStatusImage::MapState(int state) {
    // MapState serves only as the hook for repainting here; the state passes through unchanged.
    // Erasing the background matters for a bar that has become shorter.
    InvalidateRect(GetCtrlHwnd(), nullptr, TRUE);
    return state;
}

HINSTANCE CStatusImage::ResourceModule() {
    CUIProcMgr* manager = OwnerManager(owner_);
    return manager != nullptr ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
}

int CTonerImage::Draw(DRAWITEMSTRUCT* item) {
    CUIProcMgr* manager = OwnerManager(owner_);
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    if (binding_ == nullptr || core == nullptr || item == nullptr || !PortCanAnswer(manager) ||
        manager->BidiClient() == nullptr)
        return 0;
    // Item 2 is stored first, and item 1 replaces it only after a bar has been drawn, so each
    // early return below leaves 2 selected.
    binding_->SelectItemById(2, 0);
    DDI::TonerAndPhotoStatusRecord record{};
    if (!manager->BidiClient()->ReadStoredStatus(manager, &record)) {
        ShowAndEnable(SW_SHOW, FALSE);
        return 1;
    }
    // Guards the index into the levels as well as the bitmap number: control 10017 gives colour 2
    // and bitmap 2415.
    if (controlId_ < 10015 || controlId_ > 10018) return 0;
    const int colour = controlId_ - 10015;
    DWORD bitmap = DWORD(2413 + colour);
    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    // When function 542 exists and is 1, the pictures depend on 595: if that is 1, each colour
    // uses bitmap 2413, otherwise only colour 0 is drawn.
    if (std::find(ids.begin(), ids.end(), kTonerPictures) != ids.end() && GetFunctionValue(core, kTonerPictures) == 1) {
        if (GetFunctionValue(core, kOneTonerPicture) == 1)
            bitmap = 2413;
        else if (colour != 0)
            return 1;
    }
    const int32_t level = record.levels[colour];
    if (level < 0 || level > 100) {
        ShowAndEnable(SW_HIDE, FALSE);
        return 1;
    }
    ShowAndEnable(SW_SHOW, TRUE);
    const int width = item->rcItem.right - item->rcItem.left, height = item->rcItem.bottom - item->rcItem.top;
    // The whole bitmap is squeezed into the filled part. A level of 45 in a control 120 pixels
    // wide gives 54 pixels, and fractions are cut off.
    StretchBitmap(item->hDC, ResourceModule(), bitmap, item->rcItem.left, item->rcItem.top, int(level) * width / 100,
                  height, 0);
    binding_->SelectItemById(1, 0);
    RefreshControlFollowers();
    return 1;
}

int CPhotoConStatus::Draw(DRAWITEMSTRUCT* item) {
    DDI::TonerAndPhotoStatusRecord record{};
    if (item == nullptr || !ReadAvailableStatus(owner_, &record)) return 0;
    int unit = -1;
    switch (controlId_) {
    case 10021: unit = 0; break;
    case 10023: unit = 1; break;
    case 10025: unit = 2; break;
    case 10027: unit = 3; break;
    default: return 0;
    }
    // The photoconductor levels follow the four toner levels, so control 10025 reads entry 6. A
    // level out of range is drawn as empty here, whereas the toner image hides itself.
    int32_t level = record.levels[4 + unit];
    if (level < 0 || level > 100) level = 0;
    const int width = item->rcItem.right - item->rcItem.left, height = item->rcItem.bottom - item->rcItem.top;
    const int filled = int(level) * width / 100;
    StretchBitmap(item->hDC, ResourceModule(), 2417, item->rcItem.left, item->rcItem.top, filled, height, 0);
    // The second bitmap fills what the first left over. At level 25 and width 80, 2417 covers 20
    // pixels and 2432 the other 60, taken from its column 20 on.
    StretchBitmap(item->hDC, ResourceModule(), 2432, item->rcItem.left + filled, item->rcItem.top, width - filled, height,
                  filled);
    return 1;
}

int CPhotoConFrame::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return 0;
    DrawTransparentBitmap(item, ResourceModule(), 2411, 2431);
    if (controlId_ == 10020 || controlId_ == 10022 || controlId_ == 10024 || controlId_ == 10026) {
        HWND level = GetDlgItem(OwnerHwnd(), controlId_ + 1);
        // The level control has the id after its frame's. The TRUE makes it redraw, so its bar is
        // painted again after the frame.
        if (level != nullptr) SendMessageW(level, BM_SETSTYLE, 11, TRUE);
    }
    return 1;
}

int CWrnStsImage::Draw(DRAWITEMSTRUCT* item) {
    DDI::TonerAndPhotoStatusRecord record{};
    if (item == nullptr || !ReadAvailableStatus(owner_, &record)) return 0;
    // The warning is tested first and wins when the record also says available.
    if (IsWarning(record))
        DrawTransparentBitmap(item, ResourceModule(), 2420, 2428);
    else if (IsAvailable(record))
        DrawTransparentBitmap(item, ResourceModule(), 2419, 2427);
    return 1;
}

int CBlackLabel::MapState(int state) {
    // Only a shown label is tested, so a state that is already hidden or disabled is never raised.
    if (state != kStateShown) return state;
    DDI::TonerAndPhotoStatusRecord record{};
    return ReadAvailableStatus(owner_, &record) ? kStateShown : kStateDisabled;
}

int CPrinterImage::Draw(DRAWITEMSTRUCT* item) {
    CUIProcMgr* manager = OwnerManager(owner_);
    auto* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    if (xml == nullptr) return 0;
    HWND window = GetCtrlHwnd();
    if (window == nullptr || item == nullptr || item->hDC == nullptr) return 1;
    RECT client{};
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(item->hDC);
    // The picture is put together off screen and copied in one go. The minimum of 1 keeps the
    // bitmap valid for an empty client area.
    HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    if (memory == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (memory != nullptr) DeleteDC(memory);
        return 1;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HINSTANCE module = ResourceModule();
    auto draw = [&](LONG icon) {
        if (icon <= 0) return;
        HICON picture = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(DWORD(icon)), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        if (picture == nullptr) return;
        // Zero sizes without DI_DEFAULTSIZE draw the icon at its own size. It was loaded unshared,
        // so it must be destroyed afterwards.
        DrawIconEx(memory, 0, 0, picture, 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(picture);
    };
    for (DWORD function : {900u, 906u}) {
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(function, items);
        for (UICore::CCoreItemInfo* option : items) {
            const LONG id = StatusAttrOr(option, u"a", 0);
            const LONG g = StatusAttrOr(option, u"g", 0);
            // Item 399 needs no condition; another item is drawn only if its "g" names a function
            // whose value is 1.
            if (id != 399 && (g <= 0 || GetFunctionValue(xml, DWORD(g)) != 1)) continue;
            draw(StatusAttrOr(option, u"x", 0));
        }
    }
    // Drawn last so that it lies on top of the option icons.
    if (form_) draw(StatusAttrOr(xml->GetCurrentItem(201), u"K", 0));
    BitBlt(item->hDC, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return 1;
}

int COstrelExecButton::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    if (manager != nullptr && manager->StatusUtility() != nullptr)
        manager->StatusUtility()->Execute(request_, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The dialog is refreshed even when there was no utility to start.
    if (owner_ != nullptr) owner_->RefreshAll(1);
    return 1;
}

int COrderOnlineButton::MapState(int state) {
    if (state != kStateShown) return state;
    DDI::TonerAndPhotoStatusRecord record{};
    return ReadAvailableStatus(owner_, &record) ? kStateShown : kStateDisabled;
}

int CGetInformationButton::MapState(int state) {
    if (state != kStateShown) return state;
    CUIProcMgr* manager = OwnerManager(owner_);
    // A stored record is not required here, since clicking this button is the way to get one.
    if (CurrentItemOf(owner_, kAutoAcquireOff) == 1 || !PortCanAnswer(manager)) return kStateDisabled;
    return kStateShown;
}

int CGetInformationButton::StoreValue(int propagate) {
    // Stores state_ instead of a value read from the window, so OnClicked must set state_ before
    // it reports a change.
    return binding_ != nullptr ? binding_->SelectItemById(state_, propagate) : 0;
}

int CGetInformationButton::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    DDI::IBidiClient* client = manager != nullptr ? manager->BidiClient() : nullptr;
    if (client == nullptr || !client->Initialize(manager, OwnerHwnd(), 1)) return 0;
    state_ = 1;
    OnValueChanged(1);
    if (!client->RequestStatus(manager)) {
        MessageBoxByID(OwnerHwnd(), manager, kFetchFailed, kStatusCaptionDriver, MB_OK);
        // A failed request drops the old record, so the refresh below cannot show outdated levels.
        // State 2 is still reached.
        client->DiscardStoredStatus(manager);
    }
    state_ = 2;
    OnValueChanged(1);
    owner_->RefreshAll(1);
    return 1;
}

int CDispTonerRadio::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    // Compared before the base class handles the click, while the current item is still the
    // earlier choice. Clicking the selected radio again sets no flag.
    if (manager != nullptr && GetCtrlValue() != CurrentItemId())
        manager->SetFlags(manager->Flags() | kMgrAcquireOnActivate);
    return CRadio::OnClicked();
}

int CNoDispTonerRadio::OnClicked() {
    CUIProcMgr* manager = OwnerManager(owner_);
    // Only a real change of choice discards the record; a repeated click keeps it.
    if (manager != nullptr && GetCtrlValue() != CurrentItemId() && manager->BidiClient() != nullptr)
        manager->BidiClient()->DiscardStoredStatus(manager);
    return CRadio::OnClicked();
}

}  // namespace UIProc
