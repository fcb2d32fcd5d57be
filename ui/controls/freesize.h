// The user paper-size dialog (template 1207): the custom size (paper 256)
// and the user's named paper sizes of the document paper list, edited in
// tenths of a millimetre or hundredths of an inch.  The dialog works on the
// paper-size binding of the control that opened it (the CreateModalDialog
// parameter); it holds the size in both units at once, converted through
// whole 600-dpi dots (UserIF::CConvUnit).
//
// Its controls: the unit radios (15701, 15702), the width and height spin
// edits (15708/15709, 15711/15712) with their range labels (15704, 15706),
// the list of the custom size and the user papers (15714), the name edit
// (15718), save (15715), delete (15716), OK (15719) and Cancel (15720).
// Users without administrator rights change only the custom size.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/button.h"
#include "ui/controls/commonspin.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/paperbinding.h"
#include "ui/controls/radio.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"
#include "ui/framework/modaldlg.h"

namespace UICore {
class CCoreBaseInfo;
}

namespace UIProc {

class CFreeSizeDlg : public CNormalDlg {
public:
    static constexpr WORD kTemplate = 1207;
    static constexpr int kWidthRange = 15704;
    static constexpr int kHeightRange = 15706;

    // Without the opener's binding the dialog binds a paper-size binding of
    // its own to the document paper sizes (200).
    CFreeSizeDlg(CUIProcMgr* manager, LONG snapshotSlot, CUIBasePaperSizeData* binding);
    // Loads item 256 of the binding's function, then makes the controls: 0
    // without a binding or that item.
    int InitDialog() override;

    // The stored size of that name made current; the item id -1 (a new
    // name) when no item's display text is exactly the name.
    void SelectByName(const std::u16string& name);
    // The unit (1 millimetres, 0 inches) and the range labels.
    void SetUnit(int unit);
    void LoadItem(UICore::CCoreBaseInfo* item);
    // One dimension in the current unit; the other unit follows.
    void SetWidth(DWORD value);
    void SetHeight(DWORD value);

    CUIBasePaperSizeData* PaperBinding() const { return binding_; }
    const std::u16string& Name() const { return name_; }
    LONG ItemId() const { return itemId_; }
    int Unit() const { return unit_; }
    DWORD WidthMm() const { return widthMm_; }
    DWORD HeightMm() const { return heightMm_; }
    DWORD WidthInch() const { return widthInch_; }
    DWORD HeightInch() const { return heightInch_; }
    // The model's margins from the logical printer.
    PaperMargins Margins() const;

private:
    std::unique_ptr<CUILogicalPaperSizeData> own_;
    CUIBasePaperSizeData* binding_;
    std::u16string name_;
    LONG itemId_ = 0;
    int unit_ = 1;
    DWORD widthMm_ = 0, heightMm_ = 0, widthInch_ = 0, heightInch_ = 0;
};

// Registers the dialog class for template 1207.
void InstallFreeSizeDialog();

class CUnitRadio : public CRegWriteCtrlTmpl<CRadio> {
public:
    CUnitRadio(CPsDlgObj* owner, int controlId) : CRegWriteCtrlTmpl<CRadio>(owner, controlId) {}
    int ShowValue() override;
    int MapState(int state) override;
    int IsChanged() override { return 1; }
    int StoreValue(int propagate) override;
};

class CPaperSizeSpinText : public CCommonSpinText {
public:
    CPaperSizeSpinText(CPsDlgObj* owner, int editId, int upDownId) : CCommonSpinText(owner, editId, upDownId, 1) {}
    int ShowValue() override;
    int MapState(int state) override;
    int IsChanged() override { return 1; }
    int StoreValue(int propagate) override;
};

class CPaperSizeTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int ShowValue() override;
    int IsChanged() override { return 1; }
    int StoreValue(int propagate) override;
};

class CPaperNameText : public CText {
public:
    static constexpr int kLongestName = 31;
    CPaperNameText(CPsDlgObj* owner, int controlId, int keepSelection) : CText(owner, controlId, keepSelection) {}
    int Initialize() override;
    int GetMaxLength() override;
    int ShowValue() override;
    int IsChanged() override { return 1; }
    int StoreValue(int propagate) override;
    int OnChange() override;
};

class CPaperSaveButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CPaperDeleteButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CFreeSizeOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int MapState(int state) override;
    int OnClicked() override;
    int resetFlag = 0;  // the deleted current paper needed reduce/enlarge
};

class CFreeSizeCancelButton : public CCancelButton {
public:
    using CCancelButton::CCancelButton;
    // Ends with the result (2, or what the delete button left: 1 or 1001);
    // the UI core is not restored here.
    int OnClicked() override;
    INT_PTR result = IDCANCEL;
};

}  // namespace UIProc
