// Image lists of the graphics interface: a row of images of one size, each
// with a 1-bit mask when the list is made with ILC_MASK, as handles of the
// graphics interface's table (ImageList_Destroy frees one; DeleteObject
// refuses it).
//
// ImageList_Add takes a bitmap holding one image or several side by side
// (its width a multiple of the list's) and, for a masked list, a mask of the
// same size (white, or 1, where the image is transparent); ImageList_AddMasked
// makes that mask from a colour key instead (the pixels of the key colour,
// which turn black in the stored image). Drawing copies
// the image's opaque pixels; where the mask is set, ILD_TRANSPARENT and a
// list whose background colour is CLR_NONE leave the destination as it was,
// another background colour is painted there.
#pragma once

#include "platform/gdi/gdi.h"

using HIMAGELIST = struct ZvImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// An empty list of cx x cy images (both 1 to 4096); cInitial and cGrow are
// hints. NULL with ERROR_INVALID_PARAMETER for another size.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
// Appends the images of the bitmap; the index of the first, or -1 (a bad
// handle, a bitmap narrower than one image or of another height, a masked
// list without a fitting mask).
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// Appends the images of the bitmap; in a masked list the pixels of crMask
// (CLR_DEFAULT: the colour of the top left pixel) are transparent, a list
// without ILC_MASK keeps them as they are. The index of the first, or -1 as
// ImageList_Add.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
int ImageList_GetImageCount(HIMAGELIST himl);
// The size of one image.
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// FALSE, drawing nothing, for an index outside the list.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// The previous background colour, or CLR_NONE for a bad handle.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
BOOL ImageList_Destroy(HIMAGELIST himl);
// A new list holding copies of the list's images, masks and background
// colour; NULL with ERROR_INVALID_HANDLE for a bad handle.
HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
