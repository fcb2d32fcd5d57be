// UIProc::CHelp: the help object of a UI process manager.  It shows the two
// help windows of the settings UI from the manager's help file: a topic
// window for a page or dialog (the sheet's Help button) and a small
// what's-this window next to the cursor for one control (F1, or the
// one-item context menu).  Both windows are reused: a new request moves the
// existing window and shows the new topic in it.
//
// Help goes to the platform's HTML Help, bound at run time by name from the
// help engine's module.  A help file that does not exist shows nothing and
// reports nothing.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

class IUIResource;

namespace UIProc {

class CHelp : public CErrorTrap {
public:
    // Help types.
    static constexpr int kWhatsThis = 0;    // what's-this window for a control
    static constexpr int kTopic = 1;        // topic window for a page or dialog
    static constexpr int kContextMenu = 2;  // a menu offering the what's-this window

    CHelp() = default;
    CHelp(const CHelp&) = delete;
    CHelp& operator=(const CHelp&) = delete;
    // Posts WM_CLOSE to the help windows that still exist, clears the path.
    ~CHelp() override;

    // Opens or moves the help window of the type for a topic number of the
    // help file ("<path>::/html/<five digits>.htm>" + the window type's
    // name).  Type 2 first tracks a popup menu at the cursor with the one
    // item whose text is the UI string menuStringId; nothing is shown when
    // the item is not chosen or the string does not exist.  A null owner
    // stands for the desktop.  Any other type does nothing.
    void Show(HWND owner, IUIResource* resources, int type, DWORD topic, DWORD menuStringId);

    // The window of the topic (type 1) and the what's-this window (types 0
    // and 2), null while none is shown.
    HWND TopicWindow() const { return topicWindow_; }
    HWND WhatsThisWindow() const { return whatsThisWindow_; }

    // The help file's path (Windows form), set by the manager's Initialize.
    std::u16string path;

private:
    HWND topicWindow_ = nullptr;
    HWND whatsThisWindow_ = nullptr;
};

// The rectangles of the help windows on a screen of width w and height h:
// the topic window in the right part of the screen, the what's-this window
// a quarter of the screen wide and high beside the cursor (to its left or
// above it when it would leave the screen).
RECT HelpTopicRect(int w, int h);
RECT HelpWhatsThisRect(int w, int h, POINT cursor);

}  // namespace UIProc
