#include "ui/core/modelimage.h"

#include <list>
#include <mutex>
#include <new>
#include <utility>

namespace UICore {

namespace {

// A handful of models: a machine rarely has more than a few printer models,
// and each image holds one model document's elements.
constexpr size_t kMostImages = 8;

struct Entry {
    std::u16string path;
    std::string bytes;
    std::shared_ptr<const CModelImage> image;
};

struct Images {
    std::mutex lock;
    std::list<Entry> entries;  // most recently stored first
    size_t stored = 0;
};

// Made on first use, while the first core that looks for an image is made,
// and so destroyed after it; freed with the module that holds it (a driver
// module is unloaded and loaded again many times in one process).
Images& TheImages() {
    static Images images;
    return images;
}

template <class T>
T* CopyOf(const CCoreBaseInfo& source) {
    auto* copy = new (std::nothrow) T();
    if (copy != nullptr && !copy->CopyFrom(&source)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

}  // namespace

CCoreFunction* CModelImage::CopyFunction(const Function& f) {
    if (!f.element) return nullptr;
    CCoreFunction* copy = CopyOf<CCoreFunction>(*f.element);
    if (copy != nullptr) {
        copy->SetId(f.fid);
        copy->SetKind(f.kind);
    }
    return copy;
}

CCoreItemInfo* CModelImage::CopyItem(const CCoreItemInfo& item) { return CopyOf<CCoreItemInfo>(item); }

CCoreProhibitInfo* CModelImage::CopyProhibit(const CCoreProhibitInfo& entry) {
    CCoreProhibitInfo* copy = CopyOf<CCoreProhibitInfo>(entry);
    if (copy != nullptr) copy->IndexConditions();
    return copy;
}

std::shared_ptr<const CModelImage> FindModelImage(const std::u16string& path, const std::string& bytes) {
    Images& images = TheImages();
    std::lock_guard<std::mutex> hold(images.lock);
    for (const Entry& e : images.entries)
        if (e.path == path) return e.bytes == bytes ? e.image : nullptr;
    return nullptr;
}

void StoreModelImage(const std::u16string& path, const std::string& bytes, std::shared_ptr<const CModelImage> image) {
    if (!image) return;
    Images& images = TheImages();
    std::lock_guard<std::mutex> hold(images.lock);
    images.entries.remove_if([&](const Entry& e) { return e.path == path; });
    images.entries.push_front(Entry{path, bytes, std::move(image)});
    while (images.entries.size() > kMostImages) images.entries.pop_back();
    ++images.stored;
}

void ClearModelImages() {
    Images& images = TheImages();
    std::lock_guard<std::mutex> hold(images.lock);
    images.entries.clear();
}

size_t ModelImagesStored() {
    Images& images = TheImages();
    std::lock_guard<std::mutex> hold(images.lock);
    return images.stored;
}

}  // namespace UICore
