// UIProc::CImageList: image lists from a module's bitmaps.
#include "ui/ddi/uiimagelist.h"

#include <cstdint>
#include <cstring>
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

// What a list is made from, in order, handed to take(bytes, size) until it
// answers false: the images' size, then each bitmap's id, its size (all ones
// when it is missing) and its resource bytes. The one layout of the key that
// SourceOf writes and SameSource compares.
template <class Take>
bool WalkSource(HMODULE module, int width, int height, int count, DWORD first, Take&& take) {
    auto word = [&take](uint32_t v) { return take(reinterpret_cast<const char*>(&v), sizeof v); };
    if (!word(uint32_t(width)) || !word(uint32_t(height))) return false;
    for (int i = 0; i < count; ++i) {
        const WORD id = static_cast<WORD>(first + static_cast<DWORD>(i));
        HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
        HGLOBAL g = r != nullptr ? LoadResource(module, r) : nullptr;
        const void* bytes = g != nullptr ? LockResource(g) : nullptr;
        const DWORD size = bytes != nullptr ? SizeofResource(module, r) : 0;
        if (!word(id) || !word(bytes != nullptr ? size : 0xFFFFFFFFu)) return false;
        if (bytes != nullptr && !take(static_cast<const char*>(bytes), size)) return false;
    }
    return true;
}

std::string SourceOf(HMODULE module, int width, int height, int count, DWORD first) {
    std::string source;
    WalkSource(module, width, height, count, first, [&source](const char* bytes, size_t size) {
        source.append(bytes, size);
        return true;
    });
    return source;
}

// Whether a kept list's source is what SourceOf would make of the module's
// bitmaps now, read in place: the sheets and dialogs a driver opens find
// their lists kept, and the bitmaps' bytes are compared without a copy.
bool SameSource(const std::string& source, HMODULE module, int width, int height, int count, DWORD first) {
    const char* at = source.data();
    size_t left = source.size();
    const bool same = WalkSource(module, width, height, count, first, [&](const char* bytes, size_t size) {
        if (size > left || std::memcmp(at, bytes, size) != 0) return false;
        at += size, left -= size;
        return true;
    });
    return same && left == 0;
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
    MadeLists& made = Made();
    {
        std::lock_guard<std::mutex> hold(made.lock);
        for (const MadeList& m : made.lists)
            if (SameSource(m.source, module, width, height, count, first)) {
                list_ = ImageList_Duplicate(m.list);
                return list_ != nullptr ? 1 : 0;
            }
    }
    if (!Make(module, width, height, count, first)) return 0;
    const std::string source = SourceOf(module, width, height, count, first);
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
