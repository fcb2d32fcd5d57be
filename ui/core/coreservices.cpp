/*
 * Provides a replaceable query for the locale's default paper, a print job of one empty page, and
 * masked drawing of a bitmap on an owner-drawn item. The three share no state; only the query
 * pointer outlives a call. Drawing builds the picture in a memory DC, background first and then
 * the image through its mask, and copies it to the item in one step.
 */
#include "ui/core/coreservices.h"

#include <atomic>
#include <climits>
#include <cstdint>

#include "platform/module/resource.h"

namespace UICore {

namespace {
// Atomic, so the query can be installed on one thread while another asks for the paper.
std::atomic<LocalePaperQuery> g_localePaper{nullptr};
}

void SetLocalePaperQuery(LocalePaperQuery query) { g_localePaper.store(query); }

DWORD QueryLocaleDefaultPaper() {
    // Loaded once, so the null test and the call use the same pointer even if another is installed
    // in between.
    LocalePaperQuery q = g_localePaper.load();
    return q != nullptr ? q() : 9;
}

}  // namespace UICore

int PrintEmptyDocument(LPCWSTR name, HDC hdc) {
    DOCINFOW info{};
    info.cbSize = sizeof(DOCINFOW);
    info.lpszDocName = name;
    info.lpszOutput = nullptr;
    // StartDocW gives a value above 0 on success. When it fails there is no job to abort, so only
    // the DC is deleted.
    if (StartDocW(hdc, &info) <= 0) {
        DeleteDC(hdc);
        return 0;
    }
    bool ok = StartPage(hdc) > 0;
    ok = ok && EndPage(hdc) > 0;
    ok = ok && EndDoc(hdc) > 0;
    if (!ok) {
        // The error is saved first because the clean-up calls can overwrite it, and it is put back
        // for the caller.
        DWORD error = GetLastError();
        AbortDoc(hdc);  // fails harmlessly when EndDoc already closed the job
        DeleteDC(hdc);
        SetLastError(error);
        return 0;
    }
    DeleteDC(hdc);
    return 1;
}

namespace {

// The colour the transparent parts of the item take.
COLORREF ItemBackground(const DRAWITEMSTRUCT& item) {
    // GetPixel also returns CLR_INVALID on failure, so one test at the end covers a missing
    // parent, a missing DC and an unreadable pixel.
    COLORREF color = CLR_INVALID;
    if (HWND parent = item.hwndItem ? GetParent(item.hwndItem) : nullptr) {
        if (HDC dc = GetDC(parent)) {
            color = GetPixel(dc, item.rcItem.left, item.rcItem.top);
            ReleaseDC(parent, dc);
        }
    }
    return color == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : color;
}

// Image through mask onto the memory DC at its origin.
void DrawMasked(HDC reference, HDC target, HBITMAP image, HBITMAP mask) {
    BITMAP im{}, mk{};
    if (!GetObjectW(image, sizeof im, &im) || !GetObjectW(mask, sizeof mk, &mk)) return;
    HDC imageDc = CreateCompatibleDC(reference);
    HDC maskDc = CreateCompatibleDC(reference);
    HGDIOBJ oldImage = imageDc ? SelectObject(imageDc, image) : nullptr;
    HGDIOBJ oldMask = maskDc ? SelectObject(maskDc, mask) : nullptr;
    if (oldImage && oldMask) {
        // AND with the mask keeps the target where the mask is white and blackens it where the
        // mask is black.
        BitBlt(target, 0, 0, mk.bmWidth, mk.bmHeight, maskDc, 0, 0, SRCAND);
        // Inverts the mask in place, which needs no source DC. The mask bitmap itself is changed,
        // so it must not be reused for another drawing.
        BitBlt(maskDc, 0, 0, mk.bmWidth, mk.bmHeight, nullptr, 0, 0, DSTINVERT);
        // The image turns black where the original mask was white, so the OR below leaves the
        // background there unchanged.
        BitBlt(imageDc, 0, 0, im.bmWidth, im.bmHeight, maskDc, 0, 0, SRCAND);
        BitBlt(target, 0, 0, im.bmWidth, im.bmHeight, imageDc, 0, 0, SRCPAINT);
    }
    // The bitmaps are deselected before the DCs go, since the caller deletes them afterwards.
    if (oldImage) SelectObject(imageDc, oldImage);
    if (oldMask) SelectObject(maskDc, oldMask);
    if (imageDc) DeleteDC(imageDc);
    if (maskDc) DeleteDC(maskDc);
}

}  // namespace

void DrawTransparentBitmap(const DRAWITEMSTRUCT* item, HINSTANCE module, UINT imageId, UINT maskId) {
    if (item == nullptr || module == nullptr) return;
    const RECT& rc = item->rcItem;
    // The 64-bit differences cannot overflow, and the INT_MAX - 10 limit leaves room for the 10
    // pixels added to each side of the bitmap below.
    const int64_t width = static_cast<int64_t>(rc.right) - rc.left;
    const int64_t height = static_cast<int64_t>(rc.bottom) - rc.top;
    if (width < 0 || height < 0 || width > INT_MAX - 10 || height > INT_MAX - 10) return;
    const int w = static_cast<int>(width), h = static_cast<int>(height);

    HDC memDc = CreateCompatibleDC(item->hDC);
    HBITMAP memBitmap = memDc ? CreateCompatibleBitmap(item->hDC, w + 10, h + 10) : nullptr;
    HGDIOBJ oldBitmap = memBitmap ? SelectObject(memDc, memBitmap) : nullptr;
    if (oldBitmap) {
        // The memory bitmap holds the item with its top-left corner at the
        // origin.
        HBRUSH brush = CreateSolidBrush(ItemBackground(*item));
        RECT fill{0, 0, w, h};
        FillRect(memDc, &fill, brush);
        DeleteObject(brush);

        HBITMAP image = LoadBitmapW(module, MAKEINTRESOURCEW(imageId));
        HBITMAP mask = LoadBitmapW(module, MAKEINTRESOURCEW(maskId));
        if (image && mask) DrawMasked(item->hDC, memDc, image, mask);
        if (image) DeleteObject(image);
        if (mask) DeleteObject(mask);

        // Only w by h pixels are copied, so image parts reaching beyond the item stay in the
        // memory bitmap.
        BitBlt(item->hDC, rc.left, rc.top, w, h, memDc, 0, 0, SRCCOPY);
        SelectObject(memDc, oldBitmap);
    }
    if (memBitmap) DeleteObject(memBitmap);
    if (memDc) DeleteDC(memDc);
}
