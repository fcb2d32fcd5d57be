// Owner-drawn pictures of the settings pages.
//
// UIProc::CBitmapIcon draws one fixed bitmap of the UI resource module (the
// id it is made with) into its item rectangle.  UIProc::COptionImage (a
// one-entry list) draws the icon ("x") of the current item of the option
// function its control id stands for, on the window colour when that item
// is 1 (the option is there) and on the button face otherwise, and keeps
// itself 34 x 26 pixels.  Neither holds a picture between draws.
#pragma once

#include "ui/controls/icon.h"
#include "ui/controls/textarea.h"

namespace UIProc {

class CBitmapIcon : public CIcon {
public:
    CBitmapIcon(CPsDlgObj* owner, int controlId, DWORD bitmapId) : CIcon(owner, controlId), bitmap_(bitmapId) {}
    int Draw(DRAWITEMSTRUCT* item) override;
    DWORD BitmapId() const { return bitmap_; }

private:
    DWORD bitmap_;
};

class COptionImage : public CTextArea {
public:
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 26;
    COptionImage(CPsDlgObj* owner, int controlId) : CTextArea(owner, controlId) {}
    int Initialize() override;
    int ShowValue() override;
    int Draw(DRAWITEMSTRUCT* item) override;
    // The option function a control id stands for, 0 for another id.
    static DWORD OptionFunction(WORD controlId);

private:
    HINSTANCE ResourceModule();
    // 34 x 26 (SetWindowPos, no move, no z-order change) unless it is already.
    void KeepSize();
};

}  // namespace UIProc
