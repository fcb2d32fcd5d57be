// The OK and Default buttons of particular sub-dialogs: each adds one check,
// one side effect or one display rule to the common button (dlgbuttons.h).
//
//   CAboutOKButton        takes the keyboard focus when the dialog opens
//   CExtSetOKButton       selects item 0 of the favorites (1000) first
//   CSecurityOKButton     refuses a confidential password of other than 4
//                         characters while 509 is 1; sets 502 to 1 when
//                         210 and 591 say so
//   CPasswordOKButton     enabled only when the texts the printer needs
//                         are filled in
//   COptionOKButton       drops the tray annotations of the paper sources
#pragma once

#include "ui/controls/dlgbuttons.h"

namespace UIProc {

class CAboutOKButton : public COKButton {
public:
    CAboutOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {}
    int Initialize() override;
};

class CExtSetOKButton : public COKButton {
public:
    static constexpr DWORD kFavorites = 1000;
    CExtSetOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {}
    int OnClicked() override;
};

class CSecurityOKButton : public COKButton {
public:
    static constexpr WORD kPasswordEdit = 17407;
    static constexpr DWORD kPasswordOn = 509;
    static constexpr DWORD kPassword = 602;
    static constexpr DWORD kCollate = 502;
    static constexpr DWORD kLengthMessage = 7004;
    static constexpr DWORD kCaption = 2001;
    CSecurityOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {}
    int OnClicked() override;
};

class CPasswordOKButton : public COKButton {
public:
    static constexpr DWORD kUserName = 600;
    static constexpr DWORD kJobName = 601;
    static constexpr DWORD kPassword = 602;
    static constexpr DWORD kPrinterMode = 564;
    static constexpr DWORD kPasswordKind = 826;
    CPasswordOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {}
    int MapState(int state) override;
};

class COptionOKButton : public COKButton {
public:
    static constexpr DWORD kPaperSource = 201;
    COptionOKButton(CPsDlgObj* owner, int controlId) : COKButton(owner, controlId) {}
    int OnClicked() override;
};

}  // namespace UIProc
