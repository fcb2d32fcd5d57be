#include "ui/core/modelimage.h"

#include <new>
#include <utility>

#include "platform/base/content_cache.h"

namespace UICore {

namespace {

// A handful of models: a machine rarely has more than a few printer models,
// and each image holds one model document's elements.  Made on first use,
// while the first core that looks for an image is made, and so destroyed
// after it; freed with the module that holds it (a driver module is unloaded
// and loaded again many times in one process).
zv::ContentCache<std::u16string, CModelImage>& TheImages() {
    static zv::ContentCache<std::u16string, CModelImage> images(8);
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
    return TheImages().Find(path, bytes);
}

void StoreModelImage(const std::u16string& path, const std::string& bytes, std::shared_ptr<const CModelImage> image) {
    TheImages().Store(path, bytes, std::move(image));
}

void ClearModelImages() { TheImages().Clear(); }

size_t ModelImagesStored() { return TheImages().Stored(); }

}  // namespace UICore
