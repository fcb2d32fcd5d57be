// The output-paper controls: the combo of the output-paper dialog (1206),
// which asks which paper a document is reduced or enlarged to and stores
// its choice only when the dialog's OK asks it to, the output-size combo of
// the layout page, both over the paper-size binding (so that the companion
// functions and the zoom follow the paper), and the dialog's OK and Cancel.
#pragma once

#include <memory>

#include "ui/controls/combo.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/label.h"

namespace UIProc {

class COutPaperStatic : public CLabel {
public:
    using CLabel::CLabel;
};

class COutPaperCombo : public CCombo {
public:
    static constexpr int kControlId = 15602;
    using CCombo::CCombo;
    int BindItem() override;
    // Fills the list once; later refreshes leave it as the user left it.
    int Initialize() override;
    int ShowValue() override { return 1; }
    int MapState(int) override { return 0; }
    int OnSelChange() override { return 0; }
    // Stores the chosen paper after its warnings (and those of its
    // companion in 996): 1 stored; 0 when the user declined them or the UI
    // core refused the paper (the refusal shown).
    int CommitSelection();

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

class COutSizeCombo : public CCombo {
public:
    using CCombo::CCombo;
    int BindItem() override;

protected:
    std::unique_ptr<CUIData> MakeBinding() override;
};

// OK: the combo must store its choice, else the dialog stays open.
class CZoomOutPaperOKButton : public COKButton {
public:
    using COKButton::COKButton;
    int OnClicked() override;
};

// Cancel: while the document's paper still waits for its output paper,
// reduce/enlarge is turned off first; a refusal is shown and the dialog
// stays open.
class CZoomOutPaperCancelButton : public CCancelButton {
public:
    using CCancelButton::CCancelButton;
    int OnClicked() override;
};

}  // namespace UIProc
