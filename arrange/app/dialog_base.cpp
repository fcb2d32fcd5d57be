/*
 * Runs a modal dialog from a template in memory and ties its window to the C++ object. DoModal
 * passes the object as the creation parameter, Proc stores it in the window at WM_INITDIALOG, and
 * later messages reach the virtual handlers through it. In the id display mode OnInitDialog also
 * makes a tooltip window that holds no texts of its own: it asks for each one when needed, and
 * OnToolTipText answers.
 */
#include "arrange/app/dialog_base.h"

#include <vector>

#include "arrange/app/form_messages.h"
#include "arrange/app/tooltip_text.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"

namespace zv::arr {

namespace {

constexpr DWORD kVisibleGroupBox = 0x50000007;

// The whole style must match, so a group box with one more bit, such as WS_DISABLED, is passed
// over. TRUE keeps the enumeration going.
BOOL CollectGroupBoxes(HWND h, LPARAM lParam) {
  if (DWORD(GetWindowLongPtrW(h, GWL_STYLE)) == kVisibleGroupBox)
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(h);
  return TRUE;
}

BOOL AddTool(HWND h, LPARAM lParam) {
  const auto* self = reinterpret_cast<const COrleskDlg*>(lParam);
  // EnumChildWindows also visits deeper descendants, such as the edit field inside a combo box;
  // only direct children become tools.
  if (GetParent(h) != self->Hwnd()) return TRUE;
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // The tool is named by its window handle, and the tooltip subclasses that window to see its
  // mouse messages without any relaying.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = self->Hwnd();
  ti.uId = reinterpret_cast<UINT_PTR>(h);
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(self->ToolTip(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  return TRUE;
}

}  // namespace

INT_PTR COrleskDlg::DoModal() {
  const void* tmpl = app_.ui ? app_.ui->GetDlgTemplate(GetTemplateId()) : nullptr;
  if (!tmpl) return 2;
  // Scripts and pictures know the dialog by its template id.
  SetNextDialogId(GetTemplateId());
  const INT_PTR r = DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(tmpl), parent_, &COrleskDlg::Proc,
                                            reinterpret_cast<LPARAM>(this));
  // The window is gone once the modal call returns, so Hwnd() must not go on giving its handle.
  hwnd_ = nullptr;
  tooltip_ = nullptr;
  return r == -1 ? 2 : r;
}

INT_PTR COrleskDlg::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<COrleskDlg*>(lParam);
    SetWindowLongPtrW(h, DWLP_USER, lParam);
    self->hwnd_ = h;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<COrleskDlg*>(GetWindowLongPtrW(h, DWLP_USER));
  // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG has stored the object.
  if (!self) return FALSE;
  if (INT_PTR result = FALSE; RouteFormMessage(self, h, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      // A derived dialog sees every command first, ids 1 and 2 included, and can keep OK or Cancel
      // from closing it by returning true.
      if (self->OnCommand(id, code)) return TRUE;
      if (id == 1) self->OnOK();
      if (id == 2) self->OnCancel();
      return id == 1 || id == 2;
    }
    case WM_DESTROY:
      if (self->tooltip_ && IsWindow(self->tooltip_)) DestroyWindow(self->tooltip_);
      self->tooltip_ = nullptr;
      return FALSE;
  }
  return FALSE;
}

BOOL COrleskDlg::OnInitDialog() {
  if (!app_.idDisplay) return 1;
  std::vector<HWND> boxes;
  EnumChildWindows(hwnd_, CollectGroupBoxes, reinterpret_cast<LPARAM>(&boxes));
  for (HWND b : boxes) SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  tooltip_ = CreateWindowExW(0, u"tooltips_class32", u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd_, nullptr,
                             nullptr, nullptr);
  // AddTool reads the tooltip handle back through the object, so tooltip_ has to be set before
  // this.
  if (tooltip_) EnumChildWindows(hwnd_, AddTool, reinterpret_cast<LPARAM>(this));
  return 1;
}

bool COrleskDlg::OnToolTipText(NMHDR* nm) {
  if (!app_.idDisplay || !IsToolTipTextRequest(nm)) return false;
  const UINT id = ToolTipControlId(nm);
  PutToolTipText(nm, id ? DialogIdsText(GetTemplateId(), id) : std::u16string());
  return true;
}

void COrleskDlg::OnRButtonDblClk(UINT flags, POINT pt) {
  if (!app_.idDisplay || !hwnd_) return;
  ShowChildIds(hwnd_, GetTemplateId(), flags, pt);
}

}  // namespace zv::arr
