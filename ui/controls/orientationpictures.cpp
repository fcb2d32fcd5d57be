/*
 * Picks one of two pictures by comparing the owner's current orientation with the value bound to a
 * control, then draws a bitmap or sets an icon.
 */
#include "ui/controls/orientationpictures.h"

#include "ui/controls/dlgbuttons.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

int ShowsSecondPicture(CPsDlgObj* owner) {
    // Without an owner both values are 0, so they match and the second picture is chosen.
    const DWORD orientation = owner != nullptr ? CurrentItemOf(owner, 800) : 0;
    const DWORD bound = owner != nullptr ? GetControlItemValue(owner->Manager(), kOrientationControl) : 0;
    return orientation == bound ? 1 : 0;
}

int C4PageMergeBMP::Draw(DRAWITEMSTRUCT* item) {
    shown_ = ShowsSecondPicture(owner_) ? second_ : first_;
    if (item != nullptr) CopyBitmap(item, ResourceModule(), shown_);
    return 1;
}

CBindingMarginIcon::~CBindingMarginIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int CBindingMarginIcon::Initialize() {
    const WORD base = ShowsSecondPicture(owner_) ? second_ : first_;
    // The row's first id plus the edge value: 15301 with edge 2 gives 15303.
    iconId_ = WORD(base + WORD(owner_ != nullptr ? CurrentItemOf(owner_, 802) : 0));
    HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(iconId_));
    if (icon != nullptr) {
        SetIcon(icon);
        if (icon_ != nullptr) DestroyIcon(icon_);
        icon_ = icon;
    }
    return 1;
}

}  // namespace UIProc
