#include "ui/controls/nexthidemsg.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/icon.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/frameinfo.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// A child's window rectangle in its dialog's client coordinates; empty for
// a missing child.
RECT ChildRect(HWND dialog, HWND child) {
    RECT r{};
    if (child == nullptr || !GetWindowRect(child, &r)) return RECT{};
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void Move(HWND window, const RECT& r) {
    if (window != nullptr)
        MoveWindow(window, r.left, r.top, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top),
                   FALSE);
}

// The text's size in the label's font, line by line ("\r\n" separates
// lines): the widest line and the sum of the line heights. Measured on a
// screen device context with the label's font, which gives the extents the
// label's own would: that one would first make the label's drawing surface,
// at a size the layout is about to change. A label without a font of its
// own is measured on its own device context (the window's default font).
SIZE MeasureLines(HWND label, const std::u16string& text) {
    SIZE total{0, 0};
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0));
    HWND on = font != nullptr ? nullptr : label;
    HDC dc = GetDC(on);
    if (dc == nullptr) return total;
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u"\r\n", start);
        const std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        SIZE s{0, 0};
        if (GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &s)) {
            total.cx = std::max(total.cx, s.cx);
            total.cy += s.cy;
        }
        if (end == std::u16string::npos) break;
        start = end + 2;
    }
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(on, dc);
    return total;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

int CNextHideMsgDlg::InitDialog() {
    const int made = CNormalDlg::InitDialog();
    if (!made) return made;
    Layout();
    std::u16string caption;
    if (manager_ != nullptr && manager_->Resources().GetString(captionId_, &caption))
        SetWindowTextW(hwnd_, caption.c_str());
    return 1;
}

void CNextHideMsgDlg::Layout() {
    HWND icon = GetDlgItem(hwnd_, kMessageIconId), label = GetDlgItem(hwnd_, kMessageLabelId),
         check = GetDlgItem(hwnd_, kNextHideCheckId), ok = GetDlgItem(hwnd_, IDOK);
    if (label == nullptr || check == nullptr || ok == nullptr) return;
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(hwnd_, &info);
    TITLEBARINFO title{};
    title.cbSize = sizeof title;
    const LONG titleHeight = GetTitleBarInfo(hwnd_, &title) ? Height(title.rcTitleBar) : 0;
    const LONG bx = LONG(info.cxWindowBorders), by = LONG(info.cyWindowBorders);
    const LONG screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);

    RECT iconRect = ChildRect(hwnd_, icon), labelRect = ChildRect(hwnd_, label), checkRect = ChildRect(hwnd_, check),
         okRect = ChildRect(hwnd_, ok);
    // 1. The label takes the text's size, as far as the screen leaves room.
    const SIZE text = MeasureLines(label, text_);
    const LONG maxW = screenW - labelRect.left - 2 * bx - 10;
    const LONG maxH = screenH - labelRect.top - 5 - Height(checkRect) - 10 - Height(okRect) - by - titleHeight - 12;
    labelRect.right = labelRect.left + std::clamp<LONG>(text.cx, 1, std::max<LONG>(1, maxW));
    labelRect.bottom = labelRect.top + std::clamp<LONG>(text.cy, 1, std::max<LONG>(1, maxH));
    // 2. The check box below the label and the icon.
    const LONG checkHeight = Height(checkRect);
    checkRect.top = std::max(labelRect.bottom, icon != nullptr ? iconRect.bottom : labelRect.bottom) + 5;
    checkRect.bottom = checkRect.top + checkHeight;
    // 3. The dialog's width.
    const LONG width = std::max(checkRect.right, labelRect.right) + 2 * bx + 10;
    // 4. OK centred below the check box.
    const LONG okW = Width(okRect), okH = Height(okRect);
    okRect.left = (width - okW) / 2;
    okRect.right = okRect.left + okW;
    okRect.top = checkRect.bottom + 10;
    okRect.bottom = okRect.top + okH;
    // 5. The dialog's height.
    const LONG height = okRect.bottom + by + titleHeight + 12;
    // 6. Centred over the parent (the screen without one).
    RECT over{0, 0, screenW, screenH};
    if (HWND parent = GetParent(hwnd_)) GetWindowRect(parent, &over);
    const RECT dialog{over.left + (Width(over) - width) / 2, over.top + (Height(over) - height) / 2, 0, 0};
    // 7. Everything to its place.
    Move(hwnd_, RECT{dialog.left, dialog.top, dialog.left + width, dialog.top + height});
    Move(label, labelRect);
    Move(check, checkRect);
    Move(ok, okRect);
}

CMessageIcon::~CMessageIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
}

int CMessageIcon::Initialize() {
    auto* dialog = dynamic_cast<CNextHideMsgDlg*>(owner_);
    const UINT kind = dialog != nullptr ? dialog->Style() & 0x70 : 0;
    LPCWSTR name = nullptr;
    switch (kind) {
    case 0x10: name = IDI_ERROR; break;
    case 0x20: name = IDI_QUESTION; break;
    case 0x30: name = IDI_WARNING; break;
    case 0x40: name = IDI_INFORMATION; break;
    default: return 1;
    }
    MessageBeep(kind);
    if (HICON icon = LoadIconW(nullptr, name)) {
        SetIcon(icon);
        if (icon_ != nullptr) DestroyIcon(icon_);
        icon_ = icon;
    }
    return 1;
}

int CMessageLabel::Refresh(int) {
    auto* dialog = dynamic_cast<CNextHideMsgDlg*>(owner_);
    if (dialog != nullptr) SetWindowTextW(GetCtrlHwnd(), dialog->Text().c_str());
    return 1;
}

int CNextHideChk::Key(CHideMessageAUDF* out) {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    std::u16string driver, printer;
    if (manager == nullptr || !GetDriverNameForInstall(manager, &driver) || !GetPrinterName(manager, &printer))
        return 0;
    return out->BuildKeyPath(driver.c_str(), printer.c_str());
}

int CNextHideChk::ShowValue() {
    auto* dialog = dynamic_cast<CNextHideMsgDlg*>(owner_);
    CHideMessageAUDF hide;
    if (dialog == nullptr || !Key(&hide)) return 1;
    SendMessageW(GetCtrlHwnd(), BM_SETCHECK, hide.GetHide(dialog->MessageId()) ? BST_CHECKED : BST_UNCHECKED, 0);
    return 1;
}

int CNextHideChk::OnClicked() {
    auto* dialog = dynamic_cast<CNextHideMsgDlg*>(owner_);
    CHideMessageAUDF hide;
    if (dialog != nullptr && Key(&hide)) hide.SetHide(dialog->MessageId(), GetCheck() == BST_CHECKED ? 1 : 0);
    return OnValueChanged(1);
}

void InstallNextHideMessage() {
    SetNextHideMessageMaker([](CUIProcMgr* manager, int messageId, DWORD captionId, UINT style,
                               const std::u16string& text) -> CPsDlgObj* {
        return new CNextHideMsgDlg(manager, messageId, captionId, style, text);
    });
}

}  // namespace UIProc
