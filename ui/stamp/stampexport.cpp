// The stamp bitmap export.
#include "ui/stamp/stampexport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/endian.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/zeroed.h"
#include "ui/stamp/stampcache.h"
#include "ui/stamp/stampgdiutil.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmemorydc.h"

namespace StampExport {
namespace {

// A failed check; the call answers 0 after freeing what it made.
struct ExportFailed {};

void Check(bool ok) {
    if (!ok) throw ExportFailed{};
}

std::u16string StringAt(const BYTE* record, size_t at, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = char16_t(zv::le::get16(record, at + 2 * i));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

int32_t Int32At(const BYTE* p, size_t at) { return int32_t(zv::le::get32(p, at)); }

// The display DC of one call.
class DisplayDC {
public:
    DisplayDC() : dc_(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr)) { Check(dc_ != nullptr); }
    DisplayDC(const DisplayDC&) = delete;
    DisplayDC& operator=(const DisplayDC&) = delete;
    ~DisplayDC() { DeleteDC(dc_); }
    operator HDC() const { return dc_; }

private:
    HDC dc_;
};

// The two result blocks, freed unless handed out.
struct PendingDib {
    void* info = nullptr;
    void* pixels = nullptr;
    ~PendingDib() { FreeDib(&info, &pixels); }
};

// The rows of a DIB section (top-down in memory when `fromTopDown`, else
// bottom-up) into the pixel block, in the block's own order.
void CopyRows(const BITMAP& bm, bool fromTopDown, void* pixels, size_t stride, bool topDown) {
    const auto* from = static_cast<const BYTE*>(bm.bmBits);
    auto* to = static_cast<BYTE*>(pixels);
    const size_t rows = size_t(bm.bmHeight);
    const size_t n = std::min(stride, size_t(bm.bmWidthBytes));
    for (size_t r = 0; r < rows; ++r) {
        const size_t target = topDown != fromTopDown ? rows - 1 - r : r;
        std::memcpy(to + target * stride, from + r * size_t(bm.bmWidthBytes), n);
    }
}

// Turns the rows of a block upside down in place.
void ReverseRows(BYTE* rows, size_t stride, size_t count) {
    std::vector<BYTE> keep(stride);
    for (size_t a = 0, b = count - 1; a < b && count > 0; ++a, --b) {
        std::memcpy(keep.data(), rows + a * stride, stride);
        std::memcpy(rows + a * stride, rows + b * stride, stride);
        std::memcpy(rows + b * stride, keep.data(), stride);
    }
}

// The drawn bitmap in the result's format: its own rows when it is a DIB
// section of that bit count (taken from it whole when `take` and the strides
// agree: the drawn bitmap is not used again, and copying the page into a
// fresh block cost a fifth of an export), else copied onto a DIB section of
// the result's header and table first. `drawnTopDown`: the drawn section's
// rows are top-down in memory (the image made them in the order the request
// wants, so that taken rows need no turning).
void Pack(HBITMAP drawn, const BITMAP& bm, bool drawnTopDown, BITMAPINFO* info, void** result, bool topDown, HDC dc,
          bool take) {
    void* pixels = *result;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const size_t stride = (size_t(h.biBitCount) * size_t(bm.bmWidth) + 31) / 32 * 4;
    const int entries = ColourCountOfBitCount(h.biBitCount);
    Stamp::CMemoryDC source;
    Check(source.Create(dc));
    Stamp::CStampGdiUtil<HBITMAP> selected(source, 0);
    Check(selected.Select(drawn, 1) != 0);
    if (bm.bmBits && bm.bmBitsPixel == h.biBitCount && bm.bmPlanes == 1) {
        // A picture's palette may have fewer entries; the rest stay zero.
        if (entries > 0) Check(GetDIBColorTable(source, 0, UINT(entries), info->bmiColors) > 0);
        GdiFlush();
        const size_t rows = size_t(bm.bmHeight);
        if (take && stride == size_t(bm.bmWidthBytes)) {
            size_t bytes = 0;
            if (void* own = zv::TakeDIBSectionRows(drawn, &bytes)) {
                if (bytes == stride * rows) {
                    if (topDown != drawnTopDown) ReverseRows(static_cast<BYTE*>(own), stride, rows);
                    std::free(*result);
                    *result = own;
                    return;
                }
                std::free(own);  // not the layout the header describes: not taken (nothing reads it again)
                Check(false);
            }
        }
        CopyRows(bm, drawnTopDown, pixels, stride, topDown);
        return;
    }
    // Another format: the table the drawn bitmap has when it has as many
    // entries, else black, white and the grey levels between.
    if (entries > 0) {
        RGBQUAD own[256]{};
        const UINT had = bm.bmBits ? GetDIBColorTable(source, 0, 256, own) : 0;
        if (had == UINT(entries)) {
            std::copy_n(own, entries, info->bmiColors);
        } else {
            for (int i = 0; i < entries; ++i) {
                const BYTE g = BYTE(i * 255 / (entries - 1));
                info->bmiColors[i] = RGBQUAD{g, g, g, 0};
            }
        }
    }
    BITMAPINFOHEADER header = h;
    header.biHeight = bm.bmHeight;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } made{};
    made.header = header;
    if (entries > 0) std::copy_n(info->bmiColors, entries, made.colours);
    void* madeBits = nullptr;
    HBITMAP target = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&made), DIB_RGB_COLORS, &madeBits,
                                      nullptr, 0);
    Check(target != nullptr);
    struct Owned {
        HBITMAP b;
        ~Owned() { DeleteObject(b); }
    } owned{target};
    {
        Stamp::CMemoryDC out;
        Check(out.Create(dc));
        Stamp::CStampGdiUtil<HBITMAP> onto(out, 0);
        Check(onto.Select(target, 1) != 0);
        Check(BitBlt(out, 0, 0, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY) != 0);
        GdiFlush();
    }
    BITMAP tb{};
    Check(GetObjectW(target, sizeof tb, &tb) == int(sizeof tb) && tb.bmBits);
    CopyRows(tb, false, pixels, stride, topDown);
}

}  // namespace

