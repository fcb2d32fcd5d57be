// Icons from the RT_GROUP_ICON and RT_ICON resources of modules, as objects
// of the graphics interface's handle table.
//
// An icon image is a DIB whose header gives twice the icon's height: the
// colour bits (1, 4, 8, 24 or 32 bits per pixel) and behind them the 1-bit
// AND mask (1 where the icon is transparent). A group directory names the
// images of one icon; the image chosen is the one nearest the wanted size,
// then the deepest. An icon is drawn, where it is larger or smaller than
// wanted, by taking the nearest pixel.
//
// Unlike Windows, an icon from LoadIconW is not shared: each call makes a
// new handle, which DestroyIcon frees. Damaged data: NULL with
// ERROR_INVALID_DATA; a handle that is not an icon: ERROR_INVALID_HANDLE.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi/gdi.h"

using HICON = struct ZvIcon*;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// The four system icons LoadIconW gives for a NULL module (pictures of this
// window system: a red disc with a cross, a blue disc with a question mark,
// a yellow triangle with an exclamation mark, a blue disc with an "i").
inline LPCWSTR const IDI_ERROR = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDI_WARNING = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDI_INFORMATION = MAKEINTRESOURCEW(32516);

// The icon at the system size (32 x 32); with a NULL module one of the
// system icons (any other name: NULL with ERROR_RESOURCE_NAME_NOT_FOUND).
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// IMAGE_ICON: cx and cy 0 give the image's own size (the system size with
// LR_DEFAULTSIZE); IMAGE_BITMAP: as LoadBitmapW, at the bitmap's own size
// (cx and cy 0 or equal to it). Files (LR_LOADFROMFILE), cursors and
// stretched bitmaps: NULL with ERROR_NOT_SUPPORTED. LR_SHARED is ignored.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// New bitmaps the caller deletes: the colour image (32 bits) and the mask
// (monochrome, white where transparent), both of the icon's size.
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo);
// DI_MASK ANDs the mask onto the destination, DI_IMAGE then XORs the colour
// image (alone: copies it); DI_NORMAL does both. cx and cy 0 draw at the
// icon's size (the system size with DI_DEFAULTSIZE). istepIfAniCur and
// hbrFlickerFreeDraw are not used.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);
BOOL DestroyIcon(HICON hIcon);

namespace zv {

// The RT_ICON id of the group directory's image nearest the size (then the
// deepest); -1 when the directory is damaged or empty.
int ChooseIconImage(const void* group, size_t size, int cx, int cy);
// An icon from the bytes of an RT_ICON image, at cx x cy (0: its own size).
HICON IconFromImage(const void* data, size_t size, int cx, int cy);
// The RT_ICON image (32 x 32, 32 bits with its AND mask) of a system icon
// 32513-32516; empty for any other id.
std::vector<BYTE> SystemIconImage(int id);

}  // namespace zv
