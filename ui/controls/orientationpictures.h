// Pictures of the layout sub-dialogs that follow the orientation: each has
// two pictures, the second shown while the orientation (800) is the one
// control 10103 stands for, the first otherwise.  C4PageMergeBMP draws one
// of two bitmaps of the page order (15115-15118); CBindingMarginIcon shows
// one of two icon rows of the binding margin (15301, 15306), the binding
// edge (802) choosing the icon in the row.
#pragma once

#include "ui/controls/icon.h"
#include "ui/controls/imagecontrols.h"

namespace UIProc {

inline constexpr WORD kOrientationControl = 10103;

// 1 when the second picture is the one to show for the owner's settings.
int ShowsSecondPicture(CPsDlgObj* owner);

class C4PageMergeBMP : public CBitmapIcon {
public:
    C4PageMergeBMP(CPsDlgObj* owner, int controlId, DWORD first, DWORD second)
        : CBitmapIcon(owner, controlId, second), first_(WORD(first)), second_(WORD(second)), shown_(WORD(second)) {}
    int Draw(DRAWITEMSTRUCT* item) override;
    WORD Shown() const { return shown_; }

private:
    WORD first_;
    WORD second_;
    WORD shown_;
};

class CBindingMarginIcon : public CIcon {
public:
    CBindingMarginIcon(CPsDlgObj* owner, int controlId, DWORD first, DWORD second)
        : CIcon(owner, controlId), first_(WORD(first)), second_(WORD(second)) {}
    ~CBindingMarginIcon() override;
    int Initialize() override;
    // The icon id the last Initialize chose (0 before).
    WORD IconId() const { return iconId_; }

private:
    WORD first_;
    WORD second_;
    WORD iconId_ = 0;
    HICON icon_ = nullptr;
};

}  // namespace UIProc
