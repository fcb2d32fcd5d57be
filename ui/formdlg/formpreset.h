// The form preset controls: the preset combo of the form page (10617) and of
// the selection dialog (19005), which applies a stored form choice, and the
// preset dialog (1251) with its list, its name edit (function 623) and its
// Save and Delete buttons.  Presets of form files are of kind 1, presets of
// the printer's forms of kind 5 (while the source is the printer).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/controls/button.h"
#include "ui/controls/combo.h"
#include "ui/controls/textarea.h"
#include "ui/core/iuicore.h"
#include "ui/forms/formpresets.h"

namespace UIProc {

class CPsDlgObj;

inline constexpr WORD kPagePresetCombo = 10617, kSdpPresetList = 19101, kSdpNameText = 19103,
                      kSdpSaveButton = 19104, kSdpDeleteButton = 19105;
inline constexpr DWORD kPresetOverwriteQuestion = 5022, kPresetDeleteQuestion = 5018, kPresetLimitMessage = 7016;
// Ours: a preset that could not be written (its name for "%s").
inline constexpr DWORD kPresetWriteFailed = 7042;
// The most presets of one kind, and the longest preset name.
inline constexpr DWORD kMaxPresets = 20;
inline constexpr size_t kMaxPresetName = 41;

// The preset kind of the current source.
int PresetKind(UICore::IUICore* core);
// The preset name of a record (the packed text copied out).
std::u16string PresetName(const Forms::FormPresetRecord& record);
// The preset the Save button writes for this name and the UI core's choice.
Forms::FormPreset MakePresetFromCore(UICore::IUICore* core, const std::u16string& name);

class CEmbedFormPresetCombo : public CCombo {
public:
    CEmbedFormPresetCombo(CPsDlgObj* owner, int controlId) : CCombo(owner, controlId) {}
    ~CEmbedFormPresetCombo() override { records_.clear(); }
    int ShowValue() override;
    int OnSelChange() override;
    const std::vector<Forms::FormPresetRecord>& Records() const { return records_; }

private:
    std::vector<Forms::FormPresetRecord> records_;
};

class CEmbedFormSdpPresetTextArea : public CTextArea {
public:
    using CTextArea::CTextArea;
    int Initialize() override;
    int ShowValue() override;
    int OnSelChange() override;
};

class CEmbedFormSdpSaveButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

class CEmbedFormSdpDeleteButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};

// A warning naming what failed: the UI string `textId` with its "%s" made
// `name`, under caption 2002.
void ShowFormFailure(CPsDlgObj* owner, DWORD textId, const std::u16string& name);

void RegisterFormPresetControls(bool on = true);

}  // namespace UIProc
