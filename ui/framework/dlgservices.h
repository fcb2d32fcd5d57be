// Services of the settings pages and dialogs around the UI process manager:
// restoring the functions the model marks as restorable ("bg" bit 0) to
// their installation defaults, the locale's paper for the paper defaults,
// the UI functions of a dialog, two text operations, message boxes of UI
// strings, and the notice the user can hide for good.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/window.h"

namespace UIProc {

class CPsDlgObj;
class CUIMgr;
class CUIProcMgr;

// Whether the function may be restored now: the lock functions 517 (204 to
// 209 and 508), 516 (210), 515 (211), 518 (509) at item 1 forbid it, a
// missing lock allows it; 502 follows its own rule over 232 to 237, 516,
// 517, 210 and 591.
int CanRestore(CUIMgr* manager, DWORD function);
// Makes the function's installation default current, by its kind: the
// papers (200, 203) through RestoreDefaultPaper, a multiple selection
// through the functions its items name ("g"), a number or a text from the
// installed default, any other the model's default item.  1, or 0 when a
// default or item is missing or a selection fails.
int Restore(CUIMgr* manager, DWORD function);
// The model's default paper, the locale's paper (letter or A4) instead of
// an A4 default on a model whose language is not Japanese when the function
// has that item; made current.
int RestoreDefaultPaper(CUIMgr* manager, DWORD function);
// Restores every restorable function: the changed ones first, then the rest
// in ascending order, 502 last.  1.
int RestoreDefaultFunctions(CPsDlgObj* dialog);

// The locale's paper as the XML UI core asks for it: 1 (letter) when
// GetLocaleInfoW's LOCALE_IPAPERSIZE answers "1", else 9 (A4).
DWORD LocaleDefaultPaper();
// Installs LocaleDefaultPaper as the UI core's locale-paper service (once
// per process; the UI process manager does it).
void InstallLocalePaperService();

// The UI functions of a template's controls (GatherDialogFunctions); with
// the filter, the controls 17111 and 17134 are left out.  Nothing for a
// template without a control table.
void GetDialogFunctions(WORD templateId, CUIProcMgr* manager, std::vector<std::pair<DWORD, DWORD>>* out,
                        int filter);

// Cuts the text at its first CR LF.
void CutAtLineBreak(std::u16string* text);
// Removes trailing CR LF pairs, blanks and ideographic spaces while the text
// keeps at least one character; a lone LF stops the trimming.
void TrimTrailingLineBreaks(std::u16string* text);

// MessageBoxW with the UI strings of the text and caption ids (a missing
// string is an empty text).
int MessageBoxByID(HWND parent, CUIMgr* manager, DWORD textId, DWORD captionId, UINT style);

// The hide-able notice (template 1243): 1 without showing anything when the
// user has hidden the message for this printer, else the dialog's result.
// The text is the given one or the UI string of the message id.
INT_PTR ShowNextHideMessage(CPsDlgObj* dialog, int messageId, const WCHAR* text);
inline constexpr WORD kNextHideMessageDialog = 1243;

// The notice's dialog object, made by the class that owns the notice's
// check box and layout; until it is installed, a plain modal dialog of
// template 1243 without a snapshot.
using NextHideMessageMaker = std::function<CPsDlgObj*(CUIProcMgr* manager, int messageId, DWORD captionId,
                                                      UINT style, const std::u16string& text)>;
void SetNextHideMessageMaker(NextHideMessageMaker maker);

}  // namespace UIProc
