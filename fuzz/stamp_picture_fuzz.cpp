// Arbitrary bytes as a picture file of a picture stamp: the bitmap-file
// colour table reader and the picture loader.  Each answers false or a
// table and a picture within the bounds; nothing is read past the input.
#include <cstddef>
#include <cstdint>

#include "ui/stamp/stamppicture.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RGBQUAD table[256];
    uint16_t bits = 0;
    int32_t count = 0;
    if (Stamp::ReadBitmapColourTable(data, size, table, &bits, &count)) {
        Check(count >= 0 && count <= 256);
    } else {
        Check(bits == 0 && count == -1);
    }
    Stamp::StampPicture picture;
    if (Stamp::LoadPictureBytes(data, size, &picture)) {
        Check(picture.bitmap != nullptr);
        Check(uint64_t(picture.pixels.cx) * uint64_t(picture.pixels.cy) <= Stamp::kMaxPicturePixels);
        BITMAP bm{};
        Check(GetObjectW(picture.bitmap, sizeof bm, &bm) == int(sizeof bm));
        Check(bm.bmWidth == picture.pixels.cx && bm.bmHeight == picture.pixels.cy);
    }
    return 0;
}
