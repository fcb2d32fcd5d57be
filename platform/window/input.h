// The input source of the window system: what a person would do to a
// dialog, as steps. Tests give a script per dialog (by template id or by
// caption) through these calls; the host tool reads the same steps from a
// script file, one step a line:
//
//   # a comment; blank lines are skipped
//   dialog 1238            the steps below are for the dialog of template 1238
//   dialog "Page Setup"    ... or for the dialog with this caption
//   settext 1001 some text
//   type 1001 abc          focus the edit and type the characters
//   click 1                press and release the left button on control 1
//   choose 1002 #3         the fourth entry of a list or combo box
//   choose 1002 Letter     the entry with this text (in a list view: a
//                          click on the row, by number or first column)
//   select 1002 #0 #3      a multi-select list box: exactly these entries
//                          selected (none after "select 1002" alone)
//   track 1003 40          move a track bar (or up-down control) to 40
//   spin 1005 up 3         press an up-down control's up (or down) arrow,
//                          three times (once without a count)
//   focus 1004             give a control the focus (the edit that had it
//                          is left: EN_KILLFOCUS)
//   key F1 1001            a key on a control (F1, Enter, Escape, Tab,
//   key Ctrl+1             Space, a letter or digit, Ctrl+ any of these);
//                          without a control, on the focused window
//   hold Ctrl+Alt+F11      keys held down during the next step (Ctrl,
//                          Shift, Alt and at most one letter, digit or F1-F12)
//   rightclick 1001
//   hover 1001
//   dblclick 1000 40,25    a double click with the left button: press,
//                          release, the second press (WM_LBUTTONDBLCLK) and
//                          release, at X,Y in the control's client area
//                          (without a point, at its centre)
//   rdblclick 1001         ... with the right button
//   answer box yes         the answer of the next message box (ok, cancel,
//                          yes, no, abort, retry, ignore, or a number)
//   answer menu 2          the next menu chooses its second item (0: none)
//   answer file C:\x\a.txt the next open or save dialog chooses this path
//   answer file cancel     ... or is cancelled
//   answer folder C:\x     the next folder browser chooses this folder (or cancel)
//   end 1                  EndDialog with this result
//   page 2                 a property sheet's second page (PSM_SETCURSEL)
//   command 57664          WM_COMMAND with this id to the window (a menu
//                          item's command)
//   drag 1001 20,8 1002 40,30
//                          press the left button at a point, move through
//                          the points after it, release at the last; a point
//                          is X,Y in the client area of the control named
//                          before it (the second lies in control 1002 here)
//   drag 1001 20,8 wait 150 20,60
//                          ... "wait MS" holds the mouse where it is while
//                          that much time passes (timers fire on the way)
//   rightdrag 1001 20,8 20,60   the same with the right button
//   band 1001 190,5 190,90 150  a rubber band: press at the first point,
//                          move to the second (it may lie outside the
//                          control), hold there 150 ms (0 without), release
//   tick 75                the clock moves on 75 ms: window timers that came
//                          due fire
//   render after-change    a picture of the dialog under this name (letters,
//                          digits, '-', '_' and '.'; the caller's observer
//                          writes it, the step itself changes nothing)
//
// A control id names a control of the dialog; in a property sheet, the
// sheet's own buttons first, then the controls of the page in view; else
// the first visible control of that id anywhere in the window (one on a
// toolbar of a frame window); for a click, hover or drag, else the button
// of a visible toolbar with that command (a point of a drag then lies in
// the button's rectangle).
//
// Steps before any "dialog" line are for the first dialog that runs.
//
// Clicks, double clicks, hovers, drags and bands are mouse input as a person's hand gives
// it: each message goes to the window under its point when a message loop
// takes it (or to the window holding the capture then), so a drag that
// starts a loop of its own under the capture feeds that loop. A control
// that is hidden gets nothing (what lies below the point does), and a
// disabled one gets nothing either (its parent gets the input, as on the
// desktop); such a step is played all the same and told on the debugger
// output ("input: line N: ..."). Time passing ("wait", "tick") moves the
// window system's clock from one due timer to the next, so each timer fires
// as often as it would in that time, on the fake clock of tests and on the
// steady clock alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

namespace zv {

struct InputStep {
  enum Op { SetText, Type, Click, Choose, Track, Key, RightClick, Hover, AnswerBox, AnswerMenu, End, Page,
            AnswerFile, AnswerFolder, Select, Spin, Focus, Render, Command, Drag, Band, Tick, DoubleClick, RightDoubleClick } op = End;
  int control = 0;        // control id; 0 for the dialog itself or the focus
  std::u16string text;    // SetText, Type, Choose by text, file and folder answers (the path), Render (the name)
  int value = 0;          // Choose by index (-1: by text), Track, Key (virtual key), answers (file, folder: 1 to cancel),
                          // End, Page (from 1), Spin (arrow presses: up positive, down negative)
  bool ctrl = false;      // Key with Ctrl held
  std::vector<int> indices;  // Select: the entries selected
  std::vector<int> held;     // virtual keys held down while the step runs
  // Drag and Band: the points (control, X,Y in its client area) and the
  // milliseconds held at each before going on. Drag: value 1 for the right
  // button. Tick: value the milliseconds. DoubleClick, RightDoubleClick:
  // the one point, when the line gives it.
  struct Point {
    int control = 0;
    POINT at{};
    int waitMs = 0;
  };
  std::vector<Point> path;
  int line = 0;           // the line of the script file
};

struct InputScript {
  // Which dialog the steps are for: a template id, a caption, or neither
  // (the first dialog that runs).
  UINT templateId = 0;
  std::u16string caption;
  std::vector<InputStep> steps;
};

// Gives the script to the dialogs it names; a later script for the same
// dialog replaces the earlier. Each modal run of the dialog plays the script
// from its first step.
void SetDialogInput(InputScript script);
// For a tool that opens a dialog itself: a script for the next modal dialog
// that starts, ahead of the scripts by template or caption, used once (null:
// none, as after a dialog that could not start).
void SetNextDialogInput(const InputScript* script);
// Removes every script and queued answer.
void ClearInput();
// Reads a script file's text: the scripts of its "dialog" sections. False
// with "line N: reason" for a line it cannot read.
bool ParseInputScripts(std::string_view text, std::vector<InputScript>* out, std::string* error);
// Called after each step a modal loop plays (for renders of every step).
void SetInputObserver(std::function<void(HWND dialog, const InputStep&)> observer);

// Performs one step on a dialog now (modal or not), dispatching the
// messages it posts to this thread's queue. False for a control the dialog
// does not have.
bool PerformInputStep(HWND dialog, const InputStep& step);

// For the modal loop: whether a script exists for the dialog; binding the
// running dialog to it; the next step (false when none is left); unbinding.
bool HasDialogInput(UINT templateId, const std::u16string& caption);
void BeginDialogInput(HWND dialog, UINT templateId, const std::u16string& caption);
bool RunDialogInputStep(HWND dialog);
void EndDialogInput(HWND dialog);

}  // namespace zv
