// UIProc::CImageList: an image list built from consecutive bitmaps of a
// module (the UI resource module), white made transparent through a 1-bit
// mask.  A list that cannot be made leaves the handle null; the controls
// that use it then show no pictures.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/imagelist.h"
#include "ui/core/errortrap.h"

namespace UIProc {

class CImageList : public CErrorTrap {
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Destroys the list held so far, then makes one of size x size images
    // from the bitmaps first, first + 1, ... first + count - 1 of the module
    // (ids taken as 16-bit); a missing bitmap is skipped.  1 when a list was
    // made (also with fewer images), 0 otherwise.  A list of the same size
    // from the same bitmap bytes as one made before in the process is a copy
    // of that one.
    int Load(HMODULE module, int size, int count, DWORD first) { return Load(module, size, size, count, first); }
    // The same with images of width x height pixels.
    int Load(HMODULE module, int width, int height, int count, DWORD first);
    // The number of images in the list (0 without one).
    int Count() const;

    HIMAGELIST Handle() const { return list_; }

private:
    void Destroy();
    // Decodes the bitmaps and makes their masks.
    int Make(HMODULE module, int width, int height, int count, DWORD first);
    HIMAGELIST list_ = nullptr;
};

}  // namespace UIProc
