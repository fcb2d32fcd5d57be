// The printer-setting controls: settings that live in the printer itself
// (standby time, USB speed, print offsets and the like).  Their functions
// carry the printer's job-language keyword ("L") and the number of the
// execute button whose command includes them ("dj"); an execute button
// writes "keyword=value" pairs of its group after a fixed head and sends the
// text to the printer as a small raw job named "ZAVRO Panel".
//
// A keyword or value that could add commands of its own to the job-language
// line (a control character anywhere, a blank or "=" in the keyword) is left
// out of the command, as a function without a keyword is.
//
// The trace buttons of the utility page save, delete and switch the driver's
// trace log ("\ZAVRO\PRINTER\trace.log" under the common application data).
#pragma once

#include <memory>
#include <string>

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/slider.h"
#include "ui/controls/uidata.h"
#include "ui/framework/modaldlg.h"

namespace UICore {
class CCoreBaseInfo;
}

namespace UIProc {

// The function whose item 1 says that the printer's settings were read from
// it: the USB speed then goes into a command only once the user changed it.
inline constexpr DWORD kPrinterSettingsReadFunction = 805;
// The document name of the printer-setting job.
inline constexpr WCHAR kPanelDocumentName[] = u"ZAVRO Panel";
// The longest keyword and value taken from the model ("L", "LL").
inline constexpr int kPanelWordMax = 31;

// The binding of a printer-setting control.
class CUIPrtSetData : public CUIData {
public:
    int IsPrinterSetting() override { return 1; }                                  // 6
    // Appends " keyword=value" (and a second pair for a second value): 1 when
    // something was appended.
    virtual int AppendCommand(std::u16string* command);                            // 7
    virtual void OnCommandSent() {}                                                // 8
    // The item's "L" and "LL" (each at most 31 characters; empty when missing).
    virtual void GetChoiceValues(UICore::CCoreBaseInfo* item, std::u16string* first, std::u16string* second);  // 9
    // The item's "x" as "%d" (empty when missing).
    virtual void GetNumberValue(UICore::CCoreBaseInfo* item, std::u16string* out);  // 10
    virtual void SyncWithPrinter() {}                                              // 11
};

// The USB speed: sent only when it differs from what was sent last.
class CUIUsbSpeedSetData : public CUIPrtSetData {
public:
    int AppendCommand(std::u16string* command) override;
    void OnCommandSent() override;
    void SyncWithPrinter() override;
    DWORD LastSent() const { return lastSent_; }

private:
    DWORD lastSent_ = 0;
};

// The print offsets: "x" in tenths, sent as "%.1f".
class CUIOffsetSetData : public CUIPrtSetData {
public:
    void GetNumberValue(UICore::CCoreBaseInfo* item, std::u16string* out) override;
};

// Whether a keyword and a value may go into a job-language line.
bool IsPanelKeyword(const std::u16string& keyword);
bool IsPanelValue(const std::u16string& value);

// A control bound through the printer-setting binding.
template <class Base>
class CPrtSetCtrlTmpl : public Base {
public:
    using Base::Base;

protected:
    std::unique_ptr<CUIData> MakeBinding() override { return std::make_unique<CUIPrtSetData>(); }
};

// A track bar whose value label shows the position in tenths ("%.1f").
class COffsetSlider : public CSlider {
public:
    COffsetSlider(CPsDlgObj* owner, int controlId, int labelId) : CSlider(owner, controlId), label_(WORD(labelId)) {}
    int ShowValue() override;
    int StoreValue(int propagate) override;
    WORD LabelId() const { return label_; }

private:
    void ShowLabel();
    WORD label_;
};

class CPrtSetOffsetSlider : public CPrtSetCtrlTmpl<COffsetSlider> {
public:
    using CPrtSetCtrlTmpl<COffsetSlider>::CPrtSetCtrlTmpl;

protected:
    std::unique_ptr<CUIData> MakeBinding() override { return std::make_unique<CUIOffsetSetData>(); }
};

class CUSBSpeedCombo : public CPrtSetCtrlTmpl<CCombo> {
public:
    using CPrtSetCtrlTmpl<CCombo>::CPrtSetCtrlTmpl;
    int Initialize() override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override { return std::make_unique<CUIUsbSpeedSetData>(); }
};

// The standby list: the choice with id 0 is offered only while it is the
// printer's current setting, or once the extended mode is on.
class CStandbyCombo : public CPrtSetCtrlTmpl<CCombo> {
public:
    using CPrtSetCtrlTmpl<CCombo>::CPrtSetCtrlTmpl;
    int Initialize() override;
    int GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) override;
    void SetShowZero(DWORD on) { showZero_ = on; }
    DWORD ShowZero() const { return showZero_; }

private:
    DWORD showZero_ = 0;
};

class CPrtSetExecButton : public CButton {
public:
    CPrtSetExecButton(CPsDlgObj* owner, int controlId, int command, std::u16string head)
        : CButton(owner, controlId), command_(command), head_(std::move(head)) {}
    int OnClicked() override;
    int Command() const { return command_; }
    const std::u16string& Head() const { return head_; }

private:
    int command_;
    std::u16string head_;
};

// The heads of the two command families.
std::u16string PanelHeadSettings();  // buttons 1 and 2
std::u16string PanelHeadControl();   // buttons 3 to 5
// The execute button of a control id (16047, 16048, 17617, 17630, 17633);
// null for another id.
CPrtSetExecButton* MakePrtSetExecButton(CPsDlgObj* owner, int controlId);

// Assembles the command of execute button n and sends it: 1 when the
// printer took every byte.
BOOL SendPanelCommand(CPsDlgObj* dialog, int command, const std::u16string& head);
// Sends the text to the dialog's printer as a raw job: 1 only when every
// byte was written and the job went to the port; a job that could not be
// written whole is aborted.
BOOL SendRawJob(CPsDlgObj* dialog, const std::u16string& text);

// The OK button of the printer-setting dialog: Ctrl+Shift switches the
// standby list to offering 0 and keeps the dialog open.
class CPrtSetOkButton : public COKButton {
public:
    static constexpr WORD kStandbyCombo = 16001;
    using COKButton::COKButton;
    int OnClicked() override;
};

// The trace log's path (its folder made when missing); empty when the
// common application-data folder cannot be had.
std::u16string TraceLogPath();

class CTraceSaveButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};
class CTraceDeleteButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};
class CTraceUpdateButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

// The printer-setting dialog (1210): when the printer's settings are read
// from it (805 at 1), its total status selects the panel values 252-258 and
// 567-569 before the controls are made.
class CPrinterSettingDlg : public CRkpCmdDlg {
public:
    static constexpr WORD kTemplate = 1210;
    CPrinterSettingDlg(CUIProcMgr* manager, LONG snapshotSlot) : CRkpCmdDlg(manager, kTemplate, snapshotSlot) {}
    int InitDialog() override;
};
// Registers the class for its template.
void InstallPrinterSettingDialog();

}  // namespace UIProc
