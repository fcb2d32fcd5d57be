/*
 * Turns a control id into a picture: ImageIds looks the id up in the UI core, and the resource it
 * names is loaded from the module ResourceModule gives. CComIcon does this in Initialize and hands
 * the icon to the control, while CComBitmap repeats it on each Draw. Both steps go through the
 * owner dialog's manager, so without one neither class finds an image.
 */
#include "ui/controls/icon.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "ui/controls/uidata.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

int CIcon::SetIcon(HICON icon) {
    SendMessageW(GetCtrlHwnd(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return 1;
}

HINSTANCE CIcon::ResourceModule() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    return manager != nullptr ? reinterpret_cast<HINSTANCE>(manager->Resources().Module()) : nullptr;
}

// The outputs are written only on success, so test the result before using them. A core that is
// not a CUICore counts as having no image.
int CIcon::ImageIds(DWORD* image, DWORD* mask) {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    auto* xml = manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    if (xml == nullptr) return 0;
    UICore::CCoreBaseInfo* item = xml->FindItem(kImageFunction, DWORD(controlId_));
    LONG x = 0, cg = 0;
    if (item == nullptr || !item->GetAttributeInt(nullptr, u"x", &x)) return 0;
    *image = DWORD(x);
    *mask = item->GetAttributeInt(nullptr, u"cg", &cg) ? DWORD(cg) : 0;
    return 1;
}

CComIcon::~CComIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

// An icon that fails to load still gives 1 and leaves icon_ as it was; 0 means that no image id
// was found.
int CComIcon::Initialize() {
    DWORD image = 0, mask = 0;
    if (!ImageIds(&image, &mask)) return 0;
    HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(image));
    if (icon != nullptr) {
        SetIcon(icon);
        // The control keeps the handle it shows; the one shown before goes.
        if (icon_ != nullptr) DestroyIcon(icon_);
        icon_ = icon;
    }
    return 1;
}

int CComBitmap::Draw(DRAWITEMSTRUCT* item) {
    DWORD image = 0, mask = 0;
    if (item == nullptr || !ImageIds(&image, &mask)) return 0;
    HINSTANCE module = ResourceModule();
    if (mask != 0) {
        DrawTransparentBitmap(item, module, image, mask);
        return 1;
    }
    CopyBitmap(item, module, image);
    return 1;
}

// BitBlt does not scale: an item rectangle of (2, 3)-(34, 35) copies the bitmap's top left 32 x 32
// pixels.
void CIcon::CopyBitmap(DRAWITEMSTRUCT* item, HINSTANCE module, DWORD bitmapId) {
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId));
    if (bitmap == nullptr) return;
    HDC memory = CreateCompatibleDC(item->hDC);
    if (memory != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(item->hDC, 0, 0, item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top, memory,
               0, 0, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(bitmap);
}

}  // namespace UIProc
