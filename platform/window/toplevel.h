// Top-level windows that other processes see: a program registers its main
// window, sets named properties on it, and any process of the machine can
// enumerate the top-level windows, read their properties and ask one to come
// to the foreground. Each such window is a small file under
// $ZV_ROOT/run/windows (a folder closed to other accounts) named by its
// handle; a window whose process has ended is no longer listed. The request
// to come forward is recorded beside the window's file, where its owning
// process takes it (zv::TakeForegroundRequests).
#pragma once

#include "platform/base/types.h"

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Calls proc for every live top-level window until it returns FALSE. TRUE when
// the enumeration ran to its end, FALSE when proc stopped it.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Window properties: SetProp on a window of this process (names up to 255
// characters without control characters), GetProp from any process (null when
// missing), RemoveProp returns the value it removed.
BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData);
HANDLE GetPropA(HWND hWnd, LPCSTR lpString);
HANDLE RemovePropA(HWND hWnd, LPCSTR lpString);
// Records a request to bring the window forward for its owning process. FALSE
// for a window that does not exist (any more).
BOOL SetForegroundWindow(HWND hWnd);

namespace zv {

// Registers a new top-level window of this process; null on failure.
HWND CreateSharedTopLevelWindow();
// Removes a window of this process from the list.
BOOL DestroySharedTopLevelWindow(HWND hWnd);
// The number of requests to come forward made for a window of this process
// since the last call.
UINT TakeForegroundRequests(HWND hWnd);
// Asks a window (of any process) to close, as its close button would: the
// request is recorded for the owning process, which takes it with
// TakeCloseRequests and decides. FALSE for a window that does not exist.
BOOL RequestWindowClose(HWND hWnd);
// The number of close requests made for a window of this process since the
// last call.
UINT TakeCloseRequests(HWND hWnd);

}  // namespace zv
