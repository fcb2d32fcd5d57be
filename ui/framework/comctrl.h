// The face of a dialog control as the dialog object sees it: the common
// control interface, the measure interface, one interface per control class
// (through which the dialog routes notifications), the type codes the dialog
// groups its controls by, and the seam through which the dialog asks for its
// control objects.  The control classes themselves live with the settings
// controls; the dialog knows them only through these interfaces.
//
// A control object implements IComCtrl, IMeasureItem and the interface of
// its class; the dialog reaches the class interface with dynamic_cast, so a
// control of type 2 (a spin text) offers ISpin and IText.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/window/window.h"

namespace UIProc {

class CPsDlgObj;

// Control type codes (GetCtrlType); the dialog keeps its controls ordered by
// them.
enum CtrlType : int {
    kCtrlButton = 1,
    kCtrlSpinText = 2,
    kCtrlSlider = 3,
    kCtrlCheckBox = 4,
    kCtrlRadio = 5,
    kCtrlCombo = 6,
    kCtrlText = 7,
    kCtrlTextArea = 8,  // list box
    kCtrlIcon = 9,
    kCtrlStatic = 10,
    kCtrlListView = 11,
};

// Display states a control computes: 0 shown and enabled, 1 hidden and
// disabled, 2 shown and disabled.
enum DisplayState : int { kStateShown = 0, kStateHidden = 1, kStateDisabled = 2 };

class ITargetObject {
public:
    virtual ~ITargetObject() = default;        // 0
    // Whether the low 16 bits of id are the control id.
    virtual int IsCtrlId(DWORD id) = 0;        // 1
    virtual WORD GetCtrlId() = 0;              // 2
};

class IComCtrl : public ITargetObject {
public:
    virtual int BindItem() = 0;                            // 3
    virtual int GetCtrlType() = 0;                         // 4
    virtual int Initialize() = 0;                          // 5
    virtual int Terminate() = 0;                           // 6
    virtual int Refresh(int flag) = 0;                     // 7
    virtual int ApplyDefault() = 0;                        // 8
    virtual int ShowValue() = 0;                           // 9
    virtual int MapState(int state) = 0;                   // 10
    virtual DWORD GetCtrlValue() = 0;                      // 11
    virtual int IsChanged() = 0;                           // 12
    virtual int StoreValue(int propagate) = 0;             // 13
    virtual int ShowAndEnable(int showCommand, BOOL enable) = 0;  // 14
};

class IMeasureItem {
public:
    virtual ~IMeasureItem() = default;                           // 0
    // Nonzero when the control answers WM_MEASUREITEM.
    virtual int GetMeasureFlag() = 0;                            // 1
    virtual int MeasureItem(WPARAM wParam, LPARAM lParam) = 0;   // 2
};

// The class interfaces.  A draw slot takes the DRAWITEMSTRUCT of
// WM_DRAWITEM and returns 1 when it has nothing to draw.
class IButton {
public:
    virtual ~IButton() = default;                   // 0
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 1
    virtual int OnClicked() = 0;                    // 2
};
class ISlider {
public:
    virtual ~ISlider() = default;                   // 0
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 1
    virtual int OnScroll() = 0;                     // 2
};
class ICheckBox {
public:
    virtual ~ICheckBox() = default;                 // 0
    virtual int OnClicked() = 0;                    // 1
};
class IRadio {
public:
    virtual ~IRadio() = default;                    // 0
    virtual int OnClicked() = 0;                    // 1
};
class ICombo {
public:
    virtual ~ICombo() = default;                    // 0
    virtual int OnSelChange() = 0;                  // 1
    virtual int OnNotify(WORD code) = 0;            // 2
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 3
};
class ITextArea {
public:
    virtual ~ITextArea() = default;                 // 0
    virtual int OnSelChange() = 0;                  // 1
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 2
};
class IIcon {
public:
    virtual ~IIcon() = default;                     // 0
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 1
};
class IStatic {
public:
    virtual ~IStatic() = default;                   // 0
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 1
};
class IText {
public:
    virtual ~IText() = default;                     // 0
    virtual int OnChange() = 0;                     // 1
    virtual int OnNotify(WORD code) = 0;            // 2
};
// The spin text's own interface (an edit with an up-down buddy): draw, the
// up-down control's scroll, and the id of that up-down control.
class ISpin {
public:
    virtual ~ISpin() = default;                     // 0
    virtual int Draw(DRAWITEMSTRUCT* item) = 0;     // 1
    virtual int OnScroll() = 0;                     // 2
    virtual WORD GetSpinId() = 0;                   // 3
};

// A control that works with a second UI-core binding besides its own: it
// takes the binding of another control of its dialog (the layout page hands
// its preview control the binding of the layout choice).
class ILinkedBinding {
public:
    virtual ~ILinkedBinding() = default;                   // 0
    virtual int LinkSecondBinding(IComCtrl* source) = 0;   // 1
};

// The control factory: makes the control object for a code (generic kind
// << 16 | control id) of a dialog, or null for a code it does not make; it
// may throw.  The settings controls install theirs; until a factory is
// installed no control objects are made and a dialog shows its windows
// alone.
using ControlFactory = std::function<IComCtrl*(DWORD code, CPsDlgObj* owner)>;
// Installs the factory (an empty one removes it).
void SetControlFactory(ControlFactory factory);
bool HasControlFactory();
// Asks the installed factory; null without one.
IComCtrl* CreateControl(DWORD code, CPsDlgObj* owner);

}  // namespace UIProc
