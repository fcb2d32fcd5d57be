// Window timers and the mouse capture.
//
// Timers run on the window system's clock: the steady clock, or a clock
// that only tests move (zv::UseFakeWindowClock). A timer is due when the
// clock has passed its last firing by its period; GetMessageW and
// PeekMessageW hand out WM_TIMER (wParam the id, lParam 0) for a due timer of
// a window of the calling thread when no posted message comes first, and
// GetMessageW waits until the next timer is due. A due timer fires once
// however many periods have passed.
//
// For tests that drive a window's own message loop, a clock step posted into
// the queue (zv::PostClockStep) moves the fake clock when a message loop
// takes it and hands out the timers it made due at once, in that place of
// the queue: time passed there, with nothing else waiting. On the steady
// clock a step moves the window system's clock on by as much (the input
// source's waits and ticks), so a script plays the same either way.
//
// The capture: SetCapture gives the previous capture window and sends it
// WM_CAPTURECHANGED (lParam the new one); ReleaseCapture sends it to the
// window that had it (lParam 0). One capture per process.
#pragma once

#include "platform/window/window.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
// The id, or 0 (without a window: ERROR_INVALID_PARAMETER, timers are kept
// by window here; a timer procedure is not called, WM_TIMER goes to the
// window). A period below 10 ms counts as 10 ms, as on the desktop. Setting
// an existing id again restarts its period.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

constexpr UINT WM_CAPTURECHANGED = 0x0215;
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

namespace zv {
// true: the clock stands still until AdvanceWindowClock moves it (starting
// at 0); false: the steady clock.
void UseFakeWindowClock(bool fake);
void AdvanceWindowClock(DWORD ms);
// The clock in milliseconds.
uint64_t WindowClockMs();
// Posts a clock step of ms to the window's thread queue (see above).
BOOL PostClockStep(HWND hWnd, DWORD ms);
// The timers of a window (for tests): how many are set.
size_t WindowTimerCount(HWND hWnd);
}  // namespace zv

namespace zv::win {
// For the message loops (the caller holds the window table's lock): a due
// timer of a window of the thread that matches the filter, as a message,
// marked fired unless only peeked at (remove false); false when none is due. The first due time of the thread's
// timers in clock milliseconds (UINT64_MAX: none, or the fake clock).
bool TakeDueTimer(DWORD thread, HWND filter, UINT first, UINT last, MSG* out, bool remove = true);
uint64_t NextTimerDue(DWORD thread);
// A taken message that is a clock step: moves the clock; true with the
// first timer it made due in *msg, false when none (the loop goes on).
bool IsClockStep(const MSG& msg);
// Time passing in the queue (the input source's waits): when a loop takes
// it, the clock moves on to the next due timer of the loop's filter (or by
// the whole time when none comes due sooner), that timer fires there and
// the rest of the time goes back into the queue in its place; so every timer
// fires as often as it would while the time passes.
constexpr UINT kClockStep = 0x7FF1, kClockWait = 0x7FF3;
BOOL PostClockWait(HWND hWnd, DWORD ms);
bool IsClockWait(const MSG& msg);
// Moves the clock on by ms, or less, up to the next due timer of the thread
// that matches the filter; how far it moved.
DWORD AdvanceToNextDue(DWORD thread, DWORD ms, HWND filter, UINT first, UINT last);
bool RunClockStep(DWORD thread, MSG* msg, HWND filter, UINT first, UINT last);
// Drops the window's timers and the capture when it is destroyed.
void ForgetWindowTimers(HWND hWnd);
}  // namespace zv::win