uint64_t DibBytes(int64_t width, int64_t height, int bitCount) {
    if (width <= 0 || height <= 0 || bitCount <= 0) return UINT64_MAX;
    return (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4 * uint64_t(height);
}

int ColourCountOfBitCount(int bitCount) {
    switch (bitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        case 16:
        case 24:
        case 32: return 0;
        default: return -1;
    }
}

int AllocateDib(BITMAPINFO** info, void** pixels, const BITMAP* bitmap, int width, int height, int bitCount,
                int colourCount) {
    if (info) *info = nullptr;
    if (pixels) *pixels = nullptr;
    if (!info) return -1;
    if (bitmap) {
        width = bitmap->bmWidth;
        height = bitmap->bmHeight;
        if (bitCount == 0) bitCount = int(bitmap->bmPlanes) * int(bitmap->bmBitsPixel);
    }
    const int allowed = ColourCountOfBitCount(bitCount);
    if (allowed < 0 || colourCount < 0 || (allowed != 0 && allowed < colourCount)) return -1;
    const int entries = colourCount != 0 && allowed != 0 ? colourCount : allowed;
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    const uint64_t bytes = DibBytes(width, rows, bitCount);
    if (pixels && bytes > kSurfaceBudget) return -1;
    auto* made = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + 4 * size_t(entries)));
    if (!made) return -1;
    BITMAPINFOHEADER& h = made->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bitCount);
    h.biCompression = BI_RGB;
    h.biClrUsed = DWORD(colourCount);
    if (pixels) {
        void* block = std::calloc(1, size_t(bytes));
        if (block) zv::gdi::AskForLargePages(block, size_t(bytes));  // written whole by the packing
        if (!block) {
            std::free(made);
            return -1;
        }
        *pixels = block;
    }
    *info = made;
    return entries;
}

void FreeDib(void** info, void** pixels) {
    if (info) {
        std::free(*info);
        *info = nullptr;
    }
    if (pixels) {
        std::free(*pixels);
        *pixels = nullptr;
    }
}

CDrawStamp::~CDrawStamp() = default;

CDrawStampPage::CDrawStampPage(uint64_t budget) : budget_(budget) {}
CDrawStampPage::~CDrawStampPage() { DestroyImage(); }

int CDrawStampPage::CreateImage(const BYTE* record, size_t size, int bitCount) {
    image_ = std::make_unique<Stamp::CStampImage>(record, size, nullptr, Stamp::kPrintMode, bitCount);
    return 1;
}

void CDrawStampPage::DestroyImage() { image_.reset(); }

void CDrawStampPage::SetFields(const BYTE* fields) {
    Stamp::FieldMap values;
    values[Stamp::kFieldUser] = StringAt(fields, kValueUser, (kValueComputer - kValueUser) / 2);
    values[Stamp::kFieldComputer] = StringAt(fields, kValueComputer, (kValueDocument - kValueComputer) / 2);
    values[Stamp::kFieldDocument] = StringAt(fields, kValueDocument, (kValueCopy - kValueDocument) / 2);
    SYSTEMTIME time{};
    WORD* words[] = {&time.wYear,   &time.wMonth,  &time.wDayOfWeek, &time.wDay,
                     &time.wHour,   &time.wMinute, &time.wSecond,    &time.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) *words[i] = zv::le::get16(fields, kValueTime + 2 * i);
    std::u16string date, clock;
    if (time.wYear != 0) {
        Check(image_->GetFieldValue(&date, Stamp::kFieldDate, &time) != 0);
        Check(image_->GetFieldValue(&clock, Stamp::kFieldTime, &time) != 0);
    }
    values[Stamp::kFieldDate] = date;
    values[Stamp::kFieldTime] = clock;
    const uint32_t copy = zv::le::get32(fields, kValueCopy);
    std::u16string copyText;
    if (copy != 0)
        for (char c : std::to_string(copy)) copyText.push_back(char16_t(c));
    values[Stamp::kFieldCopy] = copyText;
    Check(image_->SetFieldValues({}, values) != 0);
}

