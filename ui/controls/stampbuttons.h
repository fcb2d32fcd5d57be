// The buttons of the stamp and tint dialogs and of the layout page that
// opens them: OK, Cancel and Default of the two dialogs (the registration of
// a mark under a name), the add and set buttons that open the dialogs, the
// mark combos of the layout page, and the field buttons of the
// security-string dialog.  One base class per button serves both families;
// the stamp and tint classes hand it their constants.
#pragma once

#include <set>
#include <string>

#include "ui/controls/button.h"
#include "ui/controls/combo.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/stampfamily.h"

namespace UICore {
class CCoreBaseInfo;
}

namespace UIProc {

// The constants of a family's OK, Cancel, Default, add and set buttons.
struct StampTintButtonSet {
    const StampTintFamily* family;
    WORD listControl;    // the registered-list combo (16705 / 16782)
    WORD nameEdit;       // the name edit (16706 / 16783)
    DWORD blankText;     // the text is blank (7009 / 7011)
    DWORD emptyName;     // the name is empty (7008 / 7014)
    DWORD nameInUse;     // the name exists (7010 / 7012)
    DWORD listFull;      // no more marks (7007 / 7013)
    DWORD colourMode;    // the colour mode the set button selects (2 / 1)
};
extern const StampTintButtonSet kStampButtons;
extern const StampTintButtonSet kTintButtons;

// Updates a setting item's relations to the current colour mode and 223.
void UpdateRelationEntries(UICore::CUICore* core, UICore::CCoreBaseInfo* item);
// Records the dialog's functions as a new setting item and, when
// registering, adds it under the name and the next free number from 769 to
// the registered list.  1, or 0 when a step fails.
int RegisterStampTintSetting(CUIProcMgr* manager, UICore::CUICore* core, DWORD selection, DWORD setting,
                             DWORD registered, WORD templateId, int registering, const std::u16string* name,
                             const std::set<DWORD>& idsInUse);

class CStampTintOKButton : public COKButton {
public:
    CStampTintOKButton(CPsDlgObj* owner, int entryId, const StampTintButtonSet& set)
        : COKButton(owner, entryId), set_(set) {}
    int OnClicked() override;
    // The text to check (false when there is none) and its normalisation.
    virtual bool TextToCheck(std::u16string* text) = 0;
    virtual void NormaliseText() {}

protected:
    const StampTintButtonSet& set_;
};

class CStampOKButton : public CStampTintOKButton {
public:
    CStampOKButton(CPsDlgObj* owner, int entryId) : CStampTintOKButton(owner, entryId, kStampButtons) {}
    bool TextToCheck(std::u16string* text) override;
};

class CTintOKButton : public CStampTintOKButton {
public:
    CTintOKButton(CPsDlgObj* owner, int entryId) : CStampTintOKButton(owner, entryId, kTintButtons) {}
    bool TextToCheck(std::u16string* text) override;
    void NormaliseText() override;
};

class CStampTintCancelButton : public CCancelButton {
public:
    CStampTintCancelButton(CPsDlgObj* owner, int entryId, const StampTintButtonSet& set)
        : CCancelButton(owner, entryId), set_(set) {}
    int OnClicked() override;

private:
    const StampTintButtonSet& set_;
};
class CStampCancelButton : public CStampTintCancelButton {
public:
    CStampCancelButton(CPsDlgObj* owner, int entryId) : CStampTintCancelButton(owner, entryId, kStampButtons) {}
};
class CTintCancelButton : public CStampTintCancelButton {
public:
    CTintCancelButton(CPsDlgObj* owner, int entryId) : CStampTintCancelButton(owner, entryId, kTintButtons) {}
};

class CStampTintDefaultButton : public CDefaultButton {
public:
    CStampTintDefaultButton(CPsDlgObj* owner, int entryId, const StampTintButtonSet& set)
        : CDefaultButton(owner, entryId), set_(set) {}
    int MapState(int state) override;
    int OnClicked() override;

private:
    const StampTintButtonSet& set_;
};
class CStampDefaultButton : public CStampTintDefaultButton {
public:
    CStampDefaultButton(CPsDlgObj* owner, int entryId) : CStampTintDefaultButton(owner, entryId, kStampButtons) {}
};
class CTintDefaultButton : public CStampTintDefaultButton {
public:
    CTintDefaultButton(CPsDlgObj* owner, int entryId) : CStampTintDefaultButton(owner, entryId, kTintButtons) {}
};

// The layout page's add buttons (15824, 15825): open the dialog to register
// a new mark.
class CStampTintAddButton : public CRegWriteCtrlTmpl<CButton> {
public:
    CStampTintAddButton(CPsDlgObj* owner, int controlId, const StampTintButtonSet& set)
        : CRegWriteCtrlTmpl<CButton>(owner, controlId), set_(set) {}
    int MapState(int state) override;
    int OnClicked() override;

private:
    const StampTintButtonSet& set_;
};
class CStampAddButton : public CStampTintAddButton {
public:
    CStampAddButton(CPsDlgObj* owner, int controlId) : CStampTintAddButton(owner, controlId, kStampButtons) {}
};
class CTintAddButton : public CStampTintAddButton {
public:
    CTintAddButton(CPsDlgObj* owner, int controlId) : CStampTintAddButton(owner, controlId, kTintButtons) {}
};

// The layout page's set buttons (10601, 15822): open the dialog on the
// current mark.
class CStampTintSetButton : public CButton {
public:
    CStampTintSetButton(CPsDlgObj* owner, int controlId, const StampTintButtonSet& set)
        : CButton(owner, controlId), set_(set) {}
    int MapState(int state) override;
    int OnClicked() override;

private:
    const StampTintButtonSet& set_;
};
class CStampSetButton : public CStampTintSetButton {
public:
    CStampSetButton(CPsDlgObj* owner, int controlId) : CStampTintSetButton(owner, controlId, kStampButtons) {}
};
class CTintSetButton : public CStampTintSetButton {
public:
    CTintSetButton(CPsDlgObj* owner, int controlId) : CStampTintSetButton(owner, controlId, kTintButtons) {}
};

// A combo of the stamp or tint marks: the registered names shown; no
// default while its lock function is 1.
class CStampNameCombo : public CCombo {
public:
    using CCombo::CCombo;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

// The administrator's mark combos (16902, 16904).
using CAdsecStampTintCombo = CStampNameCombo;

// The field buttons of the security-string dialog.
class CSecStrAddButton : public CButton {
public:
    CSecStrAddButton(CPsDlgObj* owner, int controlId, std::u16string token)
        : CButton(owner, controlId), token_(std::move(token)) {}
    int OnClicked() override;
    const std::u16string& Token() const { return token_; }

private:
    std::u16string token_;
};

// "'doc'" and "'col'": offered for stamp texts only.
class CSecStrAddStampOnlyButton : public CSecStrAddButton {
public:
    using CSecStrAddButton::CSecStrAddButton;
    int MapState(int state) override;
};

// The field token of a button id of the security-string dialog (empty for
// another id).
std::u16string SecurityFieldToken(int controlId);

}  // namespace UIProc
