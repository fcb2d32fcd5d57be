// Answers to tooltip text requests (TTN_NEEDTEXTA and TTN_NEEDTEXTW) of the
// arranger's windows: the UI library's text of the control id, or in the id
// display mode the ids themselves.
#pragma once

#include <string>

#include "arrange/engine/drv_ui_dll.h"
#include "platform/window/controls.h"

namespace zv::arr {

// The Shift key in a mouse message's key flags (MK_SHIFT).
constexpr UINT kMkShift = 0x4;

// Whether the notification is a text request of either width.
bool IsToolTipTextRequest(const NMHDR* nm);
// The tool's control id: the window's control id when the request names the
// tool by window handle (TTF_IDISHWND), else the request's id.
UINT ToolTipControlId(const NMHDR* nm);
// The text into the request's own 80-character buffer (79 and the
// terminator), in the ANSI code page for the A request.
void PutToolTipText(NMHDR* nm, const std::u16string& text);
// The UI text of the control id (empty for id 0 or without a text).
void FillToolTipText(const CDrvUIDll* ui, NMHDR* nm);
// "CtrlID(StringID) = <id>" for a toolbar button or a window on the toolbar,
// else "DialogID = <form>  CtrlID = <id>".
void FillToolTipIds(NMHDR* nm, HWND toolbar, UINT formId);
std::u16string DialogIdsText(UINT dialogId, UINT controlId);
// The two-line form of the control-id display.
std::u16string DialogIdsLines(UINT dialogId, UINT controlId);
// A window's text, for the control-id display with Shift.
std::u16string WindowTextOf(HWND h);
// The message box of the control-id display: OK, no caption of its own.
void ShowIdMessage(HWND owner, const std::u16string& text);
// The control-id display of a right double-click on a window of that
// template: the child under the point (client coordinates) by its ids, or
// by its text with Shift in the key flags; nothing when no child is there.
void ShowChildIds(HWND window, UINT templateId, UINT flags, POINT pt);

}  // namespace zv::arr
