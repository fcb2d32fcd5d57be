// The base of the arranger's dialogs: the template comes from the driver UI
// library by number (the arranger carries none), the dialog runs modally,
// and in the id display mode it shows the dialog and control numbers as
// tooltips and on a right double-click.
#pragma once

#include <memory>
#include <string>

#include "arrange/engine/context.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace zv::arr {

class COrleskDlg {
 public:
  COrleskDlg(const ArrangerContext& app, UINT templateId, HWND parent)
      : app_(app), templateId_(templateId), parent_(parent) {}
  virtual ~COrleskDlg() = default;
  COrleskDlg(const COrleskDlg&) = delete;
  COrleskDlg& operator=(const COrleskDlg&) = delete;

  // The template number each dialog supplies.
  virtual UINT GetTemplateId() const { return templateId_; }
  // The dialog's end code; 2 (IDCANCEL) without showing anything when the
  // template cannot be had or the dialog cannot be made from it.
  virtual INT_PTR DoModal();
  // In the id display mode: every visible child group box (style exactly
  // 0x50000007) to the bottom of the Z order, so that the controls inside
  // get the mouse and the tooltips, and the tooltips on. 1.
  virtual BOOL OnInitDialog();
  virtual void OnOK() { EndDialog(hwnd_, 1); }
  virtual void OnCancel() { EndDialog(hwnd_, 2); }
  // Commands other than OK and Cancel; true when handled.
  virtual bool OnCommand(WORD /*id*/, WORD /*code*/) { return false; }

  // Tooltip text requests (id display mode only): "DialogID = %d  CtrlID =
  // %d"; the control number 0 gives an empty text. False when not answered.
  bool OnToolTipText(NMHDR* nm);
  // Right double-click (id display mode only): a message box with the ids of
  // the child under the point (client coordinates), or its text with Shift.
  void OnRButtonDblClk(UINT flags, POINT pt);

  HWND Hwnd() const { return hwnd_; }
  HWND ToolTip() const { return tooltip_; }

 protected:
  const ArrangerContext& app_;

 private:
  static INT_PTR Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  UINT templateId_;
  HWND parent_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
};

}  // namespace zv::arr
