/*
 * Runs a notice that the user can hide, outside the settings pages, and reports how its layout
 * came out. RunHideableMessage sets a maker that builds a HostMessage in place of the usual dialog
 * object. HostMessage lets its base class lay the dialog out, then prints the positions and
 * renders the picture while WM_INITDIALOG is still being handled. The dialog input has to be set
 * before the notice is shown, either by the caller or here as a single click on OK. Whether the
 * maker was called tells a hidden notice from a shown one.
 */
#include "tools/zvhost/message_dialog.h"

#include <cstdio>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/render.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/window_events.h"
#include "ui/controls/nexthidemsg.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uiprocmgr.h"

namespace zvhost {

namespace {

// The notice as the settings pages make it, telling where its layout put
// the controls and rendering itself once it is laid out and filled.
class HostMessage : public UIProc::CNextHideMsgDlg {
 public:
  HostMessage(UIProc::CUIProcMgr* manager, int messageId, DWORD captionId, UINT style, const std::u16string& text,
              const std::string& png)
      : CNextHideMsgDlg(manager, messageId, captionId, style, text), png_(png) {}

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The base class comes first, since the controls are in place and filled only after it has
    // handled WM_INITDIALOG.
    const LRESULT result = CNextHideMsgDlg::WindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_INITDIALOG) {
      RECT r{};
      GetWindowRect(hwnd, &r);
      std::printf("Notice %d, style 0x%X: dialog at %ld,%ld, %ld x %ld\n", MessageId(), unsigned(Style()),
                  long(r.left), long(r.top), long(r.right - r.left), long(r.bottom - r.top));
      for (int id : {int(UIProc::kMessageIconId), int(UIProc::kMessageLabelId), int(UIProc::kNextHideCheckId), IDOK}) {
        HWND c = GetDlgItem(hwnd, id);
        // Not every notice has each of these controls; a missing one is skipped without a line.
        if (c == nullptr) continue;
        RECT w{};
        GetWindowRect(c, &w);
        // Window rectangles are in screen coordinates, so the corner is converted to be relative
        // to the dialog's client area. The dialog's own line above stays in screen coordinates.
        POINT a{w.left, w.top};
        ScreenToClient(hwnd, &a);
        std::printf("  control %d at %ld,%ld, %ld x %ld\n", id, long(a.x), long(a.y), long(w.right - w.left),
                    long(w.bottom - w.top));
      }
      if (!png_.empty()) {
        // The dialog is not yet visible during WM_INITDIALOG, so it is shown before it is
        // rendered.
        ShowWindow(hwnd, SW_SHOW);
        if (zv::RenderWindowPng(hwnd, png_))
          std::printf("Rendered %ld x %ld pixels to %s\n", long(r.right - r.left), long(r.bottom - r.top), png_.c_str());
        else
          renderFailed = true;
      }
    }
    return result;
  }
  // Static because RunHideableMessage has no hold on the dialog object, which is handed over to
  // the code that runs the notice.
  static inline bool renderFailed = false;

 private:
  std::string png_;
};

}  // namespace

int RunHideableMessage(UIProc::CUIProcMgr& manager, int messageId, const std::string& png, bool scripted) {
  // Input left from before is cleared first, so that the one OK click is all that is played.
  if (!scripted) {
    // Shown, then closed with its OK button.
    zv::ClearInput();
    zv::InputScript own;
    own.templateId = UIProc::kNextHideMessageDialog;
    zv::InputStep ok;
    ok.op = zv::InputStep::Click;
    ok.control = IDOK;
    own.steps.push_back(ok);
    zv::SetDialogInput(own);
  }
  bool shown = false;
  // The lambda refers to locals of this call, so it must not be used after the function has
  // returned.
  UIProc::SetNextHideMessageMaker([&](UIProc::CUIProcMgr* m, int id, DWORD caption, UINT style,
                                      const std::u16string& text) -> UIProc::CPsDlgObj* {
    shown = true;
    return new HostMessage(m, id, caption, style, text, png);
  });
  // The page the notice is shown over: a dialog object without a window.
  UIProc::CNormalDlg caller(&manager, UIProc::kNextHideMessageDialog, -1);
  const INT_PTR result = UIProc::ShowNextHideMessage(&caller, messageId, nullptr);
  UIProc::InstallNextHideMessage();
  PrintWindowEvents({.steps = false, .helpWindowType = true});
  // Tested before the result, which says nothing about a dialog that was never made; a hidden
  // notice counts as success.
  if (!shown) {
    std::printf("Notice %d is hidden for this user and printer: nothing shown\n", messageId);
    return 0;
  }
  // -1 and 0 are failures to run the dialog; other values are the answer it ended with.
  if (result == -1) Fail(3, "dialog: the script has no steps for dialog 1243, so the notice cannot run");
  if (result == 0) Fail(3, "dialog: the notice's dialog could not be run");
  std::printf("Dialog ended with %d\n", int(result));
  return HostMessage::renderFailed ? 3 : 0;
}

}  // namespace zvhost
