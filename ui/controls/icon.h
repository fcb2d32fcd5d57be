// UIProc::CIcon and its image controls: UIProc::CComIcon shows the icon and
// UIProc::CComBitmap draws the bitmap (through its mask when it has one)
// that the UI core's image function names for the control id.  The images
// are resources of the dialog's UI resource module.  Whatever a draw loads
// or makes is released before the draw returns.
#pragma once

#include "platform/gdi/icon.h"
#include "ui/controls/ctrlbase.h"

namespace UIProc {

// The UI core's image function: items keyed by control id, "x" the image,
// "cg" the mask.
inline constexpr DWORD kImageFunction = 998;

class CIcon : public CComCtrl, public IIcon {
public:
    CIcon(CPsDlgObj* owner, int controlId) : CComCtrl(owner, controlId) {}
    int GetCtrlType() override { return kCtrlIcon; }
    int Draw(DRAWITEMSTRUCT*) override { return 1; }
    int SetIcon(HICON icon);

protected:
    // The image ids of the control's item of the image function: 1 when the
    // item and its "x" exist (mask 0 without "cg").
    int ImageIds(DWORD* image, DWORD* mask);
    HINSTANCE ResourceModule();
    // Copies the module's bitmap to the item rectangle at (0, 0), in the
    // rectangle's size; nothing when it does not load.
    void CopyBitmap(DRAWITEMSTRUCT* item, HINSTANCE module, DWORD bitmapId);
};

class CComIcon : public CIcon {
public:
    CComIcon(CPsDlgObj* owner, int controlId) : CIcon(owner, controlId) {}
    ~CComIcon() override;
    int Initialize() override;

private:
    HICON icon_ = nullptr;
};

class CComBitmap : public CIcon {
public:
    CComBitmap(CPsDlgObj* owner, int controlId) : CIcon(owner, controlId) {}
    int Draw(DRAWITEMSTRUCT* item) override;
};

}  // namespace UIProc
