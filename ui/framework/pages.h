// The property pages of the document and printer property sheets, over the
// dialog object: the plain settings page (its controls made at
// InitDialog), the base page (the printer information acquired at its first
// activation, the form settings checked before it applies), the layout page
// (two of its controls linked) and the favourites page (the "show first"
// choice stored when it applies).
#pragma once

#include <string>

#include "ui/framework/psdlgobj.h"

namespace UIProc {

class CUIMgr;

// The page control ids the classes look for.
inline constexpr WORD kStatusItemA = 10015, kStatusItemB = 10020;
inline constexpr WORD kLayoutPreview = 10201, kLayoutChoice = 10203;
inline constexpr WORD kShowFirstCheck = 10702;
// The form dialog run before the base page applies, its warning.
inline constexpr WORD kFormConfirmDialog = 1254;
inline constexpr DWORD kFormTextMissingMessage = 5020, kFormTextCaption = 2002;

class CNormalPs : public CPsDlgObj {
public:
    CNormalPs(CUIProcMgr* manager, PFNCOMPROPSHEET callback, HANDLE comPropSheet, WORD templateId);
    int InitDialog() override;  // 19: applied flag 0, the controls made
};

class CBasePs : public CNormalPs {
public:
    using CNormalPs::CNormalPs;
    // Sets the manager's flag 0x40, then as CNormalPs.
    int InitDialog() override;
    // The first activation per manager asks the printer for its information
    // (or drops the stored status on the USB-memory port); then RefreshAll.
    int OnSetActive() override;
    // The form-text check; the page stays (PSNRET_INVALID_NOCHANGEPAGE) when
    // it refuses, else the page applies.
    int OnApply() override;

private:
    // 1 when the page refused to apply (DWLP_MSGRESULT set).
    int CheckFormTexts();
};

class CLayoutPs : public CNormalPs {
public:
    using CNormalPs::CNormalPs;
    int InitDialog() override;
};

class CFavoritePs : public CNormalPs {
public:
    using CNormalPs::CNormalPs;
    // "SHOWFIRST" from the check box 10702 (when the page has its control),
    // then the page applies.
    int OnApply() override;
};

// The favourites key of the manager's printer and user:
// "SOFTWARE\ZAVRO\PRINTER\<driver>\FavoriteData\<user>\<printer>", the
// driver being the install name of the driver INI, or the spooler's driver
// name when the INI has none.  0 without printer or driver information.
int GetFavoriteDataKey(CUIMgr* manager, std::u16string* key);
inline constexpr WCHAR kShowFirstValue[] = u"SHOWFIRST";

}  // namespace UIProc
