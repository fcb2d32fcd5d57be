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

// The bytes of one bitmap of a module, or none.
struct BitmapBytes {
    const char* bytes = nullptr;
    DWORD size = 0;
};
BitmapBytes BitmapOf(HMODULE module, WORD id) {
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
    HGLOBAL g = r != nullptr ? LoadResource(module, r) : nullptr;
    const void* bytes = g != nullptr ? LockResource(g) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const char*>(bytes), SizeofResource(module, r)};
}

void Put(std::string* source, uint32_t v) { source->append(reinterpret_cast<const char*>(&v), sizeof v); }

std::string SourceOf(HMODULE module, int width, int height, int count, DWORD first) {
    std::string source;
    Put(&source, uint32_t(width));
    Put(&source, uint32_t(height));
    for (int i = 0; i < count; ++i) {
        const WORD id = static_cast<WORD>(first + static_cast<DWORD>(i));
        const BitmapBytes b = BitmapOf(module, id);
        Put(&source, id);
        Put(&source, b.bytes != nullptr ? b.size : 0xFFFFFFFFu);
        if (b.bytes != nullptr) source.append(b.bytes, b.size);
    }
    return source;
}

// Whether a kept list's source is what SourceOf would make of the module's
// bitmaps now, read in place: the sheets and dialogs a driver opens find
// their lists kept, and the bitmaps' bytes are compared without a copy.
class SourceMatch {
public:
    explicit SourceMatch(const std::string& source) : at_(source.data()), left_(source.size()) {}
    bool Take(const void* bytes, size_t size) {
        if (size > left_ || std::memcmp(at_, bytes, size) != 0) return false;
        at_ += size, left_ -= size;
        return true;
    }
    bool Take(uint32_t v) { return Take(&v, sizeof v); }
    bool Whole() const { return left_ == 0; }

private:
    const char* at_;
    size_t left_;
};

bool SameSource(const std::string& source, HMODULE module, int width, int height, int count, DWORD first) {
    SourceMatch m(source);
    if (!m.Take(uint32_t(width)) || !m.Take(uint32_t(height))) return false;
    for (int i = 0; i < count; ++i) {
        const WORD id = static_cast<WORD>(first + static_cast<DWORD>(i));
        const BitmapBytes b = BitmapOf(module, id);
        if (!m.Take(uint32_t(id)) || !m.Take(b.bytes != nullptr ? b.size : 0xFFFFFFFFu)) return false;
        if (b.bytes != nullptr && !m.Take(b.bytes, b.size)) return false;
    }
    return m.Whole();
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
