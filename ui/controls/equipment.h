// The equipment controls: the summary of the installed options (a list of
// the functions of the options dialog 1204 with their values), the two mode
// radios, the get-from-printer button, the memory combo, the status-monitor
// picture and the output-settings icons.
#pragma once

#include <string>

#include "ui/controls/combo.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/icon.h"
#include "ui/controls/radio.h"
#include "ui/controls/textarea.h"

namespace UICore {
class CCoreBaseInfo;
}

namespace UIProc {

inline constexpr WORD kOptionsDialog = 1204;

// Whether the installed options allow the item: the first "E" of its rule
// ("H" / "C" / "E") that names an option function of 900 decides (allowed
// when that option is 1); without one the item is allowed.
int IsItemAllowedByOptions(CComCtrl* control, UICore::CCoreBaseInfo* item);

class CEquipInfoTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int ShowValue() override;
};

// Disabled without the permission to change the printer's settings.
class CGetEquipInfoRadio : public CRadio {
public:
    using CRadio::CRadio;
    int MapState(int state) override;
};
class CSetEquipInfoRadio : public CRadio {
public:
    using CRadio::CRadio;
    int MapState(int state) override;
};

class CGetFromPrinterButton : public CAdsecCtrlTmpl<CButton> {
public:
    CGetFromPrinterButton(CPsDlgObj* owner, int controlId) : CAdsecCtrlTmpl<CButton>(owner, controlId, 0) {}
    int OnClicked() override;
};

// The memory sizes shown by their "af".
class CMemoryCombo : public CCombo {
public:
    using CCombo::CCombo;
    int GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) override;
};

// Bitmap 2270 through mask 2271 on the parent's colour.
class CStatusMonitorImage : public CIcon {
public:
    CStatusMonitorImage(CPsDlgObj* owner, int controlId) : CIcon(owner, controlId) { measureFlag_ = 1; }
    int Draw(DRAWITEMSTRUCT* item) override;
    int MeasureItem(WPARAM, LPARAM data) override;
};

// The icon whose id is "x" of item <index> of function 834.
class COutSettingsIcon : public CIcon {
public:
    COutSettingsIcon(CPsDlgObj* owner, int controlId, int index) : CIcon(owner, controlId), index_(WORD(index)) {}
    ~COutSettingsIcon() override;
    int Initialize() override;

private:
    WORD index_;
    HICON icon_ = nullptr;
};

}  // namespace UIProc
