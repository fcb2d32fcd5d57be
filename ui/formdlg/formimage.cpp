/*
 * Prepares and paints form pictures along two paths that meet in ShowFormImage. For a printer
 * form, the held JPEG is checked for a baseline frame, decoded, flipped to the bottom-up,
 * blue-first layout GDI expects, turned if its rotation mode asks for it and stretched into the
 * window. For a form file, the page viewer loads the page, and the analyser runs once when the
 * first load fails. The viewer keeps the paths it works on between calls, so one viewer serves a
 * dialog from CreateFormViewer to DestroyFormViewer. A separate helper paints a bitmap with blue
 * as its key colour.
 */
#include "ui/formdlg/formimage.h"

#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "ui/analyser/analyser.h"
#include "ui/forms/formlist.h"
#include "ui/jpeg/decodejpeg.h"

namespace UIProc {

namespace {

// Rounds a 24-bit row up to the four-byte boundary of a DIB: a width of 5 needs 15 bytes and gets
// 16. The 64-bit type keeps a large LONG width from overflowing.
uint64_t RowBytes24(uint64_t width) { return (width * 3 + 3) / 4 * 4; }

// True for the markers GetJpegSize passes by their length field, so that bytes inside a table or
// comment are not taken for markers.
bool SkipsSegment(BYTE m) {
    return (m >= 0xC0 && m <= 0xCF && m != 0xC8 && m != 0xCC) || m == 0xDA || m == 0xDB || m == 0xDD ||
           (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// Frees the decoder's buffer on whichever return DrawFormJpeg takes. It must not be copied, since
// both copies would free the same block.
struct GlobalBlock {
    void* p = nullptr;
    ~GlobalBlock() {
        if (p) GlobalFree(p);
    }
};

}  // namespace

int GetJpegSize(const BYTE* bytes, DWORD count, LONG* width, LONG* height) {
    if (!bytes) return 1;
    size_t i = 0;
    const size_t n = count;
    while (i < n) {
        if (bytes[i] != 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        const BYTE m = bytes[i + 1];
        // None of these is treated as a marker here. Moving one byte, not two, lets the second FF
        // of a run FF FF C0 be read as the start of the real marker.
        if (m == 0x00 || (m >= 0x03 && m <= 0xBE) || m == 0xFF) {
            ++i;
        } else if (SkipsSegment(m)) {
            if (i + 3 >= n) break;
            const size_t length = zv::be::get16(bytes, i + 2);
            if (length < 2) break;
            // The frame header holds the height before the width; i + 8 is the last byte read,
            // hence the bound.
            if (m == 0xC0 && i + 8 < n) {
                if (height) *height = zv::be::get16(bytes, i + 5);
                if (width) *width = zv::be::get16(bytes, i + 7);
            }
            // The length counts its own two bytes but not the marker, so a segment at 2 with
            // length 16 is followed by the one at 20.
            i += 2 + length;
        } else {
            i += 2;
        }
    }
    return 1;
}

std::unique_ptr<BYTE[]> RotateImage90(const BYTE* pixels, LONG width, LONG height, size_t* size, DWORD mode) {
    if (size) *size = 0;
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    const uint64_t inRow = RowBytes24(uint64_t(width));
    const uint64_t outRow = RowBytes24(uint64_t(height));
    const uint64_t total = outRow * uint64_t(width);
    // With both sides below 2^31 the total stays under 2^64, so the test sees the true size. A 2 x
    // 3 picture needs 2 rows of 12 bytes, 24 in all.
    if (total > uint64_t(zvimg::kDecodeOutputBudget)) return nullptr;
    // Zero-filled, so the padding at the row ends is defined.
    std::unique_ptr<BYTE[]> out(new (std::nothrow) BYTE[size_t(total)]());
    if (!out) return nullptr;
    const bool cw = mode == kRotateClockwise || mode == kRotateClockwise2;
    const bool ccw = mode == kRotateCounterClockwise || mode == kRotateCounterClockwise2;
    for (uint64_t k = 0; (cw || ccw) && k < uint64_t(width); ++k) {
        BYTE* d = out.get() + k * outRow;
        for (uint64_t i = 0; i < uint64_t(height); ++i) {
            // Clockwise: output row k, column i from source row i, column
            // W - 1 - k; counter-clockwise: from source row H - 1 - i,
            // column k.
            const uint64_t row = cw ? i : uint64_t(height) - 1 - i;
            // For a picture 2 wide, clockwise output row 0 takes source column 1: as rows run
            // bottom-up, the right edge becomes the bottom one.
            const uint64_t col = cw ? uint64_t(width) - 1 - k : k;
            std::memcpy(d + i * 3, pixels + row * inRow + col * 3, 3);
        }
    }
    if (size) *size = size_t(total);
    return out;
}

// Gives a mode for RotateImage90, or 0 for no turn, which is also the answer when the record is
// not accepted or the paper's z cannot be read.
DWORD GetFormImageRotation(UICore::IUICore* core, const BYTE* record, DWORD length) {
    if (!record || !Forms::IsFormInfo(record, length)) return 0;
    BYTE block[34] = {};
    Forms::CopyFormAttributes(block, record, length);
    const BYTE orientation = block[16];
    const WORD output = zv::le::get16(block, 30);
    // Decided before the core is asked, so this pair gives its turn even with a null core.
    if (output == 256 && orientation == 2) return kRotateClockwise;
    LONG z = -1;
    if (!core || !core->GetItemAttributeInt(200, output, u"z", &z)) return 0;
    if (z == 1 && orientation == 1) return kRotateCounterClockwise2;
    if (z == 0 && orientation == 2) return kRotateClockwise;
    return 0;
}

int DrawFormJpeg(HWND window, const IFormImageHolder* holder) {
    const FormImage* image = holder ? holder->CurrentFormImage() : nullptr;
    if (!image || image->jpeg.empty() || image->jpeg.size() > 0x7FFFFFFF) return 0;
    // Only a baseline frame is drawn; its sizes are those the decoder gives
    // after its own turn, not the frame header's.
    LONG frameWidth = 0, frameHeight = 0;
    GetJpegSize(image->jpeg.data(), DWORD(image->jpeg.size()), &frameWidth, &frameHeight);
    if (frameWidth <= 0 || frameHeight <= 0) return 0;
    GlobalBlock decoded;
    int32_t bytes = 0, w = 0, h = 0;
    decoded.p = DecodeJpegEx(image->jpeg.data(), int32_t(image->jpeg.size()), &bytes, &w, &h);
    if (!decoded.p || w <= 0 || h <= 0) return 0;
    const uint64_t row = RowBytes24(uint64_t(w));
    // The copy below reads h full padded rows; fewer bytes from the decoder would send it past the
    // end of the buffer.
    if (row * uint64_t(h) > uint64_t(bytes)) return 0;
    // Blue first, rows bottom-up.
    const size_t total = size_t(row * uint64_t(h));
    std::unique_ptr<BYTE[]> pixels(new (std::nothrow) BYTE[total]);
    if (!pixels) return 0;
    const auto* top = static_cast<const BYTE*>(decoded.p);
    // Row y goes to h - 1 - y, so with 3 rows the first lands last, and the outer two bytes of
    // each pixel change places.
    for (int32_t y = 0; y < h; ++y) {
        const BYTE* s = top + size_t(y) * row;
        BYTE* d = pixels.get() + size_t(h - 1 - y) * row;
        std::memcpy(d, s, size_t(row));
        for (int32_t x = 0; x < w; ++x) std::swap(d[x * 3], d[x * 3 + 2]);
    }
    size_t size = total;
    if (image->rotation != 0) {
        std::unique_ptr<BYTE[]> turned = RotateImage90(pixels.get(), w, h, &size, image->rotation);
        if (!turned) return 0;
        pixels = std::move(turned);
        // The turned buffer has the old width as its row count, so the sizes must be swapped
        // before the fit and the bitmap header use them.
        std::swap(w, h);
    }
    RECT client{};
    GetClientRect(window, &client);
    const double cw = double(client.right - client.left), ch = double(client.bottom - client.top);
    const double rh = ch / double(h), rw = cw / double(w);
    int dx = 0, dy = 0, dw = 0, dh = 0;
    // The smaller ratio is used for both sides, which keeps the proportions and leaves a margin on
    // one axis. A 400 x 200 picture in a 200 x 200 client has rw 0.5 and rh 1, so it is drawn 200
    // x 100 with dy 50.
    if (rh > rw) {
        dw = int(double(w) * rw);
        dh = int(double(h) * rw);
        dy = int((ch - double(dh)) / 2);
    } else {
        dw = int(double(w) * rh);
        dh = int(double(h) * rh);
        dx = int((cw - double(dw)) / 2);
    }
    HDC dc = GetDC(window);
    if (!dc) return 0;
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // A positive height declares the rows bottom-up, matching the flip above.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(size);
    StretchDIBits(dc, dx, dy, dw, dh, 0, 0, w, h, pixels.get(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
    return 1;
}

FormViewer* CreateFormViewer() {
    auto* viewer = new (std::nothrow) FormViewer();
    if (viewer) viewer->Init();
    return viewer;
}

void DestroyFormViewer(FormViewer* viewer) {
    if (!viewer) return;
    viewer->Release();
    delete viewer;
}

void ForgetLoadedForm(FormViewer* viewer) {
    if (viewer) viewer->Current().loadedPath.clear();
}

int RenderFormFile(FormViewer* viewer, HWND window, const WCHAR* path) {
    if (!viewer || !path) return 0;
    std::u16string p(path);
    // 259 characters and the terminator make MAX_PATH; a longer path is cut, not refused.
    if (p.size() > 259) p.resize(259);
    viewer->Current().requestedPath = p;
    bool fresh = false;
    // Zero means loaded. Otherwise the analyser processes the file and the load is tried once
    // more; a second failure ends the call before anything is drawn.
    if (viewer->LoadPage(&fresh) != 0) {
        zv::analyser::CPrintDataAnalyzer analyser;
        analyser.Init();
        const int analysed = analyser.AnalyzeFile(window, p.c_str(), 1);
        analyser.Terminate();
        if (!analysed || viewer->LoadPage(&fresh) != 0) return 0;
    }
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    if (!dc) return 0;
    if (fresh) {
        HBRUSH background = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &client, background);
        DeleteObject(background);
    }
    viewer->Update(client);
    double scale = 1.0;
    // Render hands back the scale that Draw takes, so it has to run first.
    viewer->Render(fresh, &scale);
    viewer->Draw(window, dc, scale, client);
    ReleaseDC(window, dc);
    // Asks for a repaint without erasing, so the background brush does not wipe the picture first.
    InvalidateRect(window, nullptr, FALSE);
    return 1;
}

int ShowFormImage(FormViewer* viewer, HWND window, const IFormImageHolder* holder, const WCHAR* path,
                  bool printerSource) {
    return printerSource ? DrawFormJpeg(window, holder) : RenderFormFile(viewer, window, path);
}

// The caller keeps the bitmap, which must not be selected into another DC, as GDI allows it in
// only one at a time.
void DrawKeyedBitmap(HDC dc, int x, int y, HBITMAP bitmap) {
    BITMAP bm{};
    if (!dc || !bitmap || !GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    const int w = bm.bmWidth, h = bm.bmHeight;
    HDC source = CreateCompatibleDC(dc);
    HDC maskDc = CreateCompatibleDC(dc);
    HDC work = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP copy = CreateCompatibleBitmap(dc, w, h);
    if (source && maskDc && work && mask && copy) {
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        HGDIOBJ oldWork = SelectObject(work, copy);
        // The mask: set where the bitmap is pure blue.
        const COLORREF oldSourceBk = SetBkColor(source, RGB(0, 0, 255));
        // A blit from colour to monochrome sets the bits whose pixel equals the source's
        // background colour, so that colour must be set beforehand.
        BitBlt(maskDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
        SetBkColor(source, oldSourceBk);
        BitBlt(work, 0, 0, w, h, source, 0, 0, SRCCOPY);
        // Where the mask is set the brush of the background colour, else
        // the bitmap.
        HBRUSH brush = CreateSolidBrush(GetBkColor(dc));
        HGDIOBJ oldBrush = SelectObject(work, brush);
        const COLORREF oldText = SetTextColor(work, RGB(0, 0, 0));
        const COLORREF oldBk = SetBkColor(work, RGB(255, 255, 255));
        // Going from monochrome to colour, 0 bits take the text colour and 1 bits the background
        // colour; black and white therefore make clean all-zero and all-one masks. A blue pixel
        // becomes the brush colour, a red one stays red.
        BitBlt(work, 0, 0, w, h, maskDc, 0, 0, 0x00E20746);
        SetTextColor(work, oldText);
        SetBkColor(work, oldBk);
        SelectObject(work, oldBrush);
        DeleteObject(brush);
        BitBlt(dc, x, y, w, h, work, 0, 0, SRCCOPY);
        // The old objects go back first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(source, oldSource);
        SelectObject(maskDc, oldMask);
        SelectObject(work, oldWork);
    }
    if (copy) DeleteObject(copy);
    if (mask) DeleteObject(mask);
    if (work) DeleteDC(work);
    if (maskDc) DeleteDC(maskDc);
    if (source) DeleteDC(source);
}

}  // namespace UIProc
