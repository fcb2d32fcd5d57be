// The pictures of the forms in the form dialogs: the JPEG preview a printer
// serves for a form it stores (its frame size, its turn by 90 degrees for
// the form's orientation, drawn fitted into a window), and the page image of
// a form file shown by the print-data analyser's page viewer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "ui/analyser/viewer.h"
#include "ui/core/iuicore.h"

namespace UIProc {

// The rotation modes of RotateImage90.
inline constexpr DWORD kRotateClockwise = 0x8000;
inline constexpr DWORD kRotateClockwise2 = 0x20000;
inline constexpr DWORD kRotateCounterClockwise = 0x10000;
inline constexpr DWORD kRotateCounterClockwise2 = 0x40000;

// A printer form's preview as its list control holds it: the JPEG bytes and
// the rotation mode (GetFormImageRotation).
struct FormImage {
    std::vector<BYTE> jpeg;
    DWORD rotation = 0;
};
// What holds the current form's preview (the form list controls).
class IFormImageHolder {
public:
    virtual ~IFormImageHolder() = default;
    // Null when no preview was fetched.
    virtual const FormImage* CurrentFormImage() const = 0;
};

// Walks the JPEG markers (each read checked against the data; a segment
// length below 2 ends the walk) and sets *height and *width from the last
// baseline frame header; they stay as the caller set them without one.
// Always 1.
int GetJpegSize(const BYTE* bytes, DWORD count, LONG* width, LONG* height);

// A bottom-up 24-bit image of width x height turned by 90 degrees: a new
// buffer of `width` rows of 4 x ceil(3 x height / 4) bytes and its size;
// another mode gives the buffer zero-filled.  Null when the sizes are not
// positive or the buffer would exceed the decoder's output budget.
std::unique_ptr<BYTE[]> RotateImage90(const BYTE* pixels, LONG width, LONG height, size_t* size, DWORD mode);

// The turn a printer form's preview needs: from the orientation and the
// output paper size id of the attribute block of a form-information record,
// and attribute "z" of that paper's item of function 200.
DWORD GetFormImageRotation(UICore::IUICore* core, const BYTE* record, DWORD length);

// Decodes the holder's preview, turns it and draws it fitted into the
// window's client area over a light grey fill.  1 when drawn, 0 without
// bytes, without a baseline frame, or when decoding or memory fails.
int DrawFormJpeg(HWND window, const IFormImageHolder* holder);

// The page viewer of a form dialog.
using FormViewer = zv::analyser::CPageImageViewer;
// A new viewer (Init done), or null when memory runs out.
FormViewer* CreateFormViewer();
void DestroyFormViewer(FormViewer* viewer);
// The next RenderFormFile reads the page again.
void ForgetLoadedForm(FormViewer* viewer);
// Shows a form file's page image in the window: loaded by the viewer, or
// made by the analyser first when the file has none yet.  1 when drawn.
int RenderFormFile(FormViewer* viewer, HWND window, const WCHAR* path);
// The printer's preview (printerSource) or the form file at path.
int ShowFormImage(FormViewer* viewer, HWND window, const IFormImageHolder* holder, const WCHAR* path,
                  bool printerSource);

// Draws the bitmap at (x, y) with its pure blue pixels (RGB 0, 0, 255) in
// the DC's background colour.
void DrawKeyedBitmap(HDC dc, int x, int y, HBITMAP bitmap);

}  // namespace UIProc
