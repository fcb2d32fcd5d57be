// The arranger's frame window: the shared top-level window the spooler job
// hook finds by the property named by the job exchange store's name, with
// menu 128 (its texts from the UI library) in a menu bar along its top, a
// status bar (59393) of one pane that shows one status text, toolbar 139
// (59392) docked above the status bar with three combo boxes in the places
// of 32782, 32783 and 32784, the view (59648) between them, the title from
// the UI library, tooltips answered by control id, the UI flag word the
// views set, and the close that hands the running flag back. Menu, toolbar
// and version block are the program's own resources.
#pragma once

#include <array>
#include <string>

#include "arrange/app/progress_bar.h"
#include "arrange/engine/context.h"
#include "platform/gdi/text.h"
#include "platform/window/window.h"

namespace zv::arr {

constexpr UINT kToolbarId = 59392;
constexpr UINT kViewId = 59648;
constexpr UINT kFrameMenu = 128, kFrameToolbar = 139;
// The menu bar's band along the top of the frame's client area.
constexpr int kMenuBarHeight = 20;
// The framework's set-message-string message: wParam a command id (the
// framework's prompt of it), lParam a text, or neither.
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr DWORD kSizingBorder = 0x00040000, kMaximizeBox = 0x00010000, kMinimizeBox = 0x00020000;

class CDrvUIDll;

// Sets the item at that position to the UI text (menu item information of
// type text); false when the item does not exist.
bool SetMenuItemText(HMENU menu, int position, UINT textId, const CDrvUIDll* ui);
// The frame menu's texts: top-level items 0 and 1 get 10071 and 10077, the
// five items of the first pop-up 10072 to 10076, the two of the second 10078
// and 10079. Nothing without the menu or either pop-up.
void LoadMenuTexts(HMENU menu, const CDrvUIDll* ui);

// What the active view answers for the toolbar's view-dependent items.
struct ToolbarViewAnswers {
  bool blankPages = false;    // 32774 and 32797
  bool moves = false;         // 32775 to 32778
  int mode = 0;               // 32779 in modes 1 to 3
  bool firstCombo = false;
};

// The application's commands (its message map): true when handled. The
// code is the notification's (0 for the toolbar and menus, CBN_SELCHANGE
// for a choice).
using FrameCommandFn = bool (*)(void* context, UINT id, UINT code);

class CMainFrame {
 public:
  CMainFrame(const ArrangerContext& app, std::string storeName) : app_(app), storeName_(std::move(storeName)) {}
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // The frame's style on a desktop of that size: below 820 x 700 it can be
  // sized and maximized, above it has a fixed size.
  static DWORD FrameStyle(SIZE desktop);
  // Creates the frame (the shared top-level window) and its status bar;
  // false when a step fails.
  bool Create();
  HWND Hwnd() const { return hwnd_; }
  HWND StatusBar() const { return statusBar_; }
  HWND ToolBar() const { return toolbar_; }
  HMENU Menu() const { return menu_; }
  // Combo box 0, 1 or 2 (32782, 32783, 32784).
  HWND Combo(int i) const { return combos_[size_t(i)]; }

  // Hides (true) or shows the layout view's toolbar items and the combo
  // boxes.
  void ShowLayoutControls(bool hide);
  // Enables the toolbar from the flag word and the active view's answers
  // (null: no active view).
  void UpdateToolbarButtons(int flags, const ToolbarViewAnswers* view);
  void SelectFirstCombo(int value) { SelectCombo(0, value); }
  void SelectSecondCombo(int value) { SelectCombo(1, value); }
  void SelectThirdCombo(int value) { SelectCombo(2, value); }
  int GetFirstComboData() const { return ComboData(0); }
  int GetSecondComboData() const { return ComboData(1); }
  int GetThirdComboData() const { return ComboData(2); }
  // Places the bars and the view (child 59648) in the client area.
  void RecalcLayout();
  // Sizes the frame to hold a form of that size whole with the menu bar and
  // the bars (as far as the desktop allows), then lays it out.
  void FitToView(SIZE form);

  // The window procedure of the frame's class.
  static LRESULT FrameProcForClass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  // The toolbar's procedure in front of its own: the commands of the
  // choices it holds go on to the frame.
  static LRESULT ToolbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

  // The format filled with the value; "-" when either is missing. Shown
  // through the set-message-string message.
  void SetStatusText(const char16_t* format, const char16_t* value);
  const std::u16string& StatusText() const { return status_; }
  // The title becomes UI text 10000 unless it already is (ignoring case).
  void UpdateTitle();
  void SetUIFlags(int flags) { uiFlags_ = flags; }
  int UIFlags() const { return uiFlags_; }
  // Command 32807 is enabled by bit 0x2000 of the flag word.
  bool IsCommand32807Enabled() const { return (uiFlags_ & 0x2000) != 0; }
  // The running flag that closing clears (the application's).
  void SetRunningFlag(bool* running) { running_ = running; }
  // Commands the frame does not handle go here first; Exit (57665) closes
  // the frame.
  void SetCommandHandler(FrameCommandFn handler, void* context) {
    command_ = handler;
    commandContext_ = context;
  }
  // Asks the document whether to save (null: nothing to ask); false keeps
  // the window.
  void SetCloseQuery(bool (*query)(void*), void* context) {
    closeQuery_ = query;
    closeContext_ = context;
  }

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnSetMessageString(WPARAM id, LPARAM text);
  bool OnClose();
  bool CreateToolBar();
  bool CreateCombo(int i);
  void SelectCombo(int i, int value);
  int ComboData(int i) const;
  void PaintMenuBar();

  const ArrangerContext& app_;
  std::string storeName_;
  HWND hwnd_ = nullptr, statusBar_ = nullptr, toolbar_ = nullptr;
  HMENU menu_ = nullptr;
  std::array<HWND, 3> combos_{};
  std::array<HFONT, 3> fonts_{};
  std::u16string status_;
  int uiFlags_ = 0;
  UINT lastMessage_ = 0;
  bool* running_ = nullptr;
  bool (*closeQuery_)(void*) = nullptr;
  FrameCommandFn command_ = nullptr;
  void* commandContext_ = nullptr;
  void* closeContext_ = nullptr;
};

}  // namespace zv::arr