void CDrawStampPage::Render(void** info, void** bits, BYTE* request) {
    *info = nullptr;
    *bits = nullptr;
    zv::le::put32(request, kRequestLeft, 0);
    zv::le::put32(request, kRequestTop, 0);
    const int64_t pageWidth = Int32At(request, kRequestPageWidth);
    const int64_t pageHeight = Int32At(request, kRequestPageHeight);
    int64_t width = Int32At(request, kRequestImageWidth);
    int64_t height = Int32At(request, kRequestImageHeight);
    // The players ask with the image size 0 and a negative page height for
    // rows top first: the sign of the page height then gives the order.
    if (width == 0) {
        Check(height == 0);
        width = pageWidth;
        height = pageHeight;
    }
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -height : height;
    const int64_t pageRows = pageHeight < 0 ? -pageHeight : pageHeight;
    Check(width > 0 && rows > 0 && rows <= INT32_MAX && pageWidth > 0 && pageRows > 0 && pageRows <= INT32_MAX);
    Check(image_->SetImageSize(int(width), int(rows)) != 0);
    Check(image_->SetPageSize(int(pageWidth), int(pageRows)) != 0);
    const int bitCount = zv::le::get16(request, kRequestBitCount);
    Check(bitCount == 0 || ColourCountOfBitCount(bitCount) >= 0);
    // Every surface of the call within the budget before anything is drawn:
    // the image (the result and the drawn surfaces of its size), the page
    // a repeated text is drawn on, and the packed result.
    const int drawnBits = image_->OutputBitCount() == 0 ? 32 : image_->OutputBitCount();
    const int resultBits = bitCount == 0 ? drawnBits : bitCount;
    Check(DibBytes(width, rows, std::max(drawnBits, resultBits)) <= budget_);
    Check(DibBytes(pageWidth, pageRows, drawnBits) <= budget_);
    // A text of layout 3 is drawn on one tile of its own size in print mode.
    if (Stamp::IsPatternLayout(*image_) && image_->GetValue(10).IntValue() == 3) {
        const int tile = image_->GetTileSize();
        Check(DibBytes(tile, tile, drawnBits) <= budget_);
    }

    // The image's surfaces in the result's row order.
    image_->SetTopDownRows(topDown);
    DisplayDC dc;
    const bool cut = int16_t(zv::le::get16(request, kRequestMode)) == 1;
    HBITMAP drawn = nullptr;
    Check(image_->CreateBitmap(&drawn, dc, cut ? 1 : 0) != 0);
    if (!drawn) {
        Check(cut);
        return;
    }
    BITMAP bm{};
    Check(GetObjectW(drawn, sizeof bm, &bm) == int(sizeof bm));
    PendingDib result;
    BITMAPINFO* header = nullptr;
    Check(AllocateDib(&header, &result.pixels, &bm, 0, 0, bitCount, 0) >= 0);
    result.info = header;
    if (topDown) header->bmiHeader.biHeight = -header->bmiHeader.biHeight;
    // The drawn bitmap is the image's, which goes when the call ends.
    Pack(drawn, bm, bm.bmBits != nullptr && image_->TopDownRows(), header, &result.pixels, topDown, dc, true);
    if (cut && !Stamp::IsPatternLayout(*image_)) {
        RECT box{};
        Check(image_->GetPlacement(nullptr, &box, dc) != 0);
        zv::le::put32(request, kRequestLeft, uint32_t(std::max<LONG>(box.left, 0)));
        zv::le::put32(request, kRequestTop, uint32_t(std::max<LONG>(box.top, 0)));
    }
    *info = std::exchange(result.info, nullptr);
    *bits = std::exchange(result.pixels, nullptr);
}

int CDrawStampPage::Draw(void** info, void** bits, const BYTE* record, size_t recordSize, const BYTE* fields,
                         size_t fieldsSize, BYTE* request, size_t requestSize) {
    if (info) *info = nullptr;
    if (bits) *bits = nullptr;
    if (!info || !bits || !record || !fields || !request || recordSize == 0 || fieldsSize == 0 || requestSize == 0)
        return 0;
    if (fieldsSize < kFieldValuesSize || requestSize < kRequestSize) return 0;
    int ok = 0;
    try {
        Check(CreateImage(record, recordSize, zv::le::get16(request, kRequestBitCount)) != 0);
        SetFields(fields);
        Render(info, bits, request);
        ok = 1;
    } catch (const ExportFailed&) {
        FreeDib(info, bits);
    } catch (const std::bad_alloc&) {
        FreeDib(info, bits);
    }
    DestroyImage();
    return ok;
}

}  // namespace StampExport
