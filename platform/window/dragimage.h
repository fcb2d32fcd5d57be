// The drag image of image lists: one image carried with the mouse while a
// drag runs, drawn over the window it is locked to (or over whatever lies
// under it when it is locked to the screen) when that window is rendered.
//
// ImageList_BeginDrag takes a copy of one image of a list with its hot spot
// (the point of the image that sits at the drag position), ending a drag
// that still runs. ImageList_DragEnter locks the drag to a window (null: the
// screen) and shows the image at X,Y, relative to the window's upper left
// corner (of its frame, not its client area; on the screen, in screen
// coordinates); ImageList_DragMove moves it there, ImageList_DragLeave hides
// it and lets the window go, ImageList_DragShowNolock shows or hides it
// without letting the window go, and ImageList_EndDrag ends the drag. Each
// answers FALSE when no drag runs.
#pragma once

#include "platform/gdi/imagelist.h"
#include "platform/window/window.h"

BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragLeave(HWND hwndLock);
BOOL ImageList_DragShowNolock(BOOL fShow);
void ImageList_EndDrag();
// The list of the running drag (the caller does not destroy it), with the
// drag position in the locked window's coordinates and the hot spot; null
// when no drag runs.
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);

namespace zv {

// For rendering: draws the shown drag image over a window's client area
// in dc (its picture at the client's origin), when the drag is locked to
// the window, to a child of it, or to the screen.
void PaintDragImage(HWND hWnd, HDC dc);

}  // namespace zv
