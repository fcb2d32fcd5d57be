// What the controls of the stamp and tint dialogs share: the constants of
// each family (the UI functions, controls and strings a stamp control and
// its tint twin differ in), the dialog's mode and the lock rule.
//
// Marks: the current mark is the current item of the family's mark
// function; ids up to 767 are built in, 768 the unsaved settings, 769 and
// above the marks the user registered (only these are ever deleted).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace UICore {
class CCoreBaseInfo;
class CUICore;
}

namespace UIProc {

class CPsDlgObj;
class CUIProcMgr;

struct StampTintFamily {
    DWORD markFunction;      // the current mark (210 / 211)
    DWORD listFunction;      // the marks (238 / 239)
    DWORD userListFunction;  // the registered marks (249 / 250)
    DWORD lockFunction;      // 1: the administrator locked the family (516 / 515)
    DWORD topTextFunction;   // the text the change-top check box tests (620 / 614)
    DWORD deleteMessage;     // the delete question (5010 / 5011)
    DWORD defaultName;       // the default mark name and text (60081 / 60082)
    WORD preview;            // the preview control (16703 / 16780)
    WORD angleSlider;        // the slider beside the angle edit (16756 / 16815)
    WORD securityText;       // the text receiving security strings (16711 / 16787)
    WORD securityAdd;        // its add button (16713 / 16788)
    WORD dialog;             // the dialog template (1218 / 1219)
    int engine;              // the stamp manager (0 stamps, 1 tint blocks)
};

extern const StampTintFamily kStampFamily;
extern const StampTintFamily kTintFamily;

inline constexpr DWORD kFirstUserMark = 769;
inline constexpr DWORD kCustomMark = 768;
inline constexpr DWORD kColourLock = 586;      // 1: a mark also sets the colour mode
inline constexpr DWORD kColourMode = 801;      // 2 colour, 1 monochrome
inline constexpr DWORD kRegisterLimits = 997;  // "bc" the limit, "bd" the item to select
inline constexpr DWORD kTintPlacement = 227;   // 2: the tint text keeps three lines
inline constexpr DWORD kMarkWarningCaption = 2001;
inline constexpr DWORD kMarkConfirmCaption = 2002;

UICore::CUICore* XmlCoreOfOwner(CPsDlgObj* owner);
// Add mode: the owner is a stamp or tint dialog opened to add a mark.
bool IsAddMode(CPsDlgObj* owner);
// The owner is that family's dialog in add mode.
bool IsAddModeOf(CPsDlgObj* owner, WORD templateId);
DWORD CurrentMark(CPsDlgObj* owner, const StampTintFamily& family);
// The item's id, -1 without one.
LONG MarkIdOf(const UICore::CCoreBaseInfo* item);
// The lock rule: a nonzero state stays; 2 when the family is locked or,
// with the rights check, when the user may not administer the printer
// (594 not 1); else 0.
int ApplyLockRule(CPsDlgObj* owner, const StampTintFamily& family, int state, bool rightsCheck);
// Whether nothing but blanks (U+0020, U+3000) and "\r\n" pairs is left.
bool IsBlankName(const std::u16string& text);

}  // namespace UIProc
