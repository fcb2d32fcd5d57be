// A white memory surface of the settings-control tests: drawn into through
// its DC, its pixels read back as 32-bit values (top row first).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace controls_test {

// Keeps one bitmap selected into a memory DC for its whole life, so callers can draw through Dc()
// at any time; Pixels takes the bitmap out only while it reads.
class MemorySurface {
public:
    MemorySurface(int width, int height) : w_(width), h_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
        // compatible with it would be monochrome too.
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        Clear();
    }
    ~MemorySurface() {
        // The bitmap must leave the DC first: DeleteObject fails on a bitmap that is still
        // selected.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    void Clear() {
        RECT all{0, 0, w_, h_};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    HDC Dc() const { return dc_; }
    int Width() const { return w_; }
    int Height() const { return h_; }
    // The rows the last Pixels read.
    int LastRows() const { return lastRows_; }
    std::vector<uint32_t> Pixels() {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w_;
        // The negative height asks for top-down rows, so pixel (x, y) is at y * w_ + x: with width
        // 4, (1, 2) is element 9.
        bmi.bmiHeader.biHeight = -h_;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> bits(size_t(w_) * size_t(h_), 0);
        // GetDIBits requires that the bitmap is not selected into a DC.
        SelectObject(dc_, old_);
        lastRows_ = GetDIBits(dc_, bitmap_, 0, UINT(h_), bits.data(), &bmi, DIB_RGB_COLORS);
        old_ = SelectObject(dc_, bitmap_);
        return bits;
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    int lastRows_ = 0;
};

}  // namespace controls_test
