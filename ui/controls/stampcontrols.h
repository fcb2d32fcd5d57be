// The stamp dialog's own controls: the text and bitmap kind radios, the
// single-line and multi-line texts (mirrored into 620 and 603), the display
// rule of its security-string add button, the picture file's label, edit
// and open button with the bitmap chooser, and the owner-drawn colour combo.
#pragma once

#include <string>

#include "ui/controls/button.h"
#include "ui/controls/combo.h"
#include "ui/controls/label.h"
#include "ui/controls/radio.h"
#include "ui/controls/stamptintcontrols.h"
#include "ui/controls/text.h"

namespace UIProc {

inline constexpr WORD kTextKindRadio = 16715;
inline constexpr WORD kBitmapKindRadio = 16716;
inline constexpr DWORD kPicturePath = 607;
inline constexpr size_t kPicturePathBuffer = 260;

// The system's open-file dialog for a bitmap; the chosen path (at most 259
// characters) becomes the picture path (607).  Nonzero when a path was
// chosen and stored.  The file is not opened here: the stamp engine reads
// the picture when it draws.
int ChooseStampBitmap(CPsDlgObj* owner);

class CTextRadio : public CRadio {
public:
    using CRadio::CRadio;
    int OnClicked() override;
};

class CBitmapRadio : public CRadio {
public:
    using CRadio::CRadio;
    int MapState(int state) override;
    int OnClicked() override;
};

class CTextTextStamp : public CStampTintTextText {
public:
    CTextTextStamp(CPsDlgObj* owner, int controlId) : CStampTintTextText(owner, controlId, kStampFamily) {}
    int ShowValue() override;
    int OnChange() override;
    int StoreValue(int propagate) override;
};

class CMultiTextText : public CStampTintTextText {
public:
    CMultiTextText(CPsDlgObj* owner, int controlId) : CStampTintTextText(owner, controlId, kStampFamily) {}
    int OnChange() override;
    int StoreValue(int propagate) override;
};

class CSecurityStrAddButtonStamp : public CSecurityStrAddButton {
public:
    CSecurityStrAddButtonStamp(CPsDlgObj* owner, int controlId)
        : CSecurityStrAddButton(owner, controlId, kStampFamily) {}
    int MapState(int state) override;
};

class CFileNameStatic : public CLabel {
public:
    using CLabel::CLabel;
    int MapState(int state) override;
};

class CFileNameText : public CText {
public:
    CFileNameText(CPsDlgObj* owner, int controlId, int keepSelection) : CText(owner, controlId, keepSelection) {}
    int Initialize() override;
};

class COpenFileButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

// The text colours, each entry with a swatch of its colour.
class CColorCombo : public CCombo {
public:
    using CCombo::CCombo;
    int Draw(DRAWITEMSTRUCT* item) override;
    // The swatch colour of an item id (COLORREF; black for an unknown id).
    static COLORREF SwatchColour(DWORD itemId);
};

}  // namespace UIProc
