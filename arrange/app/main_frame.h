// The arranger's frame window: the shared top-level window the spooler job
// hook finds by the property named by the job exchange store's name, with a
// status bar (59393) of one pane that shows one status text, the title from
// the UI library, tooltips answered by control id, the UI flag word the
// views set, and the close that hands the running flag back.
#pragma once

#include <string>

#include "arrange/engine/context.h"
#include "platform/window/window.h"

namespace zv::arr {

constexpr UINT kToolbarId = 59392;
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

  // The window procedure of the frame's class.
  static LRESULT FrameProcForClass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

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

  const ArrangerContext& app_;
  std::string storeName_;
  HWND hwnd_ = nullptr, statusBar_ = nullptr;
  std::u16string status_;
  int uiFlags_ = 0;
  UINT lastMessage_ = 0;
  bool* running_ = nullptr;
  bool (*closeQuery_)(void*) = nullptr;
  void* closeContext_ = nullptr;
};

}  // namespace zv::arr
