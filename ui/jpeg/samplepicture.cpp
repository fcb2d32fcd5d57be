/*
 * Checks a bitmap held in memory and copies it into a SamplePicture that owns its pixels.
 * LoadSamplePicture finds the resource and hands its bytes to ReadSamplePicture, which does the
 * checking. Both clear the output first, so a refusal leaves it empty.
 */
#include "ui/jpeg/samplepicture.h"

#include <cstring>

#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace zvphoto {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

int ReadSamplePicture(const uint8_t* resource, size_t size, SamplePicture* out) {
    if (out == nullptr) return 0;
    *out = SamplePicture{};
    constexpr size_t kHeader = 40;
    if (resource == nullptr || size < kHeader) return 0;
    const int32_t width = int32_t(U32(resource + 4));
    const int32_t height = int32_t(U32(resource + 8));  // negative: top-down
    const uint16_t bits = U16(resource + 14);
    const uint32_t compression = U32(resource + 16);
    if (U32(resource) != kHeader || bits != 24 || compression != 0) return 0;
    // Refusing heights below 1 also turns away top-down bitmaps. The limit keeps the product below
    // small, at most 12288 x 4096 bytes.
    if (width <= 0 || height <= 0 || width > kSamplePictureLimit || height > kSamplePictureLimit) return 0;
    const int32_t stride = SampleStride(width);
    const size_t bytes = size_t(stride) * size_t(height);
    // The size is known to be at least 40 here, so the subtraction cannot wrap. Bytes beyond the
    // last row are ignored.
    if (size - kHeader < bytes) return 0;
    std::memcpy(out->header, resource, kHeader);
    out->pixels.assign(resource + kHeader, resource + kHeader + bytes);
    out->image = PhotoEnhanceImage{width, height, 24, 2, 8, stride, {}};
    return 1;
}

int LoadSamplePicture(HMODULE module, SamplePicture* out) {
    if (out == nullptr) return 0;
    *out = SamplePicture{};
    if (module == nullptr) return 0;
    // Type 2 is RT_BITMAP, whose data starts at the info header, with no file header before it.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSamplePictureId), MAKEINTRESOURCEW(2));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (data == nullptr) return 0;
    return ReadSamplePicture(data, size_t(SizeofResource(module, found)), out);
}

}  // namespace zvphoto
