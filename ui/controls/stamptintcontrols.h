// The controls the stamp and tint dialogs share, and the tint dialog's own:
// the sliders and the angle edit that redraw the preview, the mark-name
// combo and edit, the delete button, the text label and text edits, the
// security-string add button, the font combo, the change-top check box and
// the camouflage icon.  Each base class serves both families; its stamp and
// tint classes hand it the family's constants (stampfamily.h).
#pragma once

#include <string>

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/icon.h"
#include "ui/controls/label.h"
#include "ui/controls/numerictext.h"
#include "ui/controls/slider.h"
#include "ui/controls/stampdialogs.h"
#include "ui/controls/stampfamily.h"
#include "ui/controls/text.h"

namespace UIProc {

class CStampTintSlider : public CSlider {
public:
    CStampTintSlider(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CSlider(owner, controlId), family_(family) {}
    int StoreValue(int propagate) override;
    int OnScroll() override;

private:
    const StampTintFamily& family_;
};
class CStampSlider : public CStampTintSlider {
public:
    CStampSlider(CPsDlgObj* owner, int controlId) : CStampTintSlider(owner, controlId, kStampFamily) {}
};
class CTintSlider : public CStampTintSlider {
public:
    CTintSlider(CPsDlgObj* owner, int controlId) : CStampTintSlider(owner, controlId, kTintFamily) {}
};

// The registered marks by name; hidden in add mode.
class CStampTintMarkNameCombo : public CCombo {
public:
    using CCombo::CCombo;
    int GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) override;
    int MapState(int state) override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};
using CMarkNameCombo = CStampTintMarkNameCombo;
using CTintNameCombo = CStampTintMarkNameCombo;

// The new mark's name (add mode only), at most 31 characters.
class CStampTintMarkNameText : public CText {
public:
    static constexpr int kLongest = 31;
    CStampTintMarkNameText(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CText(owner, controlId, 0), family_(family) {}
    int Initialize() override;
    int GetMaxLength() override;
    int MapState(int state) override;

private:
    const StampTintFamily& family_;
};
class CMarkNameText : public CStampTintMarkNameText {
public:
    CMarkNameText(CPsDlgObj* owner, int controlId) : CStampTintMarkNameText(owner, controlId, kStampFamily) {}
};
class CTintNameText : public CStampTintMarkNameText {
public:
    CTintNameText(CPsDlgObj* owner, int controlId) : CStampTintMarkNameText(owner, controlId, kTintFamily) {}
};

class CStampTintDeleteButton : public CButton {
public:
    CStampTintDeleteButton(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CButton(owner, controlId), family_(family) {}
    int MapState(int state) override;
    int OnClicked() override;

private:
    const StampTintFamily& family_;
};
class CDeleteButtonStamp : public CStampTintDeleteButton {
public:
    CDeleteButtonStamp(CPsDlgObj* owner, int controlId) : CStampTintDeleteButton(owner, controlId, kStampFamily) {}
};
class CDeleteButtonTint : public CStampTintDeleteButton {
public:
    CDeleteButtonTint(CPsDlgObj* owner, int controlId) : CStampTintDeleteButton(owner, controlId, kTintFamily) {}
};

class CStampTintTextStatic : public CLabel {
public:
    CStampTintTextStatic(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CLabel(owner, controlId), family_(family) {}
    int MapState(int state) override;

private:
    const StampTintFamily& family_;
};
class CTextStaticStamp : public CStampTintTextStatic {
public:
    CTextStaticStamp(CPsDlgObj* owner, int controlId) : CStampTintTextStatic(owner, controlId, kStampFamily) {}
};
class CTextStaticTint : public CStampTintTextStatic {
public:
    CTextStaticTint(CPsDlgObj* owner, int controlId) : CStampTintTextStatic(owner, controlId, kTintFamily) {}
};

// The mark's text, at most 63 characters; a new mark starts with the
// default text.
class CStampTintTextText : public CText {
public:
    static constexpr int kLongest = 63;
    CStampTintTextText(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CText(owner, controlId, 0), family_(family) {}
    int Initialize() override;
    int GetMaxLength() override;
    int MapState(int state) override;

protected:
    // Refreshes the preview and the controls that follow the text.
    void RefreshFollowers(std::initializer_list<WORD> ids);
    const StampTintFamily& family_;
};

// The tint text: three lines at the bottom placement (227 = 2).
class CTextTextTint : public CStampTintTextText {
public:
    CTextTextTint(CPsDlgObj* owner, int controlId) : CStampTintTextText(owner, controlId, kTintFamily) {}
    int GetMaxLines() override;
    int ShowValue() override;
    int OnChange() override;
};

// Opens the security-string dialog for the family's text control.
class CSecurityStrAddButton : public CButton, public ITextFocusFlag {
public:
    CSecurityStrAddButton(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CButton(owner, controlId), family_(family) {}
    int OnClicked() override;
    void SetTextFocusFlag(int flag) override { focusFlag_ = flag; }
    int TextFocusFlag() const override { return focusFlag_; }

protected:
    const StampTintFamily& family_;
    int focusFlag_ = 0;
};
class CSecurityStrAddButtonTint : public CSecurityStrAddButton {
public:
    CSecurityStrAddButtonTint(CPsDlgObj* owner, int controlId)
        : CSecurityStrAddButton(owner, controlId, kTintFamily) {}
    int MapState(int state) override;
};

// The installed font families that are not raster fonts.
class CFontCombo : public CCombo {
public:
    using CCombo::CCombo;
    int Initialize() override;
    int ShowValue() override;
    int StoreValue(int propagate) override;
    int IsChanged() override;
    int ApplyDefault() override;
};

// The rotation angle, linked to its slider.
class CAngleText : public CNumericText {
public:
    CAngleText(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CNumericText(owner, controlId), family_(family) {}
    int Initialize() override;
    int OnChange() override;

private:
    const StampTintFamily& family_;
};
class CAngleTextStamp : public CAngleText {
public:
    CAngleTextStamp(CPsDlgObj* owner, int controlId) : CAngleText(owner, controlId, kStampFamily) {}
};
class CAngleTextTint : public CAngleText {
public:
    CAngleTextTint(CPsDlgObj* owner, int controlId) : CAngleText(owner, controlId, kTintFamily) {}
};

// Enabled only while the text has more than one line.
class CChgTopStrCheckBox : public CCheckBox {
public:
    CChgTopStrCheckBox(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CCheckBox(owner, controlId), family_(family) {}
    int MapState(int state) override;

private:
    const StampTintFamily& family_;
};
class CChgTopStrCheckBoxStamp : public CChgTopStrCheckBox {
public:
    CChgTopStrCheckBoxStamp(CPsDlgObj* owner, int controlId) : CChgTopStrCheckBox(owner, controlId, kStampFamily) {}
};
class CChgTopStrCheckBoxTint : public CChgTopStrCheckBox {
public:
    CChgTopStrCheckBoxTint(CPsDlgObj* owner, int controlId) : CChgTopStrCheckBox(owner, controlId, kTintFamily) {}
};

// The icon of the tint block's repetition (229): icon 3199 + its value.
class CCamouflageIcon : public CIcon {
public:
    static constexpr DWORD kFirstIcon = 3199;
    using CIcon::CIcon;
    ~CCamouflageIcon() override;
    int Initialize() override { return Refresh(1); }
    int MapState(int state) override;
    DWORD ShownIcon() const { return shown_; }

private:
    HICON icon_ = nullptr;
    DWORD shown_ = 0;
};

}  // namespace UIProc
