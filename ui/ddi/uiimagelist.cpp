// UIProc::CImageList: image lists from a module's bitmaps.
#include "ui/ddi/uiimagelist.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>

#include "platform/module/resource.h"

namespace UIProc {

namespace {

// Lists made before, by what they were made from: the images' size and the
// bytes of every bitmap, in order.  A driver makes the same lists from the
// same resource module for every sheet and dialog it opens; a list made
// from the same bytes is copied rather than decoded and masked again.  The
// few lists kept are the process's own and are never handed out.
struct MadeList {
    std::string source;
    HIMAGELIST list;
};
constexpr size_t kMostLists = 16;

struct MadeLists {
    std::mutex lock;
    std::list<MadeList> lists;  // most recently made first
    ~MadeLists() {
        for (const MadeList& m : lists) ImageList_Destroy(m.list);
    }
};

// Freed with the module that holds it (a driver module is unloaded and
// loaded again many times in one process); a list the process keeps is a
// copy, so the lists handed out stay their holders'.
MadeLists& Made() {
    static MadeLists made;
    return made;
}

std::string SourceOf(HMODULE module, int width, int height, int count, DWORD first) {
    std::string source;
    auto put = [&source](uint32_t v) { source.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(uint32_t(width));
    put(uint32_t(height));
    for (int i = 0; i < count; ++i) {
        const WORD id = static_cast<WORD>(first + static_cast<DWORD>(i));
        put(id);
        HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
        HGLOBAL g = r != nullptr ? LoadResource(module, r) : nullptr;
        const void* bytes = g != nullptr ? LockResource(g) : nullptr;
        const DWORD size = bytes != nullptr ? SizeofResource(module, r) : 0;
        put(bytes != nullptr ? size : 0xFFFFFFFFu);
        if (bytes != nullptr) source.append(static_cast<const char*>(bytes), size);
    }
    return source;
}

}  // namespace

CImageList::~CImageList() { Destroy(); }

void CImageList::Destroy() {
    if (list_ != nullptr) ImageList_Destroy(list_);
    list_ = nullptr;
}

int CImageList::Count() const { return list_ != nullptr ? ImageList_GetImageCount(list_) : 0; }

int CImageList::Load(HMODULE module, int width, int height, int count, DWORD first) {
    Destroy();
    const std::string source = SourceOf(module, width, height, count, first);
    MadeLists& made = Made();
    {
        std::lock_guard<std::mutex> hold(made.lock);
        for (const MadeList& m : made.lists)
            if (m.source == source) {
                list_ = ImageList_Duplicate(m.list);
                return list_ != nullptr ? 1 : 0;
            }
    }
    if (!Make(module, width, height, count, first)) return 0;
    if (HIMAGELIST kept = ImageList_Duplicate(list_)) {
        std::lock_guard<std::mutex> hold(made.lock);
        made.lists.push_front(MadeList{source, kept});
        while (made.lists.size() > kMostLists) {
            ImageList_Destroy(made.lists.back().list);
            made.lists.pop_back();
        }
    }
    return 1;
}

int CImageList::Make(HMODULE module, int width, int height, int count, DWORD first) {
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
