// Rendering: a window and its visible children painted into the window's
// surface in a plain flat look, as a person would see them, and written as
// PNG. The built-in classes paint themselves with the graphics calls
// (text through the measurer in use); owner-drawn controls get WM_DRAWITEM
// through their parents exactly as when they run; windows of other classes
// get WM_PAINT and keep what they drew on their surfaces.
#pragma once

#include <filesystem>

#include "platform/window/window.h"

namespace zv {

// Paints the window and its visible children into its surface. FALSE for a
// bad handle.
BOOL RenderWindow(HWND hWnd);
// RenderWindow, then the surface as a PNG of the window's size.
BOOL RenderWindowPng(HWND hWnd, const std::filesystem::path& file);

}  // namespace zv
