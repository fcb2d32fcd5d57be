// The notice the user can hide for good (dialog template 1243): a message
// box of the driver's own with the system icon of its style (18000), the
// text (18001), a check box that hides the notice from now on (18002) and
// OK (1).  The dialog grows with its text: the label takes the text's size,
// the check box and OK move below it and the dialog is sized around them
// and centred over its parent.  The hide flag is the per-user flag of
// CHideMessageAUDF for the printer; the check box writes it when clicked.
//
// A text larger than the screen is given a label no larger than the screen
// leaves room for (the static control then wraps and clips it); every
// rectangle keeps a width and height of at least one pixel.
#pragma once

#include <string>

#include "ui/controls/checkbox.h"
#include "ui/controls/icon.h"
#include "ui/controls/label.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/modaldlg.h"

namespace UIProc {

class CHideMessageAUDF;

inline constexpr WORD kMessageIconId = 18000;
inline constexpr WORD kMessageLabelId = 18001;
inline constexpr WORD kNextHideCheckId = 18002;

class CNextHideMsgDlg : public CNormalDlg {
public:
    CNextHideMsgDlg(CUIProcMgr* manager, int messageId, DWORD captionId, UINT style, std::u16string text)
        : CNormalDlg(manager, kNextHideMessageDialog, -1),
          messageId_(messageId),
          captionId_(captionId),
          style_(style),
          text_(std::move(text)) {}
    ~CNextHideMsgDlg() override = default;
    // The controls, the layout, the caption.
    int InitDialog() override;

    int MessageId() const { return messageId_; }
    DWORD CaptionId() const { return captionId_; }
    UINT Style() const { return style_; }
    const std::u16string& Text() const { return text_; }

private:
    void Layout();

    int messageId_;
    DWORD captionId_;
    UINT style_;
    std::u16string text_;
};

class CMessageIcon : public CIcon {
public:
    CMessageIcon(CPsDlgObj* owner, int controlId) : CIcon(owner, controlId) {}
    ~CMessageIcon() override;
    int Initialize() override;

private:
    HICON icon_ = nullptr;
};

class CMessageLabel : public CStatic {
public:
    CMessageLabel(CPsDlgObj* owner, int controlId) : CStatic(owner, controlId) {}
    // The text is shown as soon as the dialog opens.
    int Initialize() override { return Refresh(1); }
    int Refresh(int flag) override;
};

class CNextHideChk : public CCheckBox {
public:
    CNextHideChk(CPsDlgObj* owner, int controlId) : CCheckBox(owner, controlId) {}
    int ShowValue() override;
    int OnClicked() override;
    // The value lives in the settings store, not in the UI core.
    int StoreValue(int) override { return 1; }

private:
    // The hide flags of the manager's printer and driver: 0 without one of
    // the names.
    int Key(CHideMessageAUDF* out);
};

// Makes ShowNextHideMessage run this dialog.
void InstallNextHideMessage();

}  // namespace UIProc
