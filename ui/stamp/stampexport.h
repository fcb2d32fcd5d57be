// The stamp bitmap export: a stamp record drawn by the stamp image in print
// mode and packed into a device-independent bitmap of two blocks (the
// BITMAPINFO with its colour table, and the pixels), as the display-list
// players ask for it at print time.  zvui's CreateStampBitmap and
// DeleteStampBitmap are the C entry over this.
//
// The records that pass:
//   StampFieldValues (1,636 bytes): SYSTEMTIME at 0 (year 0: no date and
//     time), UTF-16 user name at 16 (257 characters), computer name at 530
//     (277), document name at 1084 (262), uint32 copy number at 1608 (0:
//     none), 24 bytes reserved.
//   StampBitmapRequest (40 bytes): int32 page width at 0, page height at 4,
//     uint16 bit count at 8 (0, 1, 4, 8, 16, 24, 32), int16 mode at 10 (1:
//     only the stamp's box cut to the page), out int32 left at 12 and top at
//     16, int32 image width at 20 and height at 24 (both 0: the page's).
//
// Every call makes and deletes its own stamp image and display DC; nothing
// is kept between calls, so two jobs may call at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "ui/core/errortrap.h"

namespace Stamp {
class CStampImage;
}

namespace StampExport {

inline constexpr size_t kFieldValuesSize = 1636;
inline constexpr size_t kRequestSize = 40;

// Field value offsets.
inline constexpr size_t kValueTime = 0;
inline constexpr size_t kValueUser = 16;
inline constexpr size_t kValueComputer = 530;
inline constexpr size_t kValueDocument = 1084;
inline constexpr size_t kValueCopy = 1608;

// Request offsets.
inline constexpr size_t kRequestPageWidth = 0;
inline constexpr size_t kRequestPageHeight = 4;
inline constexpr size_t kRequestBitCount = 8;
inline constexpr size_t kRequestMode = 10;
inline constexpr size_t kRequestLeft = 12;
inline constexpr size_t kRequestTop = 16;
inline constexpr size_t kRequestImageWidth = 20;
inline constexpr size_t kRequestImageHeight = 24;

// The most bytes any one surface of a call (the drawn bitmaps, a printed
// security tile and the packed result) may take: an A3 page at 1,200 dots per inch in 8 bits fits, a
// request that would make the printing process allocate gigabytes does not.
inline constexpr uint64_t kSurfaceBudget = uint64_t{512} << 20;

// The bytes of a DIB of that size and bit count (rows padded to 4 bytes),
// in 64 bits; UINT64_MAX for a size that is not positive.
uint64_t DibBytes(int64_t width, int64_t height, int bitCount);

// The colour entries of a bit count: 2, 16, 256 for 1, 4, 8; 0 for 16, 24,
// 32; -1 for any other.
int ColourCountOfBitCount(int bitCount);

// The two blocks of a DIB: the BITMAPINFO (header and table) and the zeroed
// pixels (when asked).  The bit count 0 takes planes times bits per pixel
// of the BITMAP (and its size when given).  Answers the table entries, or
// -1 with nothing allocated.
int AllocateDib(BITMAPINFO** info, void** pixels, const BITMAP* bitmap, int width, int height, int bitCount,
                int colourCount);
// Frees both blocks and clears both pointers (null pointers are left).
void FreeDib(void** info, void** pixels);

// One call's drawing: the stamp image over the record, made and deleted by
// the call.
class CDrawStamp : public CErrorTrap {
public:
    ~CDrawStamp() override;
    virtual int CreateImage(const BYTE* record, size_t size, int bitCount) = 0;
    virtual void DestroyImage() = 0;
};

class CDrawStampPage : public CDrawStamp {
public:
    // budget: the most bytes one surface of the call may take (the export
    // takes kSurfaceBudget; a fuzz target a small one).
    explicit CDrawStampPage(uint64_t budget = kSurfaceBudget);
    ~CDrawStampPage() override;
    int CreateImage(const BYTE* record, size_t size, int bitCount) override;
    void DestroyImage() override;

    // The whole export: checks, image, field values, drawing, packing.
    // 1 with both blocks set (both null in mode 1 when nothing is drawn),
    // 0 with both null.
    int Draw(void** info, void** bits, const BYTE* record, size_t recordSize, const BYTE* fields,
             size_t fieldsSize, BYTE* request, size_t requestSize);

private:
    void SetFields(const BYTE* fields);
    void Render(void** info, void** bits, BYTE* request);

    std::unique_ptr<Stamp::CStampImage> image_;
    uint64_t budget_;
};

}  // namespace StampExport
