#include "ui/core/modelimage.h"

#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/base/content_cache.h"

namespace UICore {

namespace {

// A handful of models: a machine rarely has more than a few printer models,
// and each image holds one model document's elements.  Made on first use,
// while the first core that looks for an image is made, and so destroyed
// after it; freed with the module that holds it (a driver module is unloaded
// and loaded again many times in one process).
// An image is kept under its document's length and hash, not its path: the
// same bytes under two names (a model file copied under the names of its
// configuration modes) make one image, and a file whose bytes go and come
// back finds the image they made while it is kept.  Two documents of one
// length and hash replace each other; the whole bytes decide a find.
using ImageKey = std::pair<size_t, size_t>;

ImageKey KeyOf(const std::string& bytes) { return {bytes.size(), std::hash<std::string_view>{}(bytes)}; }

zv::ContentCache<ImageKey, CModelImage>& TheImages() {
    static zv::ContentCache<ImageKey, CModelImage> images(8);
    return images;
}

template <class T>
T* CopyOf(const CCoreBaseInfo& source) {
    std::unique_ptr<T> copy(new (std::nothrow) T());
    if (copy == nullptr || !copy->CopyFrom(&source)) return nullptr;
    return copy.release();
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

std::shared_ptr<const CModelImage> FindModelImage(const std::u16string&, const std::string& bytes) {
    return TheImages().Find(KeyOf(bytes), bytes);
}

void StoreModelImage(const std::u16string&, const std::string& bytes, std::shared_ptr<const CModelImage> image) {
    TheImages().Store(KeyOf(bytes), bytes, std::move(image));
}

void ClearModelImages() { TheImages().Clear(); }

size_t ModelImagesStored() { return TheImages().Stored(); }

}  // namespace UICore
