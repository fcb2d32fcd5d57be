/*
 * Paints pictures chosen by a fixed bitmap id or by the current state of an option. CBitmapIcon
 * leaves the work to CIcon::CopyBitmap. COptionImage maps its control id to an option function and
 * reads that function's current item on each Draw, so its list entry is only a placeholder and
 * holds no value.
 */
#include "ui/controls/imagecontrols.h"

#include "platform/window/controls.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/core/uicore.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

// Returns 1 even when there is no item or the bitmap does not load.
int CBitmapIcon::Draw(DRAWITEMSTRUCT* item) {
    if (item != nullptr) CopyBitmap(item, ResourceModule(), bitmap_);
    return 1;
}

DWORD COptionImage::OptionFunction(WORD controlId) {
    // The two option pages number their images alike: 10158-10164 and
    // 15437-15443.
    static constexpr DWORD kFunctions[7] = {534, 538, 539, 514, 540, 542, 541};
    // The range checks keep the index within 0 to 6. Ids 10161 and 15440 both give index 3,
    // function 514, so the table order must follow the control ids.
    if (controlId >= 10158 && controlId <= 10164) return kFunctions[controlId - 10158];
    if (controlId >= 15437 && controlId <= 15443) return kFunctions[controlId - 15437];
    return 0;
}

int COptionImage::Initialize() {
    // Sized before its first paint too: a window resized while it paints
    // loses that paint here.
    KeepSize();
    SetCurSel(AddString(u""));
    return 1;
}

void COptionImage::KeepSize() {
    // A client rectangle starts at (0, 0), so right and bottom are its width and height. Draw
    // calls this too, and a matching size skips the SetWindowPos there.
    RECT r{};
    if (GetClientRect(GetCtrlHwnd(), &r) && (r.right != kWidth || r.bottom != kHeight))
        SetWindowPos(GetCtrlHwnd(), nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
}

int COptionImage::ShowValue() {
    SetCurSel(0);
    return 1;
}

int COptionImage::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return 1;
    auto* xml = owner_ != nullptr && owner_->Manager() != nullptr
                    ? dynamic_cast<UICore::CUICore*>(owner_->Manager()->Core())
                    : nullptr;
    UICore::CCoreItemInfo* current = xml != nullptr ? xml->GetCurrentItem(OptionFunction(GetCtrlId())) : nullptr;
    LONG id = 0, icon = 0;
    // This return comes before the brush is made; from here on each path must reach the
    // DeleteObject at the end.
    if (current == nullptr || !current->GetAttributeInt(nullptr, u"a", &id)) return 1;
    HBRUSH background = CreateSolidBrush(GetSysColor(id == 1 ? COLOR_WINDOW : COLOR_BTNFACE));
    KeepSize();
    if (current->GetAttributeInt(nullptr, u"x", &icon) && icon > 0) {
        if (HICON picture = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(DWORD(icon)))) {
            // The icon over its background, as a draw through a flicker-free
            // brush leaves it.
            const RECT area{0, 0, kWidth, kHeight};
            FillRect(item->hDC, &area, background);
            // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size. A 16 x
            // 16 icon would leave part of the 34 x 26 area uncovered, hence the fill before it.
            DrawIconEx(item->hDC, 0, 0, picture, 0, 0, 0, background, DI_NORMAL);
            DestroyIcon(picture);
        }
    }
    DeleteObject(background);
    return 1;
}

// COptionImage derives from CTextArea, so it cannot use the CIcon method of the same name.
HINSTANCE COptionImage::ResourceModule() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    return manager != nullptr ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
}

}  // namespace UIProc
