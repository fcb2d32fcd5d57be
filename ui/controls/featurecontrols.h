// The feature controls of the main pages and their extended-settings dialog
// (1208) that go beyond the generic classes: the paper-size, paper-source,
// manual-feed and output-tray combos, the collate check box, the colour and
// monochrome radios, the quality pictures and their radios, the
// extended-settings button, its track-bar edits and pictures, the job
// arranger's check box and the stamp-mark and block-copy combos.  The
// photo-correction sample lives in photosample.h.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/icon.h"
#include "ui/controls/label.h"
#include "ui/controls/numerictext.h"
#include "ui/controls/radio.h"
#include "ui/controls/slider.h"

namespace UIProc {

class CUILogicalPaperSizeData;

// The message ids and the caption of the feature controls' notices.
inline constexpr int kJobArrangerNotice = 5013;
inline constexpr int kHighResolutionNotice = 5026;
inline constexpr int kOutputTrayNotice = 5031;
inline constexpr DWORD kOutputTrayWithNotice = 306;
inline constexpr LANGID kJapanese = 0x411;

// The document paper size (200) over the paper-size binding: the custom
// size 256 opens the user paper-size dialog (1207) every time it is chosen,
// a paper that needs an output paper opens the output-paper dialog (1206).
class CPaperSizeCombo : public CCombo {
public:
    using CCombo::CCombo;
    int BindItem() override;
    // After a conversion that marked the paper for its follow-up, the paper
    // is chosen again with the follow-up forced; the mark is cleared.
    int Initialize() override;
    int StoreValue(int propagate) override;
    int ApplyDefault() override;
    int IsChanged() override;
    int GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) override;
    // Runs the output-paper dialog: nonzero when it ended with OK.
    static int AskOutputPaper(void* control);

protected:
    std::unique_ptr<CUIData> MakeBinding() override;

private:
    CUILogicalPaperSizeData* Paper() const;
};

class CPaperSourceCombo : public CCombo {
public:
    using CCombo::CCombo;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

// The manual feed: item 0 is listed only while it is current.
class CManualCombo : public CCombo {
public:
    using CCombo::CCombo;
    int ShowValue() override;
    DWORD GetCtrlValue() override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

// Output tray 306 brings a notice the user can hide.
class COutputTrayCombo : public CCombo {
public:
    using CCombo::CCombo;
    int StoreValue(int propagate) override;
};

class CCollateCheckBox : public CCheckBox {
public:
    using CCheckBox::CCheckBox;
    int ApplyDefault() override;
    int MapState(int state) override;
};

// Colour or monochrome: switching rebuilds the resident-form paper sources
// for the new colour (a Japanese model first resets the user settings 1000).
class CColorMonoRadio : public CRadio {
public:
    CColorMonoRadio(CPsDlgObj* owner, int controlId);
    int OnClicked() override;
    bool Japanese() const { return japanese_; }

private:
    bool japanese_ = false;
};

// The monochrome radio of the extended settings: the colour item of 801
// remembers the monochrome mode (816) it was chosen with.
class CMonoRadioExtSet : public CRadio {
public:
    using CRadio::CRadio;
    int OnClicked() override;
};

// Opens the extended settings (1208) with 565 at 1 while it is open.
class CExtSetButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// The number edit beside an extended-settings track bar (its id + 1).
class CExtSetSliderText : public CNumericText {
public:
    CExtSetSliderText(CPsDlgObj* owner, int controlId, int sliderId) : CNumericText(owner, controlId), slider_(sliderId) {}
    int Initialize() override;
    int SliderId() const { return slider_; }

private:
    int slider_;
};

// The resolution track bar: its setting 2 brings a notice on models that are
// not Japanese.
class CExtResSlider : public CSlider {
public:
    using CSlider::CSlider;
    int StoreValue(int propagate) override;
};

// A fixed bitmap drawn through its mask.
class CMaskBitmapIcon : public CIcon {
public:
    CMaskBitmapIcon(CPsDlgObj* owner, int controlId, DWORD bitmapId, DWORD maskId)
        : CIcon(owner, controlId), bitmap_(bitmapId), mask_(maskId) {}
    int Draw(DRAWITEMSTRUCT* item) override;
    DWORD BitmapId() const { return bitmap_; }
    DWORD MaskId() const { return mask_; }

private:
    DWORD bitmap_;
    DWORD mask_;
};

// The picture beside a quality radio (the id minus 1): the selected or the
// plain picture of that quality; a click chooses the radio.
class CPrnQualityImage : public CStatic, public IButton {
public:
    CPrnQualityImage(CPsDlgObj* owner, int controlId, int radioId) : CStatic(owner, controlId), radio_(radioId) {}
    int Draw(DRAWITEMSTRUCT* item) override;
    int OnClicked() override;
    // The picture and mask ids for the colour mode (801) and the current
    // quality: 0 when the control has no picture in that mode.
    int PictureIds(DWORD* bitmap, DWORD* mask);
    int RadioId() const { return radio_; }

private:
    int radio_;
};

// The job arranger: disabled for a printer name the arranger cannot keep;
// turning it on shows which paper sources it does not take.
class COrleskCheckBox : public CCheckBox {
public:
    using CCheckBox::CCheckBox;
    int MapState(int state) override;
    int OnClicked() override;
    // The notice: UI string 5013 with the names of sources 8, 9, 12 and 13.
    std::u16string NoticeText();
};

class CStampMarkCombo : public CAdLockNotSetDefaultCtrlTmpl<CCombo> {
public:
    using CAdLockNotSetDefaultCtrlTmpl<CCombo>::CAdLockNotSetDefaultCtrlTmpl;
    int StoreValue(int propagate) override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

class CBlockCopyCombo : public CAdLockNotSetDefaultCtrlTmpl<CCombo> {
public:
    using CAdLockNotSetDefaultCtrlTmpl<CCombo>::CAdLockNotSetDefaultCtrlTmpl;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

}  // namespace UIProc
