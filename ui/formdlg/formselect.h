// The controls of the form selection dialog (1250): the source combo, the
// folder browse button and the source text, the front and back form lists
// with their previews (printer forms: the JPEG the printer's web side
// serves), the four page radios with their pictures, the image areas that
// open the form view, the preset button and the OK button.
//
// Functions: 242 the source, 622 the folder, 623 the preset name edit, 628
// the folder the folder dialog chose, 632/633 the front and back form name,
// 698/699 their file names, 828/829 their colour choices, 827 the pages,
// 634 the chosen preset (reset to its "aq" text on every change).
#pragma once

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/combo.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/icon.h"
#include "ui/controls/radio.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"
#include "ui/core/iuicore.h"
#include "ui/formdlg/formimage.h"

namespace UIProc {

class CFormSelectDlg;

inline constexpr WORD kSelSourceCombo = 19001, kSelBrowseButton = 19002, kSelSourceText = 19003,
                      kSelPresetCombo = 19005, kSelSaveDelButton = 19006, kSelAllPagesRadio = 19008,
                      kSelFirstPageRadio = 19009, kSelOddEvenRadio = 19010, kSelLastPageRadio = 19011,
                      kSelFrontLabel = 19019, kSelFrontList = 19020, kSelFrontImage = 19021, kSelBackLabel = 19024,
                      kSelBackList = 19025, kSelBackImage = 19026, kSelOkButton = 19165;
inline constexpr DWORD kFunctionFormSource = 242, kFunctionPresetEdit = 623, kFunctionChosenFolder = 628,
                       kFunctionFrontName = 632, kFunctionBackName = 633, kFunctionPresetName = 634,
                       kFunctionFrontFile = 698, kFunctionBackFile = 699, kFunctionPages = 827,
                       kFunctionFrontColour = 828, kFunctionBackColour = 829;
// The preview message while a printer form's record and image are fetched.
inline constexpr int kFetchingPreviewMessage = 7025;

// Drops the dialog's current list (not the folder list) and empties the
// preset name and both forms' names and file names.
void ResetFormSelection(CFormSelectDlg* dialog, UICore::IUICore* core);
// The folder of the form files: function 622, the forms data folder when it
// is empty.
std::u16string FormFolderOrDefault(UICore::IUICore* core);
// Whether a download is a whole JPEG stream (FF D8 ... FF D9).
bool IsWholeJpeg(const BYTE* bytes, size_t size);

class CEmbedFormSelCurSourceCombo : public CCombo {
public:
    using CCombo::CCombo;
    int Initialize() override;
    int StoreValue(int propagate) override;
};

class CEmbedFormSelBrowseButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormSelSourceInfoText : public CText {
public:
    CEmbedFormSelSourceInfoText(CPsDlgObj* owner, int controlId) : CText(owner, controlId, 0) {}
    int ShowValue() override;
    int MapState(int state) override;
};

class CEmbedFormSelSaveDelButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// A radio whose click resets the preset text unless its item already is the
// current one.
class CCustomSettingsRadio : public CRadio {
public:
    using CRadio::CRadio;
    int OnClicked() override;
};

// A page radio: when checked, its two labels (UI strings, 0 for none) go
// into the front and back label controls.
class CEmbedFormSelPageRadio : public CCustomSettingsRadio {
public:
    CEmbedFormSelPageRadio(CPsDlgObj* owner, int controlId, DWORD frontLabel, DWORD backLabel)
        : CCustomSettingsRadio(owner, controlId), frontLabel_(frontLabel), backLabel_(backLabel) {}
    int ShowValue() override;

private:
    DWORD frontLabel_, backLabel_;
};
class CEmbedFormSelAllPagesRadio : public CEmbedFormSelPageRadio {
public:
    CEmbedFormSelAllPagesRadio(CPsDlgObj* owner, int id) : CEmbedFormSelPageRadio(owner, id, 50850, 0) {}
};
class CEmbedFormSelOddEvenRadio : public CEmbedFormSelPageRadio {
public:
    CEmbedFormSelOddEvenRadio(CPsDlgObj* owner, int id) : CEmbedFormSelPageRadio(owner, id, 50854, 50851) {}
};
class CEmbedFormSelFirstPageRadio : public CEmbedFormSelPageRadio {
public:
    CEmbedFormSelFirstPageRadio(CPsDlgObj* owner, int id) : CEmbedFormSelPageRadio(owner, id, 50852, 50855) {}
};
class CEmbedFormSelLastPageRadio : public CEmbedFormSelPageRadio {
public:
    CEmbedFormSelLastPageRadio(CPsDlgObj* owner, int id) : CEmbedFormSelPageRadio(owner, id, 50853, 50855) {}
};

// A page picture: the icon of the UI resource module (none: nothing shown).
class CFormPageIcon : public CIcon {
public:
    CFormPageIcon(CPsDlgObj* owner, int controlId, DWORD iconId) : CIcon(owner, controlId), iconId_(iconId) {}
    ~CFormPageIcon() override;
    int Initialize() override;

private:
    DWORD iconId_;
    HICON icon_ = nullptr;
};
#define ZV_FORM_PAGE_ICON(Name, id)                                                  \
    class Name : public CFormPageIcon {                                              \
    public:                                                                          \
        Name(CPsDlgObj* owner, int controlId) : CFormPageIcon(owner, controlId, id) {} \
    }
ZV_FORM_PAGE_ICON(CAllPagesIcon, 3100);
ZV_FORM_PAGE_ICON(COddPagesIcon, 3101);
ZV_FORM_PAGE_ICON(CEvenPagesIcon, 3102);
ZV_FORM_PAGE_ICON(CFirstPageIcon, 3103);
ZV_FORM_PAGE_ICON(COtherPages1Icon, 3104);
ZV_FORM_PAGE_ICON(CLastPageIcon, 3105);
ZV_FORM_PAGE_ICON(COtherPages2Icon, 3106);
#undef ZV_FORM_PAGE_ICON

// The front (19020) or back (19025) form list: entry 0 stands for no form,
// the others for the dialog's current list.  It holds the preview a printer
// form's choice downloaded.
class CEmbedFormListBase : public CTextArea, public IFormImageHolder {
public:
    using CTextArea::CTextArea;
    int Initialize() override;
    int ShowValue() override;
    int OnSelChange() override;
    // The printer's preview of the form (nothing for the folder source).
    void LoadPreview(const std::u16string& name);
    // Selects the entry of the side's form name (entry 0 without one).
    void SelectCurrentForm();
    // Makes the list fill itself again at entry `index`.
    void Reload(int index) {
        lastIndex_ = index;
        reload_ = 1;
    }
    const FormImage* CurrentFormImage() const override { return hasImage_ ? &image_ : nullptr; }
    int LastIndex() const { return lastIndex_; }

private:
    void FreePreview() {
        image_ = FormImage();
        hasImage_ = false;
    }
    FormImage image_;
    bool hasImage_ = false;
    int lastIndex_ = 0;
    int reload_ = 1;
};

// The preview area of a side (19021 front, 19026 back): owner-drawn, a click
// opens the form view of that side.
class CEmbedFormSelFormImageTextArea : public CButton {
public:
    CEmbedFormSelFormImageTextArea(CPsDlgObj* owner, int controlId);
    int Draw(DRAWITEMSTRUCT* item) override;
    int OnClicked() override;
};

class CEmbedFormSelOKButton : public COKButton {
public:
    using COKButton::COKButton;
};

void RegisterFormSelectControls(bool on = true);

}  // namespace UIProc
