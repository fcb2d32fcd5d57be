// Arbitrary bytes as a picture file of a picture stamp: the bitmap-file
// colour table reader and the platform's picture loader (through a stream
// over the bytes, as a file's bytes reach it).  Each answers false or a
// table and a picture within the bounds; nothing is read past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "platform/com/olepicture.h"
#include "ui/stamp/stamppicture.h"

namespace {

using fuzz_check::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RGBQUAD table[256];
    uint16_t bits = 0;
    int32_t count = 0;
    if (Stamp::ReadBitmapColourTable(data, size, table, &bits, &count)) {
        Require(count >= 0 && count <= 256);
    } else {
        Require(bits == 0 && count == -1);
    }
    if (size > kMaxOlePictureFileBytes) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return 0;
    if (size) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    LPSTREAM stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return 0;
    }
    zv::ComPtr<IPicture> picture;
    if (SUCCEEDED(OleLoadPicture(stream, LONG(size), FALSE, IID_IPicture, picture.ReleaseAndGetVoidAddress()))) {
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        OLE_HANDLE handle = 0;
        Require(SUCCEEDED(picture->get_Width(&w)) && SUCCEEDED(picture->get_Height(&h)) && w > 0 && h > 0);
        Require(SUCCEEDED(picture->get_Handle(&handle)) && handle != 0);
        BITMAP bm{};
        Require(GetObjectW(reinterpret_cast<HBITMAP>(uintptr_t(handle)), sizeof bm, &bm) == int(sizeof bm));
        Require(uint64_t(bm.bmWidth) * uint64_t(bm.bmHeight) <= kMaxOlePicturePixels);
        // Drawn upright into a small bitmap.
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(dc, target);
        Require(SUCCEEDED(picture->Render(dc, 0, 0, 8, 8, 0, h, w, -h, nullptr)));
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
    }
    stream->Release();
    return 0;
}
