// The OLE picture loader: OleLoadPicturePath and OleLoadPicture make an
// IPicture of a picture file, which gives its size in HIMETRIC units (0.01
// mm) and renders it into a DC.
//
// Formats, by the file's first bytes:
//   bitmap files  the graphics interface's own DIB reader (information
//                 headers of 40 bytes or more, and 12-byte core headers,
//                 whose three-byte table entries are widened), resolution
//                 from the header's pixels per metre;
//   PNG           libpng, resolution from its pHYs chunk (unit metre);
//   JPEG          libjpeg-turbo (every kind it decodes but CMYK),
//                 resolution from the JFIF density (dots per inch or per
//                 centimetre; an aspect ratio alone states none);
//   GIF           giflib (the first image), no resolution;
//   icons         the image nearest 32 pixels, over white.
// A picture that states no resolution is taken at 96 dots per inch.
// Metafiles are not read on this platform: they load as
// CTL_E_INVALIDPICTURE, as does every other file.
//
// OleLoadPicturePath reads a path of the system, never a URL: the file is
// opened read-only, a link is not followed, and only a regular file of at
// most kMaxOlePictureFileBytes is read (a device or a pipe would block the
// caller). Every picture's stated pixel count is checked against
// kMaxOlePicturePixels before it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/com.h"
#include "platform/gdi/gdi.h"

using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_HANDLE = UINT;
using OLE_COLOR = DWORD;
using LPCRECT = const RECT*;

constexpr SHORT PICTYPE_UNINITIALIZED = -1;
constexpr SHORT PICTYPE_NONE = 0;
constexpr SHORT PICTYPE_BITMAP = 1;

// Errors of the picture loader.
constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A01E1u);
constexpr HRESULT CTL_E_PATHFILEACCESSERROR = static_cast<HRESULT>(0x800A004Bu);
constexpr HRESULT CTL_E_FILENOTFOUND = static_cast<HRESULT>(0x800A0035u);
constexpr HRESULT CTL_E_OUTOFMEMORY = static_cast<HRESULT>(0x800A0007u);

inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

inline constexpr size_t kMaxOlePictureFileBytes = size_t{16} << 20;
inline constexpr uint64_t kMaxOlePicturePixels = uint64_t{1} << 26;

// A loaded picture. Only a bitmap picture is ever made here.
struct IPicture : IUnknown {
  // The bitmap (HBITMAP as a handle value); the picture keeps owning it.
  // E_FAIL for a handle that would not fit 32 bits.
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source rectangle (HIMETRIC, y counted upwards from the
  // picture's bottom edge, so (0, height, width, -height) is the picture
  // upright) stretched onto the destination rectangle (logical units) in the
  // DC's stretch mode; a source extent of the other sign turns it over.
  // bounds is for metafiles and ignored. E_INVALIDARG for a null DC, zero
  // extents or a source outside the picture; E_FAIL when the blit fails.
  virtual HRESULT STDMETHODCALLTYPE Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                                           OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;

 protected:
  ~IPicture() = default;
};
using LPPICTURE = IPicture*;
ZV_DECLARE_INTERFACE(IPicture, IUnknown, IID_IPicture);

// The picture of a file (szURLorPath: a path of the system). E_POINTER for
// a null path or out pointer, CTL_E_FILENOTFOUND for a missing file,
// CTL_E_PATHFILEACCESSERROR for a link, a file that is not a regular file,
// one above the bound or one that cannot be read, CTL_E_INVALIDPICTURE for
// a file that is no picture read here, E_NOINTERFACE for another riid.
// punkCaller, dwReserved and clrReserved are ignored.
HRESULT OleLoadPicturePath(LPOLESTR szURLorPath, LPUNKNOWN punkCaller, DWORD dwReserved, OLE_COLOR clrReserved,
                           REFIID riid, LPVOID* ppvRet);

namespace zv {
// The bytes of a picture file under OleLoadPicturePath's rules (read-only,
// no link followed, a regular file of at most kMaxOlePictureFileBytes): S_OK,
// CTL_E_FILENOTFOUND or CTL_E_PATHFILEACCESSERROR (out then empty).
HRESULT ReadPictureFileBytes(const char16_t* path, std::vector<BYTE>* out);
}  // namespace zv

// The picture of the next lSize bytes of a stream (0: up to its end, at most
// kMaxOlePictureFileBytes). fRunmode is ignored.
HRESULT OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);
