// UIProc::CImageList: image lists from a module's bitmaps.
#include "ui/ddi/uiimagelist.h"

namespace UIProc {

CImageList::~CImageList() { Destroy(); }

void CImageList::Destroy() {
    if (list_ != nullptr) ImageList_Destroy(list_);
    list_ = nullptr;
}

int CImageList::Count() const { return list_ != nullptr ? ImageList_GetImageCount(list_) : 0; }

int CImageList::Load(HMODULE module, int width, int height, int count, DWORD first) {
    Destroy();
    list_ = ImageList_Create(width, height, ILC_MASK | ILC_COLOR32, count > 0 ? count : 1, 1);
    if (list_ == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        const WORD id = static_cast<WORD>(first + static_cast<DWORD>(i));
        HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
        if (bitmap == nullptr) continue;
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        // The mask: the bitmap copied onto a 1-bit bitmap, where the source
        // DC's background colour (white) gives 1, transparent.
        HBITMAP mask = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
        HDC src = CreateCompatibleDC(nullptr);
        HDC dst = CreateCompatibleDC(nullptr);
        if (mask != nullptr && src != nullptr && dst != nullptr) {
            HGDIOBJ oldSrc = SelectObject(src, bitmap);
            HGDIOBJ oldDst = SelectObject(dst, mask);
            SetBkColor(src, RGB(255, 255, 255));
            BitBlt(dst, 0, 0, info.bmWidth, info.bmHeight, src, 0, 0, SRCCOPY);
            SelectObject(src, oldSrc);
            SelectObject(dst, oldDst);
            ImageList_Add(list_, bitmap, mask);
        }
        if (src != nullptr) DeleteDC(src);
        if (dst != nullptr) DeleteDC(dst);
        if (mask != nullptr) DeleteObject(mask);
        DeleteObject(bitmap);
    }
    return 1;
}

}  // namespace UIProc
